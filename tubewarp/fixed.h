// 16.16 fixed-point values of the block texturer and the conversion they are
// made with. The seam test's saturating conversion comes with saturate.h.
#pragma once

#include "saturate.h"

#include <cstdint>

using fixed = int32_t;  // 16 integer bits, 16 fraction bits

constexpr float kFixedOne = 65536.0f;

// Truncates toward zero to 64 bits and keeps the low 32: the value modulo
// 2^32. Where it fits in an int32_t this is the plain conversion. NaN, the
// infinities and values beyond the 64-bit range give 0, which is also the
// wrapped value of every float from 2^55 up (they are multiples of 2^32).
inline int32_t wrap_to_int32(float v)
{
    constexpr float kTwo63 = 9223372036854775808.0f;
    if (!(v > -kTwo63 && v < kTwo63))
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

// A grid value in fixed point: the product is rounded to single precision
// before it is truncated. It wraps rather than saturates: the texel column
// and row use only the low bits, so a node far around the tube (alpha grows
// with the roll of every frame) still lands on its own texel.
inline fixed to_fixed(float v)
{
    return wrap_to_int32(v * kFixedOne);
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
