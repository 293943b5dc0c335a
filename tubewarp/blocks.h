// The block stage's arithmetic, shared by its plain form (blocks.cpp) and
// its vector forms: the seam test, the texel index and their constants.
#pragma once

#include "fixed.h"
#include "stages.h"

#include <cstdint>

namespace tube::detail {

constexpr int kSeamLimit = 100;            // a larger jump between corners is the seam
constexpr int kBlockShift = 3;             // log2 of kBlock
constexpr int kAlphaShift = 17;            // 16 fraction bits, 2 units a texel column
constexpr int kZedeShift = 8;              // 16 fraction bits, 2 texel rows a unit, times 128
constexpr int kColumnMask = kTextureSide - 1;
constexpr int kRowMask = (kTextureSide - 1) * kTextureSide;
// trunc(d) > 100 exactly when d >= 101, and trunc(d) < -100 when d <= -101.
constexpr float kSeamJump = kSeamLimit + 1;
static_assert(kBlock == 1 << kBlockShift, "the per-pixel step is a shift by log2 of the block's side");
static_assert(kTextureSide == 128, "the texel index takes 7 bits of each coordinate");

// The seam test: the difference is truncated to an int before it is
// compared, so 100.9 passes and 101 does not. An infinite difference
// saturates and fails; a NaN one gives 0 and passes.
inline float across_seam(float p, float q)
{
    const int32_t d = saturate_to_int32(q - p);
    return (d > kSeamLimit || d < -kSeamLimit) ? p : q;
}

// (z >> 15) & 127 gives the row, (a >> 17) & 127 the column. Right shifts of
// negative ints are arithmetic on GCC (implementation-defined before C++20).
inline int texel_index(fixed a, fixed z)
{
    return ((z >> kZedeShift) & kRowMask) | ((a >> kAlphaShift) & kColumnMask);
}

}  // namespace tube::detail
