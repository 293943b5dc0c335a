// 16.16 fixed-point values of the block texturer and the saturating
// float-to-int conversion they are made with.
#pragma once

#include <cstdint>

using fixed = int32_t;  // 16 integer bits, 16 fraction bits

constexpr float kFixedOne = 65536.0f;

// Truncates toward zero, saturating at the int32 limits. A float cannot hold
// 2147483647, so everything from 2^31 up clamps to it; -2^31 converts as is.
// Comparing first keeps out-of-range conversions (undefined in C++) away.
// NaN gives 0.
inline int32_t saturate_to_int32(float v)
{
    constexpr float kTwo31 = 2147483648.0f;
    if (!(v == v))
        return 0;
    if (v >= kTwo31)
        return INT32_MAX;
    if (v <= -kTwo31)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A grid value in fixed point: the product is rounded to single precision
// before it is truncated.
inline fixed to_fixed(float v)
{
    return saturate_to_int32(v * kFixedOne);
}

// 32-bit two's-complement wrap without signed overflow. The conversion back
// to int32_t is modular (guaranteed by GCC, and by C++20).
inline int32_t wrap_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrap_sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
