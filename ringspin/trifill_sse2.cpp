// The filler's passes over triangles inside the buffer with SSE2, four
// triangles at a time (see span_batch.h): every x86-64 has it, and
// WebAssembly runs it on its own SIMD.
#if defined(__SSE2__)  // Built where SSE2 is (x86-64, or WebAssembly with its SIMD).
#include "span_batch.h"
#include "vector_sse2.h"

void fill_inside_sse2(const flat_triangle* list, int count, int bytes_per_pixel)
{
    span_batch::fill_inside_at_depth<sse2_ops>(list, count, bytes_per_pixel);
}
#endif  // __SSE2__
