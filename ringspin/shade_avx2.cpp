// The shade stage with AVX2, eight faces at a time and the rest of a row
// four at a time (see shade_lanes.h), for CPUs that have it.
#if defined(__x86_64__)
#include "torus_stages.h"
#include "vector_avx2.h"
#include "vector_sse2.h"

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "shade_lanes.h"

void torus::shade_avx2(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned, shaded_faces& out)
{
    shading::shade_rows<avx2_ops, sse2_ops>(mesh, points, turned, out);
}

#pragma GCC pop_options
#endif  // __x86_64__
