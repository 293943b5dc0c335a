// The angle of a grid node, (atan2(hit_y, hit_x) + dalpha) * 128 / pi rounded
// to float, without the library's atan2 in nearly every case: a polynomial
// arc tangent with a known error bound, and the library's atan2 wherever that
// bound leaves the float in doubt.
#pragma once

#include <cmath>

namespace tube::detail {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kQuarterPi = 0.78539816339744830962;
constexpr double kEighthPi = 0.39269908169872415481;
constexpr double kTanSixteenthPi = 0.19891236737965800691;
constexpr double kTanEighthPi = 0.41421356237309504880;
constexpr double kTanThreeSixteenthsPi = 0.66817863791929891999;
constexpr double kAlphaPerRadian = 128.0;  // then / pi: 256 units a turn

// Upper bound of |atan2_poly - libm atan2| in radians, with a wide margin.
// The series below stops at u^15 for |u| <= tan(pi/16) (+1 ulp for the
// reduction), so it is off by less than 0.19892^17 / 17 < 7.1e-14 before
// rounding; the reduction's own roundings, and about ten more of values
// below pi, add under 5e-15, and the library's own atan2 is within 1 ulp
// (4.5e-16) of the true angle. The bound is hundreds of times that: wide
// enough to trust, narrow enough that the library is needed for well under
// one node in a thousand.
constexpr double kAtanBound = 5e-11;

// Coefficients of the alternating series atan u = u - u^3/3 + u^5/5 - ...
constexpr int kAtanTerms = 7;  // u^3 to u^15
constexpr double kAtanCoef[kAtanTerms] = {-1.0 / 3, 1.0 / 5, -1.0 / 7, 1.0 / 9, -1.0 / 11, 1.0 / 13, -1.0 / 15};

template <class D>
__attribute__((always_inline)) inline D splat(double c)
{
    return D{} + c;  // 0 + c is c for every constant used here
}

// m ? yes : no, lane by lane where D is a vector. A path may give its own
// for a D of its own.
template <class M, class D>
__attribute__((always_inline)) inline D choose(M m, D yes, D no)
{
    return m ? yes : no;
}

// atan2(y, x) for finite, nonzero x and y. D is double or a GCC vector of
// doubles; the same operations run lane by lane. Inlined into its callers so
// that the vector forms take the callers' instruction set.
template <class D>
__attribute__((always_inline)) inline D atan2_poly(D y, D x)
{
    const D zero = splat<D>(0.0);
    const D ax = choose(x < zero, -x, x);
    const D ay = choose(y < zero, -y, y);
    const auto steep = ay > ax;
    const D m = choose(steep, ax, ay);
    const D big = choose(steep, ay, ax);
    // t = m / big is in (0, 1], and atan t = c + atan u with k = tan c and
    // u = (t - k) / (1 + t k) = (m - k big) / (big + k m): c = 0 up to
    // tan(pi/16), pi/8 up to tan(3 pi/16), pi/4 above, so that |u| <=
    // tan(pi/16) and the series is half as long as for |u| <= tan(pi/8).
    // One division in every case. With k = 1 the sum and difference of two
    // floats this close are exact; with tan(pi/8) rounded, atan(k) is pi/8
    // within 1e-16, and the products' roundings move u by less than 4e-16.
    const auto mid = m > big * splat<D>(kTanSixteenthPi);
    const auto high = m > big * splat<D>(kTanThreeSixteenthsPi);
    const D k = choose(mid, splat<D>(kTanEighthPi), zero);  // 0 * big is 0: m and big as they are
    const D u = choose(high, m - big, m - k * big) / choose(high, m + big, big + k * m);
    // The series in u^2 as two half-length chains in u^4 that overlap: the
    // coefficients of even index, and those of odd index times u^2.
    const D u2 = u * u;
    const D u4 = u2 * u2;
    static_assert(kAtanTerms % 2 == 1, "the even chain holds the last coefficient");
    D even = splat<D>(kAtanCoef[kAtanTerms - 1]);
    D odd = splat<D>(kAtanCoef[kAtanTerms - 2]);
    for (int n = kAtanTerms - 3; n >= 2; n -= 2) {
        even = even * u4 + splat<D>(kAtanCoef[n]);
        odd = odd * u4 + splat<D>(kAtanCoef[n - 1]);
    }
    even = even * u4 + splat<D>(kAtanCoef[0]);
    const D s = even + u2 * odd;
    D a = u + u * (u2 * s);
    a = a + choose(high, splat<D>(kQuarterPi), choose(mid, splat<D>(kEighthPi), zero));
    a = choose(steep, splat<D>(kHalfPi) - a, a);
    a = choose(x < zero, splat<D>(kPi) - a, a);
    return choose(y < zero, -a, a);
}

// The node's angle from an arc tangent, in the library's order of operations.
inline double alpha_from_angle(double angle, double dalpha)
{
    return (angle + dalpha) * kAlphaPerRadian / kPi;
}

// The same value for the polynomial's angle, with one product in place of
// the division, and a margin around it that the exact value for the
// library's angle cannot leave: the angle's bound times 128/pi, plus a few
// roundings of the value itself in either form (each under 2^-53 of it).
constexpr double kAlphaPerRadianOverPi = kAlphaPerRadian / kPi;
constexpr double kAlphaMarginAbs = 41.0 * kAtanBound;
constexpr double kAlphaMarginRel = 4e-15;

template <class D>
__attribute__((always_inline)) inline void alpha_bounds(D angle, D dalpha, D& lo, D& hi)
{
    const D w = (angle + dalpha) * splat<D>(kAlphaPerRadianOverPi);
    const D aw = choose(w < splat<D>(0.0), -w, w);
    const D margin = aw * splat<D>(kAlphaMarginRel) + splat<D>(kAlphaMarginAbs);
    lo = w - margin;
    hi = w + margin;
}

inline float alpha_exact(float hit_y, float hit_x, float dalpha)
{
    return static_cast<float>(alpha_from_angle(
        std::atan2(static_cast<double>(hit_y), static_cast<double>(hit_x)),
        static_cast<double>(dalpha)));
}

// The exact value lies between lo and hi, and rounding to float is monotonic:
// when both ends round to the same float, so does it. Zeros (signed angles of pi),
// infinities and NaN go to the library.
inline float node_alpha(float hit_y, float hit_x, float dalpha)
{
    const double y = hit_y;
    const double x = hit_x;
    const double ay = std::fabs(y);
    const double ax = std::fabs(x);
    if (ay > 0.0 && ax > 0.0 && ay < HUGE_VAL && ax < HUGE_VAL) {
        double lo, hi;
        alpha_bounds(atan2_poly(y, x), static_cast<double>(dalpha), lo, hi);
        const float flo = static_cast<float>(lo);
        if (flo == static_cast<float>(hi))
            return flo;
    }
    return alpha_exact(hit_y, hit_x, dalpha);
}

}  // namespace tube::detail
