// The sort's window and the test for pairs with AVX2, eight entries a vector
// (see zsort_lanes.h), for CPUs that have it.
#if defined(__x86_64__)
#include "vector_avx2.h"
#include "zsort.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "zsort_lanes.h"

bool sort_from_last_avx2(sort_state& state, int count)
{
    return zsort_lanes::sort_from_last_lanes<avx2_ops>(state, count);
}

bool made_of_pairs_avx2(const float* keys, int count)
{
    return zsort_lanes::made_of_pairs_lanes<avx2_ops>(keys, count);
}

#pragma GCC pop_options
#endif  // __x86_64__
