// Eight rows of eight 32-bit lanes turned into columns, for code that keeps
// records in rows and computes on them in columns (or the other way round).
// x86-64 only; callable from code built for AVX2 either way, by a function's
// target or a file's.
#pragma once

#include "cpu_path.h"

#include <immintrin.h>

// r[v] becomes lane v of each row: lane k of the new r[v] is lane v of the
// old r[k].
RT_AVX2_INLINE void transpose_8x8(__m256i r[8])
{
    __m256i pair[8];  // lanes 2i and 2i + 1 of rows 2p and 2p + 1, per 128-bit half
    for (int p = 0; p < 4; ++p) {
        pair[2 * p] = _mm256_unpacklo_epi32(r[2 * p], r[2 * p + 1]);
        pair[2 * p + 1] = _mm256_unpackhi_epi32(r[2 * p], r[2 * p + 1]);
    }
    __m256i quad[8];  // lanes v and v + 4 of rows 4q to 4q + 3, in the two halves
    for (int q = 0; q < 2; ++q) {
        const __m256i* const p = pair + 4 * q;
        quad[4 * q + 0] = _mm256_unpacklo_epi64(p[0], p[2]);
        quad[4 * q + 1] = _mm256_unpackhi_epi64(p[0], p[2]);
        quad[4 * q + 2] = _mm256_unpacklo_epi64(p[1], p[3]);
        quad[4 * q + 3] = _mm256_unpackhi_epi64(p[1], p[3]);
    }
    for (int v = 0; v < 4; ++v) {
        r[v] = _mm256_permute2x128_si256(quad[v], quad[4 + v], 0x20);
        r[v + 4] = _mm256_permute2x128_si256(quad[v], quad[4 + v], 0x31);
    }
}
