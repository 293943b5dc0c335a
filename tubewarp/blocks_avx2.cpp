// The block stage with AVX2 (blocks_vector.h), eight blocks side by side in
// the lanes, for CPUs that have it (chosen at run time).
#if defined(__x86_64__)  // Built for x86-64 only.
#include "blocks.h"
#include "vector_avx2.h"

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "blocks_vector.h"

namespace tube::detail {

void blocks_avx2(const node_grid& alpha, const node_grid& zede, const word* texels, const canvas& out)
{
    blocks_on_lanes<avx2_ops>(alpha, zede, texels, out);
}

}  // namespace tube::detail

#pragma GCC pop_options
#endif  // __x86_64__
