// The float-to-int conversion both engines use where a value may leave the
// int range: it truncates toward zero like a cast, but saturates instead of
// being undefined.
#pragma once

#include <cstdint>

constexpr float kTwo31 = 2147483648.0f;  // exact in float, one past INT32_MAX

// A float cannot hold 2147483647, so everything from 2^31 up clamps to it;
// -2^31 converts as is. Comparing first keeps out-of-range conversions away.
// NaN gives 0.
inline int32_t saturate_to_int32(float v)
{
    if (!(v == v))
        return 0;
    if (v >= kTwo31)
        return INT32_MAX;
    if (v <= -kTwo31)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
