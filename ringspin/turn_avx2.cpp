// The turn and project stage with AVX2, eight vertices a step (see
// turn_lanes.h), for CPUs that have it.
#if defined(__x86_64__)
#include "torus_stages.h"
#include "turn.h"
#include "vector_avx2.h"
#include "vector_sse2.h"

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "turn_lanes.h"

void torus::turn_avx2(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out)
{
    turning::turn_rows<avx2_ops>(mesh, angles, points, out);
}

#pragma GCC pop_options
#endif  // __x86_64__
