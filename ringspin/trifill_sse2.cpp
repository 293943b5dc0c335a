// The filler's passes over triangles inside the buffer with SSE2, four
// triangles at a time (see span_batch.h): every x86-64 has it, and
// WebAssembly runs it on its own SIMD.
#if defined(__SSE2__)  // Built where SSE2 is (x86-64, or WebAssembly with its SIMD).
#include "span_batch.h"
#include "vector_sse2.h"

template void span_batch::fill_inside<sse2_ops, uint16_t>(const canvas&, const flat_triangle*, int, span_records&);
template void span_batch::fill_inside<sse2_ops, uint32_t>(const canvas&, const flat_triangle*, int, span_records&);
#endif  // __SSE2__
