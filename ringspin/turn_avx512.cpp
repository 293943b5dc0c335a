// The turn and project stage with AVX-512, sixteen vertices a step (see
// turn_lanes.h), for CPUs that have it.
#if defined(__x86_64__)
#include "torus_stages.h"
#include "turn.h"
#include "vector_avx512.h"
#include "vector_sse2.h"

// Everything below may use the AVX-512 path's instructions; the headers
// above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl,bmi2")

#include "turn_lanes.h"

namespace torus {

void turn_avx512(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out)
{
    turning::turn_rows<avx512_ops>(mesh, angles, points, out);
}

}  // namespace torus

#pragma GCC pop_options
#endif  // __x86_64__
