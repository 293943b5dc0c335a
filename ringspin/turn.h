// The three-angle transform of the mesh, as every turn of a vertex computes
// it: the mesh's construction, rotate3d and the frame's turn stage.
#pragma once

#include "saturate.h"

#include <cmath>
#include <cstdint>

namespace torus {

// The sines and cosines of one set of angles, double of the widened floats.
struct turn_terms {
    double cz, sz, cy, sy, cx, sx;
};

inline turn_terms terms_of(float about_x, float about_y, float about_z)
{
    const auto wx = static_cast<double>(about_x);
    const auto wy = static_cast<double>(about_y);
    const auto wz = static_cast<double>(about_z);
    return {std::cos(wz), std::sin(wz), std::cos(wy), std::sin(wy), std::cos(wx), std::sin(wx)};
}

// The three steps of rotate3d. Each new value is a double sum of float times
// double, rounded to float when it is stored. Every second term is
// subtracted: each step is a reflection, not a rotation, and the mesh's
// orientation and the back-face test rely on that.
inline void turn(float& x, float& y, float& z, const turn_terms& t)
{
    float xr2 = static_cast<float>(x * t.cz + y * t.sz);
    float yr2 = static_cast<float>(x * t.sz - y * t.cz);
    x = xr2;
    y = yr2;

    xr2 = static_cast<float>(x * t.cy + z * t.sy);
    float zr2 = static_cast<float>(x * t.sy - z * t.cy);
    x = xr2;
    z = zr2;

    zr2 = static_cast<float>(z * t.cx + y * t.sx);
    yr2 = static_cast<float>(z * t.sx - y * t.cx);
    z = zr2;
    y = yr2;
}

// A coordinate on the screen: truncation toward zero first, so -0.9 and 0.9
// land on the same pixel. Far off the screen the sum wraps, as the vector
// forms' does.
inline int32_t project(float v, int centre)
{
    return static_cast<int32_t>(static_cast<uint32_t>(saturate_to_int32(v)) + static_cast<uint32_t>(centre));
}

}  // namespace torus
