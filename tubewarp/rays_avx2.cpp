// The ray stage with AVX2 (rays_vector.h), for CPUs that have it (chosen at
// run time). Eight rays at a time.
#if defined(__x86_64__)  // Built for x86-64 only.
#include "node_alpha.h"
#include "rays.h"
#include "vector_sse2.h"  // the node directions
#include "vector_avx2.h"

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "rays_vector.h"

namespace tube::detail {

void rays_avx2(const ray_camera& camera, node_grids out)
{
    cast_rays<avx2_ops>(camera, out);
}

}  // namespace tube::detail

#pragma GCC pop_options
#endif  // __x86_64__
