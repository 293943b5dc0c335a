// The block stage with SSE2 (blocks_vector.h), four blocks side by side in
// the lanes: every x86-64 has it, and WebAssembly runs it on its own SIMD.
// The texel reads stay scalar, as SSE2 has no gather.
#if defined(__SSE2__)  // Built where SSE2 is (x86-64, or WebAssembly with its SIMD).
#include "blocks_vector.h"
#include "vector_sse2.h"

namespace tube::detail {

void blocks_sse2(const node_grid& alpha, const node_grid& zede, const word* texels, const canvas& out)
{
    blocks_on_lanes<sse2_ops>(alpha, zede, texels, out);
}

}  // namespace tube::detail
#endif  // __SSE2__
