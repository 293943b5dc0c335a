// The ray stage in its plain form, one node at a time with the library's
// arc tangent: for each grid node, where its ray from the eye at (Xd, 0)
// leaves the unit circle, as an angle around the tube and a depth along it.
// The vector forms (rays_vector.h) give the same bits.
#include "rays.h"

#include <cmath>

namespace tube::detail {

void rays_plain(const ray_camera& c, node_grids out)
{
    const ray_start r = start_rays(c);
    for (int j = 0; j < kGrid; ++j) {
        auto [x, y, z] = row_direction(r, c, j);
        for (int i = 0; i < kGrid; ++i) {
            // Step first: column i looks (i + 1) / 32 of V1 past b.
            x += r.sx;
            y += r.sy;
            z += r.sz;
            const float prec2 = x * c.Xd;
            const float prec1 = x * x + y * y;
            // Compared in double, as the limit is a double constant.
            if (static_cast<double>(prec1) >= kMinPrec1) {
                // Discriminant in single precision, root and quotient in double.
                const float disc = prec2 * prec2 - prec1 * r.prec3;
                const float t = static_cast<float>(
                    (-static_cast<double>(prec2) + std::sqrt(static_cast<double>(disc)))
                    / static_cast<double>(prec1));
                const float hit_y = t * y;
                const float hit_x = t * x + c.Xd;
                out.alpha[j][i] = alpha_exact(hit_y, hit_x, c.dalpha);
                out.zede[j][i] = c.Z + (t * kZedePerRadius) * z;
            } else {
                out.alpha[j][i] = kAxisAlpha;
                out.zede[j][i] = kAxisZede;
            }
        }
    }
}

}  // namespace tube::detail
