// The filler's passes over triangles inside the buffer with AVX2, eight
// triangles at a time (see span_batch.h), for CPUs that have it (chosen at
// run time).
#if defined(__x86_64__)  // Built for x86-64 only.
#include "trifill.h"
#include "vector_avx2.h"
#include "xutils.h"

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "span_batch.h"

void fill_inside_avx2(const flat_triangle* list, int count, int bytes_per_pixel)
{
    span_batch::fill_inside_at_depth<avx2_ops>(list, count, bytes_per_pixel);
}

#pragma GCC pop_options
#endif  // __x86_64__
