// The turn and project stage with AVX2: four vertices at a time in double
// lanes, the same products, sums and roundings to float as the plain turn,
// lane by lane.
#include "torus_stages.h"
#include "turn.h"

#if defined(RT_X86_PATHS)
#include <immintrin.h>

namespace torus {
namespace {
RT_AVX2_INLINE __m256d rounded_to_float(__m256d v)
{
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

// Four points from their coordinates in columns: twelve floats in three
// stores, where four points one by one were twelve single ones.
RT_AVX2_INLINE void store_points(point3d* to, __m128 x, __m128 y, __m128 z)
{
    static_assert(sizeof(point3d) == 3 * sizeof(float), "a point is three floats");
    const __m128 xy_low = _mm_unpacklo_ps(x, y);   // x0 y0 x1 y1
    const __m128 xy_high = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
    const __m128 zx_low = _mm_unpacklo_ps(z, x);   // z0 x0 z1 x1
    const __m128 zx_high = _mm_unpackhi_ps(z, x);  // z2 x2 z3 x3
    const __m128 yz_low = _mm_unpacklo_ps(y, z);   // y0 z0 y1 z1
    const __m128 yz_high = _mm_unpackhi_ps(y, z);  // y2 z2 y3 z3
    auto* const out = reinterpret_cast<float*>(to);
    _mm_storeu_ps(out, _mm_shuffle_ps(xy_low, zx_low, _MM_SHUFFLE(3, 0, 1, 0)));      // x0 y0 z0 x1
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(yz_low, xy_high, _MM_SHUFFLE(1, 0, 3, 2)));  // y1 z1 x2 y2
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(zx_high, yz_high, _MM_SHUFFLE(3, 2, 3, 0))); // z2 x3 y3 z3
}
}  // namespace

// Two passes: the turn alone, into the grids, then everything else from
// them. Each iteration of the turn is one long chain of dependent products,
// sums and roundings; short iterations let the CPU run many of them at once.
RT_TARGET_AVX2 void turn_avx2(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out)
{
    if constexpr (kTubeSteps % 4 != 0) {
        turn_plain(mesh, angles, points, out);  // rows of whole vectors only
        return;
    }
    const turn_terms t = terms_of(angles.ax, angles.ay, angles.az);
    const __m256d cz = _mm256_set1_pd(t.cz), sz = _mm256_set1_pd(t.sz);
    const __m256d cy = _mm256_set1_pd(t.cy), sy = _mm256_set1_pd(t.sy);
    const __m256d cx = _mm256_set1_pd(t.cx), sx = _mm256_set1_pd(t.sx);
    for (int row = 0; row < kRings * kRingSteps; ++row) {
        for (int i = 0; i < kTubeSteps; i += 4) {
            const int v = row * kTubeSteps + i;
            const __m256d x = _mm256_cvtps_pd(_mm_load_ps(mesh.rest_x + v));
            const __m256d y = _mm256_cvtps_pd(_mm_load_ps(mesh.rest_y + v));
            const __m256d z = _mm256_cvtps_pd(_mm_load_ps(mesh.rest_z + v));
            const __m256d x1 = rounded_to_float(_mm256_add_pd(_mm256_mul_pd(x, cz), _mm256_mul_pd(y, sz)));
            const __m256d y1 = rounded_to_float(_mm256_sub_pd(_mm256_mul_pd(x, sz), _mm256_mul_pd(y, cz)));
            const __m256d x2 = _mm256_add_pd(_mm256_mul_pd(x1, cy), _mm256_mul_pd(z, sy));
            const __m256d z1 = rounded_to_float(_mm256_sub_pd(_mm256_mul_pd(x1, sy), _mm256_mul_pd(z, cy)));
            const __m256d z2 = _mm256_add_pd(_mm256_mul_pd(z1, cx), _mm256_mul_pd(y1, sx));
            const __m256d y2 = _mm256_sub_pd(_mm256_mul_pd(z1, sx), _mm256_mul_pd(y1, cx));
            const int at = grid_row_at(row) + i;
            _mm_storeu_ps(out.grid_x + at, _mm256_cvtpd_ps(x2));
            _mm_storeu_ps(out.grid_y + at, _mm256_cvtpd_ps(y2));
            _mm_storeu_ps(out.grid_z + at, _mm256_cvtpd_ps(z2));
        }
    }
    bool in_range = true;
    for (int row = 0; row < kRings * kRingSteps; ++row) {
        for (int i = 0; i < kTubeSteps; i += 4) {
            const int v = row * kTubeSteps + i;
            const int at = grid_row_at(row) + i;
            const __m128 xf = _mm_loadu_ps(out.grid_x + at);
            const __m128 yf = _mm_loadu_ps(out.grid_y + at);
            const __m128 zf = _mm_loadu_ps(out.grid_z + at);
            // Each depth twice: the keys of the vertex's two faces.
            _mm_storeu_ps(out.key + 2 * v, _mm_unpacklo_ps(zf, zf));
            _mm_storeu_ps(out.key + 2 * v + 4, _mm_unpackhi_ps(zf, zf));
            // The truncating conversion is project's wherever |v| < 2^31,
            // and the vertices stay within some hundred units of the centre.
            const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
            const __m128 limit = _mm_set1_ps(kTwo31);
            in_range &= _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(xf, magnitude), limit),
                                                   _mm_cmplt_ps(_mm_and_ps(yf, magnitude), limit))) == 0xF;
            _mm_store_si128(reinterpret_cast<__m128i*>(out.screen_x + v),
                            _mm_add_epi32(_mm_cvttps_epi32(xf), _mm_set1_epi32(kCentreX)));
            _mm_store_si128(reinterpret_cast<__m128i*>(out.screen_y + v),
                            _mm_add_epi32(_mm_cvttps_epi32(yf), _mm_set1_epi32(kCentreY)));
            store_points(points + v, xf, yf, zf);
        }
    }
    // Beyond the int range the conversion is not project's: those corners
    // again, the plain way. No frame of the rings comes near it.
    if (!in_range) {
        for (int v = 0; v < kVertices; ++v) {
            out.screen_x[v] = project(points[v].x, kCentreX);
            out.screen_y[v] = project(points[v].y, kCentreY);
        }
    }
    repeat_grid_edges(out);
}

}  // namespace torus
#endif  // RT_X86_PATHS
