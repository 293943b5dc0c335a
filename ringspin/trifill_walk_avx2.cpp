// The filler's walker with AVX2 span stores (see trifill_runs.h), for CPUs
// that have them.
#if defined(__x86_64__)
#include "trifill.h"
#include "vector_avx2.h"
#include "vector_sse2.h"

#include <algorithm>
#include <cstring>

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "trifill_runs.h"

template <typename Pixel>
void walk_avx2(const canvas& c, const flat_triangle* list, int count)
{
    trifill_walk::walk_list<Pixel, trifill_walk::vector_run<avx2_ops>>(c, list, count);
}
template void walk_avx2<uint16_t>(const canvas&, const flat_triangle*, int);
template void walk_avx2<uint32_t>(const canvas&, const flat_triangle*, int);

#pragma GCC pop_options
#endif  // __x86_64__
