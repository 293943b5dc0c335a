// The filler's walker with AVX-512's masked stores, for CPUs that have
// them: an instruction the other widths lack, so this run is written for it
// alone.
#if defined(__x86_64__)
#include "cpu_path.h"
#include "trifill.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

// Everything below may use the AVX-512 path's instructions.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl,bmi2")

#include "trifill_walk.h"

namespace {
// Every span as masked 512-bit stores: no choice of store size per span, and
// the mask keeps the pixels past the span's end untouched.
struct avx512_run {
    static constexpr int kWindowBytes = 0;  // masked stores need no window
    static void fill(uint16_t* first, int count, uint16_t c)
    {
        const __m512i v = _mm512_set1_epi16(static_cast<short>(c));
        constexpr int kPerStore = 32;
        do {
            // bzhi reads only the low 8 bits of its index: a span of 256
            // pixels or more would get a short mask without the min.
            const __mmask32 m = _bzhi_u32(~0u, static_cast<unsigned>(std::min(count, kPerStore)));
            _mm512_mask_storeu_epi16(first, m, v);
            first += kPerStore;
            count -= kPerStore;
        } while (count > 0);
    }
    static void fill(uint32_t* first, int count, uint32_t c)
    {
        const __m512i v = _mm512_set1_epi32(static_cast<int>(c));
        constexpr int kPerStore = 16;
        do {
            const auto m = static_cast<__mmask16>(
                _bzhi_u32(0xFFFFu, static_cast<unsigned>(std::min(count, kPerStore))));
            _mm512_mask_storeu_epi32(first, m, v);
            first += kPerStore;
            count -= kPerStore;
        } while (count > 0);
    }
};
}  // namespace

template <typename Pixel>
void walk_avx512(const canvas& c, const flat_triangle* list, int count)
{
    trifill_walk::walk_list<Pixel, avx512_run>(c, list, count);
}
template void walk_avx512<uint16_t>(const canvas&, const flat_triangle*, int);
template void walk_avx512<uint32_t>(const canvas&, const flat_triangle*, int);

#pragma GCC pop_options
#endif  // __x86_64__
