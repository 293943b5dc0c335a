// The block stage with AVX-512, for CPUs that have it (chosen at run time).
// It makes the texel indices of one screen line of two neighbouring
// blocks, 16 pixels, per vector (their edges from fixed_edges, sixteen
// blocks at a time), and packs two such lines into one vector of 16-bit
// indices; their texels are looked up in registers when both lines keep to
// the texture rows of their first and last pixels, else read one by one
// once the block row is done.
#if defined(__x86_64__)  // Built for x86-64 only.
#include "blocks.h"
#include "vector_avx512.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// Everything below may use AVX-512; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl,bmi2")

#include "blocks_vector.h"

namespace tube::detail {
namespace {
constexpr int kLanes = avx512_ops::lanes;
constexpr int kHalves = kBlocks / kLanes;  // a block row is two vectors of blocks
constexpr int kPairPixels = 2 * kLanes;    // two lines of a pair of blocks
constexpr int kLinesPerBlockRow = kBlocks / 2 * kBlock;  // lines of 16 pixels
constexpr int kTextureShift = 7;           // an index over 128 is its texture row
constexpr uint32_t kIndexMask = kTexels - 1;
static_assert(kHalves * kLanes == kBlocks && kBlock == 8, "a block row is whole vectors of blocks of 8 pixels");

// The edges of sixteen blocks of one block row and their steps per line,
// element i for block i0 + i: the left edge and the right-minus-left
// difference, the same wrapping sums as the right edge with one addition less.
struct block_edges {
    alignas(64) int32_t a0[kLanes], da[kLanes], a0i[kLanes], dai[kLanes];
    alignas(64) int32_t z0[kLanes], dz[kLanes], z0i[kLanes], dzi[kLanes];
};

inline void edges16(const node_grid& alpha, const node_grid& zede, int j, int i0, block_edges& e)
{
    using V = avx512_ops;
    const edge_lanes<V> v = fixed_edges<V>(alpha, zede, j, i0);
    V::store_aligned(e.a0, v.a0);
    V::store_aligned(e.da, V::sub(v.a22, v.a0));
    V::store_aligned(e.a0i, v.a0i);
    V::store_aligned(e.dai, V::sub(v.a1i, v.a0i));
    V::store_aligned(e.z0, v.z0);
    V::store_aligned(e.dz, V::sub(v.z1, v.z0));
    V::store_aligned(e.z0i, v.z0i);
    V::store_aligned(e.dzi, V::sub(v.z1i, v.z0i));
}

// The texel indices of one line of a pair of blocks, one pixel per 32-bit
// lane, and the step to the next line: the edges of the two blocks on the
// current line, left edge and right-minus-left difference, with their steps.
struct pair_lines {
    __m512i a0, z0, da, dz;
    __m512i a0i, z0i, dai, dzi;
};

// The two blocks' values alternate in the lanes, read as one 64-bit pair
// and broadcast by the load itself.
inline __m512i block_pair(const int32_t* values, int pair)
{
    int64_t two;
    std::memcpy(&two, values + 2 * pair, sizeof two);
    return _mm512_set1_epi64(two);
}

inline pair_lines start_pair(const block_edges& e, int pair)
{
    return {block_pair(e.a0, pair), block_pair(e.z0, pair), block_pair(e.da, pair), block_pair(e.dz, pair),
            block_pair(e.a0i, pair), block_pair(e.z0i, pair), block_pair(e.dai, pair), block_pair(e.dzi, pair)};
}

inline __m512i next_line(pair_lines& p)
{
    // Lanes 2k and 2k + 1 are pixel k of the left and the right block.
    const __m512i pixel = _mm512_set_epi32(7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
    // Arithmetic shifts here, unlike the divisions of the line steps. k
    // steps of wrapping additions are one wrapping product.
    const __m512i ai = _mm512_srai_epi32(p.da, kBlockShift);
    const __m512i zi = _mm512_srai_epi32(p.dz, kBlockShift);
    const __m512i a = _mm512_add_epi32(p.a0, _mm512_mullo_epi32(pixel, ai));
    const __m512i z = _mm512_add_epi32(p.z0, _mm512_mullo_epi32(pixel, zi));
    p.a0 = _mm512_add_epi32(p.a0, p.a0i);
    p.z0 = _mm512_add_epi32(p.z0, p.z0i);
    p.da = _mm512_add_epi32(p.da, p.dai);
    p.dz = _mm512_add_epi32(p.dz, p.dzi);
    // ((z >> 8) & 0x3F80) | ((a >> 17) & 0x7F) in bits 0-13 by one bit
    // select (0xE4: C ? A : B). Bit 14 keeps the sign of a: it can only make
    // a line fail the row test, and every read of an index masks it off.
    return _mm512_ternarylogic_epi32(_mm512_srli_epi32(z, kZedeShift), _mm512_srli_epi32(a, kAlphaShift),
                                     _mm512_set1_epi32(kRowMask), 0xE4);
}

// The texels of one texture row for 32 indices (their low six bits pick
// within a half row, the seventh the half): the row's 128 texels in four
// registers, looked up without memory reads.
inline __m512i row_lookup(const word* row, __m512i index, __mmask32 upper)
{
    return _mm512_mask_blend_epi16(
        upper,
        _mm512_permutex2var_epi16(_mm512_loadu_si512(row), index, _mm512_loadu_si512(row + 32)),
        _mm512_permutex2var_epi16(_mm512_loadu_si512(row + 64), index, _mm512_loadu_si512(row + 96)));
}

// The texels of one line of a pair of blocks, one by one; the indices are
// read and the pixels written two at a time, which halves the memory
// operations that bound this loop.
inline void texels_one_by_one(word* line, const word* texels, const uint16_t* index)
{
    for (int k = 0; k < kLanes; k += 2) {
        uint32_t two;
        std::memcpy(&two, index + k, sizeof two);
        const uint32_t pixels = texels[two & kIndexMask] | uint32_t{texels[two >> 16 & kIndexMask]} << 16;
        std::memcpy(line + k, &pixels, sizeof pixels);
    }
}

}  // namespace

void blocks_avx512(const node_grid& alpha, const node_grid& zede, const word* texels, const canvas& out)
{
    word* const pixels = reinterpret_cast<word*>(out.pixels);
    const int line_words = out.pitch / static_cast<int>(sizeof(word));
    // Words 0-15 from the low words of one line's lanes, left block first,
    // then 16-31 from the next line's.
    const __m512i low_words = _mm512_set_epi16(62, 58, 54, 50, 46, 42, 38, 34, 60, 56, 52, 48, 44, 40, 36, 32,
                                               30, 26, 22, 18, 14, 10, 6, 2, 28, 24, 20, 16, 12, 8, 4, 0);
    const __m512i last_word = _mm512_set1_epi16(kPairPixels - 1);
    const __m512i half_row = _mm512_set1_epi16(kTextureSide / 2);
    for (int j = 0; j < kBlocks; ++j) {
        // Lines that the lookups cannot draw: drawn wrong first (no branch
        // to guess), then redrawn from their indices.
        alignas(64) uint16_t redo_index[kLinesPerBlockRow][kLanes];
        word* redo_line[kLinesPerBlockRow];
        int redo = 0;
        for (int h = 0; h < kHalves; ++h) {
            block_edges e;
            edges16(alpha, zede, j, kLanes * h, e);
            for (int q = 0; q < kLanes / 2; ++q) {
                pair_lines p = start_pair(e, q);
                word* line = pixels + line_words * kBlock * j + kBlock * (kLanes * h + 2 * q);
                for (int l = 0; l < kBlock; l += 2) {
                    line += line_words;
                    const __m512i first = next_line(p);
                    const __m512i second = next_line(p);
                    const __m512i index = _mm512_permutex2var_epi16(first, low_words, second);
                    const __m512i rows = _mm512_srli_epi16(index, kTextureShift);
                    const __mmask32 in_last = _mm512_cmpeq_epi16_mask(rows, _mm512_permutexvar_epi16(last_word, rows));
                    const __mmask32 in_first = _mm512_cmpeq_epi16_mask(
                        rows, _mm512_broadcastw_epi16(_mm512_castsi512_si128(rows)));
                    const __mmask32 upper = _mm512_test_epi16_mask(index, half_row);
                    const int first_row = _mm_cvtsi128_si32(_mm512_castsi512_si128(first)) & kRowMask;
                    const int last_row = _mm_extract_epi32(_mm512_extracti32x4_epi32(second, 3), 3) & kRowMask;
                    const __m512i texel = _mm512_mask_blend_epi16(in_last, row_lookup(texels + first_row, index, upper),
                                                                  row_lookup(texels + last_row, index, upper));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line), _mm512_castsi512_si256(texel));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + line_words),
                                        _mm512_extracti64x4_epi64(texel, 1));
                    const uint32_t drawn = in_first | in_last;
                    _mm256_store_si256(reinterpret_cast<__m256i*>(redo_index[redo]), _mm512_castsi512_si256(index));
                    redo_line[redo] = line;
                    redo += (drawn & 0xFFFF) != 0xFFFF;
                    line += line_words;
                    _mm256_store_si256(reinterpret_cast<__m256i*>(redo_index[redo]), _mm512_extracti64x4_epi64(index, 1));
                    redo_line[redo] = line;
                    redo += (drawn >> kLanes) != 0xFFFF;
                }
            }
        }
        for (int n = 0; n < redo; ++n)
            texels_one_by_one(redo_line[n], texels, redo_index[n]);
    }
}

}  // namespace tube::detail

#pragma GCC pop_options
#endif  // __x86_64__
