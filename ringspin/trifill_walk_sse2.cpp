// The filler's walker with SSE2 span stores (see trifill_runs.h): every
// x86-64 has them, and WebAssembly runs them on its own SIMD.
#if defined(__SSE2__)
#include "trifill_runs.h"
#include "vector_sse2.h"

template <typename Pixel>
void walk_sse2(const canvas& c, const flat_triangle* list, int count)
{
    trifill_walk::walk_list<Pixel, trifill_walk::vector_run<sse2_ops>>(c, list, count);
}
template void walk_sse2<uint16_t>(const canvas&, const flat_triangle*, int);
template void walk_sse2<uint32_t>(const canvas&, const flat_triangle*, int);
#endif  // __SSE2__
