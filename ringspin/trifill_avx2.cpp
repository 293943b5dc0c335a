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

template void span_batch::fill_inside<avx2_ops, uint16_t>(const canvas&, const flat_triangle*, int, span_records&);
template void span_batch::fill_inside<avx2_ops, uint32_t>(const canvas&, const flat_triangle*, int, span_records&);

#pragma GCC pop_options
#endif  // __x86_64__
