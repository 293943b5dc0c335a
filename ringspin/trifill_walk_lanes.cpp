// The filler's walker on the vector paths: the span stores of SSE2 (and
// WebAssembly's SIMD), AVX2 and AVX-512, and the walker instantiated for
// each, compiled for its instructions.
#include "cpu_path.h"
#include "span_batch.h"
#include "trifill_walk.h"

#if defined(__SSE2__)
#include <emmintrin.h>  // x86-64, or WebAssembly's SIMD
#endif
#if defined(RT_X86_PATHS)
#include <immintrin.h>
#endif

namespace trifill_walk {
namespace {
#if defined(__SSE2__)
// A window is 8 pixels of 16 bits or 4 of 32. fill_columns sends spans up to that length to
// blend_window and longer ones to fill.
struct sse2_run {
    static constexpr int kWindowBytes = 16;
    template <typename Pixel>
    static void fill(Pixel* first, int count, Pixel c)
    {
        auto* p = reinterpret_cast<uint8_t*>(first);
        const size_t bytes = size_t(count) * sizeof(Pixel);
        // colour_word doubles a 16-bit pixel into 32 bits, so one 32-bit splat serves both depths.
        const __m128i v = _mm_set1_epi32(static_cast<int>(colour_word(c)));
        if (bytes < 16) {
            fill_short(p, bytes, uint64_t{colour_word(c)} * 0x0000000100000001u);
            return;
        }
        // The final store ends exactly at the span's end and may overlap the one before it. Eleven
        // 16-bit pixels are 22 bytes: stores at 0 and 6. The overlap is harmless because both
        // offsets are whole pixels. At exactly 16 bytes the loop is skipped and the final store
        // does it all.
        uint8_t* const last = p + bytes - 16;
        for (; p < last; p += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last), v);
    }

    // Bytes from to to - 1 of the window take the colour word's bytes.
    static void blend_window(uint8_t* window, int from, int to, uint32_t colour)
    {
        // One load slides with from, the other with to, and their AND is ones only in the bytes
        // both select. For 16-bit pixels, a span on the third and second columns from the line's
        // right end has its window 8 columns from that end, so from is 10 and to is 14.
        const __m128i mask = _mm_and_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWindowMask + kMaskFrom - from)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWindowMask + kMaskTo - to)));
        auto* const at = reinterpret_cast<__m128i*>(window);
        const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
        // SSE2 has no byte blend instruction, so the choice is made with and, andnot and or.
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(mask, v), _mm_andnot_si128(mask, _mm_loadu_si128(at))));
    }
};
#endif

#if defined(RT_X86_PATHS)
struct avx2_run {
    static constexpr int kWindowBytes = 32;

    template <typename Pixel>
    RT_TARGET_AVX2 static void fill(Pixel* first, int count, Pixel c)
    {
        auto* p = reinterpret_cast<uint8_t*>(first);
        const size_t bytes = size_t(count) * sizeof(Pixel);
        if (bytes < 16) {
            fill_short(p, bytes, uint64_t{colour_word(c)} * 0x0000000100000001u);
            return;
        }
        const __m256i v = _mm256_set1_epi32(static_cast<int>(colour_word(c)));
        // From 16 to 32 bytes, two half-width stores cover the span from both ends: 20 bytes are
        // written at 0 and at 4.
        if (bytes <= 32) {
            const __m128i h = _mm256_castsi256_si128(v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), h);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + bytes - 16), h);
            return;
        }
        // At least 33 bytes remain here, so the loop stores at least once. 50 bytes take stores at
        // 0 and 18.
        uint8_t* const last = p + bytes - 32;
        for (; p < last; p += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(last), v);
    }

    static RT_TARGET_AVX2 void blend_window(uint8_t* window, int from, int to, uint32_t colour)
    {
        const __m256i mask = _mm256_and_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kWindowMask + kMaskFrom - from)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kWindowMask + kMaskTo - to)));
        auto* const at = reinterpret_cast<__m256i*>(window);
        const __m256i v = _mm256_set1_epi32(static_cast<int>(colour));
        // blendv takes v where a mask byte's top bit is set, and the pixel just read elsewhere.
        _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), v, mask));
    }
};

// Every span as masked 512-bit stores: no choice of store size per span, and
// the mask keeps the pixels past the span's end untouched.
struct avx512_run {
    static constexpr int kWindowBytes = 0;  // masked stores need no window
    static RT_TARGET_AVX512 inline void fill(uint16_t* first, int count, uint16_t c)
    {
        const __m512i v = _mm512_set1_epi16(static_cast<short>(c));
        constexpr int kPerStore = 32;
        // count is at least 1 on entry, as fill_columns passes hi - lo + 1 with the ends in order.
        // 40 pixels take a full mask, then one of 8 ones.
        do {
            // bzhi reads only the low 8 bits of its index: a span of 256
            // pixels or more would get a short mask without the min.
            const __mmask32 m = _bzhi_u32(~0u, static_cast<unsigned>(std::min(count, kPerStore)));
            // Lanes with a clear mask bit are neither written nor able to fault, so the vector may
            // reach past the end of the buffer.
            _mm512_mask_storeu_epi16(first, m, v);
            first += kPerStore;
            count -= kPerStore;
        } while (count > 0);
    }
    static RT_TARGET_AVX512 inline void fill(uint32_t* first, int count, uint32_t c)
    {
        const __m512i v = _mm512_set1_epi32(static_cast<int>(c));
        constexpr int kPerStore = 16;
        do {
            // 20 pixels give the masks 0xFFFF and then 0xF.
            const auto m = static_cast<__mmask16>(
                _bzhi_u32(0xFFFFu, static_cast<unsigned>(std::min(count, kPerStore))));
            _mm512_mask_storeu_epi32(first, m, v);
            first += kPerStore;
            count -= kPerStore;
        } while (count > 0);
    }
};
#endif

}  // namespace
}  // namespace trifill_walk

using trifill_walk::walk_list;

#if defined(__SSE2__)
template <typename Pixel>
void walk_sse2(const canvas& c, const flat_triangle* list, int count)
{
    walk_list<Pixel, trifill_walk::sse2_run>(c, list, count);
}
template void walk_sse2<uint16_t>(const canvas&, const flat_triangle*, int);
template void walk_sse2<uint32_t>(const canvas&, const flat_triangle*, int);
#endif

#if defined(RT_X86_PATHS)
// The target attribute belongs on this function because walk_list and its helpers are always
// inlined: the whole walk is compiled here, under these instructions.
template <typename Pixel>
RT_TARGET_AVX2 void walk_avx2(const canvas& c, const flat_triangle* list, int count)
{
    walk_list<Pixel, trifill_walk::avx2_run>(c, list, count);
}
template void walk_avx2<uint16_t>(const canvas&, const flat_triangle*, int);
template void walk_avx2<uint32_t>(const canvas&, const flat_triangle*, int);

template <typename Pixel>
RT_TARGET_AVX512 void walk_avx512(const canvas& c, const flat_triangle* list, int count)
{
    walk_list<Pixel, trifill_walk::avx512_run>(c, list, count);
}
template void walk_avx512<uint16_t>(const canvas&, const flat_triangle*, int);
template void walk_avx512<uint32_t>(const canvas&, const flat_triangle*, int);
#endif
