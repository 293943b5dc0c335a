// The ray stage on vectors, written once for every width: V's lanes take as
// many rays side by side, their double parts in V's pairs of double vectors,
// with the guarded polynomial arc tangent (node_alpha.h). The bits are the
// plain form's (rays.cpp). Include this header where V's instruction set is
// enabled, and make rays_WIDTH from cast_rays<V>.
#pragma once

#include "node_alpha.h"
#include "rays.h"
#include "vector_sse2.h"

#include <cstdint>

namespace tube::detail {

// Every node's direction, as rays_plain steps it, into one list of the
// grid's nodes, padded to padded with directions that only fill the last
// group of rays. Four rows go in the lanes of a vector, each lane adding as
// rays_plain does; four columns of them at a time are turned into four
// pieces of rows, one store for four nodes where one a node bounded the
// loop. The rows left over go one node at a time. (Four rows whatever the
// width: V only tells the instantiations apart.)
template <class V>
inline void node_directions(const ray_start& r, const ray_camera& c, int padded, float* xs, float* ys, float* zs)
{
    using S = sse2_ops;
    constexpr int kRows = S::lanes;
    constexpr int kRowsInLanes = kGrid / kRows * kRows;
    constexpr int kColumnsInBlocks = kGrid / kRows * kRows;
    const S::floats sx = S::fset1(r.sx), sy = S::fset1(r.sy), sz = S::fset1(r.sz);
    for (int j0 = 0; j0 < kRowsInLanes; j0 += kRows) {
        alignas(16) float x0[kRows], y0[kRows], z0[kRows];
        for (int k = 0; k < kRows; ++k) {
            const direction d = row_direction(r, c, j0 + k);
            x0[k] = d.x;
            y0[k] = d.y;
            z0[k] = d.z;
        }
        S::floats x = S::load_aligned(x0), y = S::load_aligned(y0), z = S::load_aligned(z0);
        float* const row_x = xs + kGrid * j0;
        float* const row_y = ys + kGrid * j0;
        float* const row_z = zs + kGrid * j0;
        for (int i = 0; i < kColumnsInBlocks; i += kRows) {
            S::floats cx[kRows], cy[kRows], cz[kRows];
            for (int k = 0; k < kRows; ++k) {
                x = S::add(x, sx);
                y = S::add(y, sy);
                z = S::add(z, sz);
                cx[k] = x;
                cy[k] = y;
                cz[k] = z;
            }
            // Columns in, rows out.
            S::transpose(cx);
            S::transpose(cy);
            S::transpose(cz);
            for (int k = 0; k < kRows; ++k) {
                S::store(row_x + kGrid * k + i, cx[k]);
                S::store(row_y + kGrid * k + i, cy[k]);
                S::store(row_z + kGrid * k + i, cz[k]);
            }
        }
        for (int i = kColumnsInBlocks; i < kGrid; ++i) {
            x = S::add(x, sx);
            y = S::add(y, sy);
            z = S::add(z, sz);
            for (int k = 0; k < kRows; ++k) {
                row_x[kGrid * k + i] = x[k];
                row_y[kGrid * k + i] = y[k];
                row_z[kGrid * k + i] = z[k];
            }
        }
    }
    for (int j = kRowsInLanes; j < kGrid; ++j) {
        direction d = row_direction(r, c, j);
        for (int i = 0; i < kGrid; ++i) {
            d.x += r.sx;
            d.y += r.sy;
            d.z += r.sz;
            xs[kGrid * j + i] = d.x;
            ys[kGrid * j + i] = d.y;
            zs[kGrid * j + i] = d.z;
        }
    }
    for (int n = kNodes; n < padded; ++n) {
        xs[n] = 1.0f;
        ys[n] = 1.0f;
        zs[n] = 1.0f;
    }
}

// The nodes of a group of rays that the vector passes leave open, the
// first count lanes: a ray along the axis (its bit clear in axis_ok) takes
// the axis values, an angle the polynomial leaves in doubt (its bit clear in
// sure) the library's.
template <class V>
inline void settle_lanes(int count, unsigned axis_ok, unsigned sure, const float* hit_y, const float* hit_x,
                         float dalpha, float* alpha_out, float* zede_out)
{
    for (int l = 0; l < count; ++l) {
        if (!(axis_ok >> l & 1)) {
            alpha_out[l] = kAxisAlpha;
            zede_out[l] = kAxisZede;
        } else if (!(sure >> l & 1)) {
            alpha_out[l] = alpha_exact(hit_y[l], hit_x[l], dalpha);
        }
    }
}

// Three passes over the nodes, a group of V::lanes rays at a time: the hit
// points and depths, the arc tangents, the angles. Each is short enough for
// the CPU to overlap many rays, which one long chain of dependent operations
// per ray (square root, division, arc tangent) would not.
template <class V>
inline void cast_rays(const ray_camera& c, node_grids out)
{
    using D = typename V::doubles;
    constexpr int kLanes = V::lanes;
    constexpr int kPadded = (kNodes + kLanes - 1) / kLanes * kLanes;
    constexpr int kGroups = kPadded / kLanes;
    static_assert(kLanes <= kGuardFloats && kLanes <= 32, "a group's lanes are bits of an unsigned");

    const ray_start r = start_rays(c);
    alignas(64) float xs[kPadded], ys[kPadded], zs[kPadded];
    node_directions<V>(r, c, kPadded, xs, ys, zs);

    float* const alpha_out = &out.alpha[0][0];
    float* const zede_out = &out.zede[0][0];
    float* const hit_xs = xs;  // each pass reads a node before it writes it
    float* const hit_ys = ys;
    alignas(64) double angles[kPadded];
    unsigned axis_ok[kGroups], plain[kGroups];

    const auto Xd = V::fset1(c.Xd);
    const auto Z = V::fset1(c.Z);
    const auto prec3 = V::fset1(r.prec3);
    const D min_prec1 = splat<D>(kMinPrec1);
    for (int g = 0; g < kGroups; ++g) {
        const int n0 = kLanes * g;
        const auto x = V::load_aligned(xs + n0);
        const auto y = V::load_aligned(ys + n0);
        const auto z = V::load_aligned(zs + n0);
        const auto prec2 = V::mul(x, Xd);
        const auto prec1 = V::add(V::mul(x, x), V::mul(y, y));
        const auto disc = V::sub(V::mul(prec2, prec2), V::mul(prec1, prec3));
        const D prec1d = V::to_doubles(prec1);
        axis_ok[g] = V::bits(prec1d >= min_prec1);
        // -prec2 flips the sign bit, as the scalar negation does.
        const D td = (-V::to_doubles(prec2) + V::sqrt(V::to_doubles(disc))) / prec1d;
        const auto t = V::to_floats(td);
        V::store_aligned(hit_ys + n0, V::mul(t, y));
        V::store_aligned(hit_xs + n0, V::add(V::mul(t, x), Xd));
        V::store_first(zede_out + n0, V::add(Z, V::mul(V::mul(t, V::fset1(kZedePerRadius)), z)), kNodes - n0);
    }

    // The polynomial takes finite, nonzero coordinates: as floats, as they
    // are stored, the same test as on their doubles.
    const auto zero = V::fset1(0.0f);
    const auto inf = V::fset1(HUGE_VALF);
    for (int g = 0; g < kGroups; ++g) {
        const int n0 = kLanes * g;
        const auto y = V::load_aligned(hit_ys + n0);
        const auto x = V::load_aligned(hit_xs + n0);
        const auto ay = V::abs(y), ax = V::abs(x);
        plain[g] = V::bits(V::both(V::both(V::less(zero, ay), V::less(ay, inf)),
                                   V::both(V::less(zero, ax), V::less(ax, inf))));
        const D angle = atan2_poly(V::to_doubles(y), V::to_doubles(x));
        V::store_aligned(angles + n0, angle);
    }

    const D dalpha = V::to_doubles(V::fset1(c.dalpha));
    for (int g = 0; g < kGroups; ++g) {
        const int n0 = kLanes * g;
        D lo, hi;
        alpha_bounds(V::load_aligned(angles + n0), dalpha, lo, hi);
        const auto flo = V::to_floats(lo);
        const unsigned sure = plain[g] & V::bits(V::equal(flo, V::to_floats(hi)));
        V::store_first(alpha_out + n0, flo, kNodes - n0);
        const int count = kNodes - n0 < kLanes ? kNodes - n0 : kLanes;
        const unsigned nodes = count == 32 ? ~0u : (1u << count) - 1;
        if ((axis_ok[g] & sure & nodes) != nodes)
            settle_lanes<V>(count, axis_ok[g], sure, hit_ys + n0, hit_xs + n0, c.dalpha, alpha_out + n0,
                            zede_out + n0);
    }
}

}  // namespace tube::detail
