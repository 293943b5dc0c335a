// The shade stage with AVX-512, a row of sixteen grid places at a time (see
// shade_lanes.h), for CPUs that have it.
#if defined(__x86_64__)
#include "torus_stages.h"
#include "vector_avx512.h"

// Everything below may use the AVX-512 path's instructions; the headers
// above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl,bmi2")

#include "shade_lanes.h"

void torus::shade_avx512(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned,
                         shaded_faces& out)
{
    shading::shade_rows<avx512_ops>(mesh, points, turned, out);
}

#pragma GCC pop_options
#endif  // __x86_64__
