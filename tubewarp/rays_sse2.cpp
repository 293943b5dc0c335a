// The ray stage with SSE2 (rays_vector.h): every x86-64 has it, and
// WebAssembly runs it on its own SIMD. Four rays at a time.
#if defined(__SSE2__)  // Built where SSE2 is (x86-64, or WebAssembly with its SIMD).
#include "rays_vector.h"
#include "vector_sse2.h"

namespace tube::detail {

void rays_sse2(const ray_camera& camera, node_grids out)
{
    cast_rays<sse2_ops>(camera, out);
}

}  // namespace tube::detail
#endif  // __SSE2__
