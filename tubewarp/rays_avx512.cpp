// The ray stage with AVX-512 (rays_vector.h), for CPUs that have it (chosen
// at run time). Sixteen rays at a time.
#if defined(__x86_64__)  // Built for x86-64 only.
#include "node_alpha.h"
#include "rays.h"
#include "vector_sse2.h"  // the node directions
#include "vector_avx512.h"

// Everything below may use AVX-512; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl,bmi2")

#include "rays_vector.h"

namespace tube::detail {

void rays_avx512(const ray_camera& camera, node_grids out)
{
    cast_rays<avx512_ops>(camera, out);
}

}  // namespace tube::detail

#pragma GCC pop_options
#endif  // __x86_64__
