// The filler's passes over triangles inside the buffer with AVX2, eight
// triangles at a time (see span_batch.h), for CPUs that have it (chosen at
// run time).
#if defined(__x86_64__)  // Built for x86-64 only.
#include "trifill.h"
#include "vector_avx2.h"

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "span_batch.h"

template <typename Pixel>
void fill_inside_avx2(const canvas& c, const flat_triangle* list, int count)
{
    span_batch::fill_inside<avx2_ops, Pixel>(c.pixels, list, count);
}
template void fill_inside_avx2<uint16_t>(const canvas&, const flat_triangle*, int);
template void fill_inside_avx2<uint32_t>(const canvas&, const flat_triangle*, int);

#pragma GCC pop_options
#endif  // __x86_64__
