// The sort's window with SSE2, four entries a vector (see zsort_lanes.h):
// every x86-64 has it, and WebAssembly runs it on its own SIMD.
#if defined(__SSE2__)
#include "vector_sse2.h"
#include "zsort_lanes.h"

bool sort_from_last_sse2(sort_state& state, int count)
{
    return zsort_lanes::sort_from_last_lanes<sse2_ops>(state, count);
}
#endif  // __SSE2__
