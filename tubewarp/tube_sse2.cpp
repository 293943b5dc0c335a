// The texturing with SSE2, which every x86-64 has: four blocks side by side
// in the lanes, their fixed-point conversions, seam tests and steps computed
// together; the texel reads stay scalar, as SSE2 has no gather.
#include "tube_kernels.h"

#include <emmintrin.h>

#include <cstdint>

namespace tube_detail {
namespace {
constexpr int kLanes = 4;

inline __m128i select(__m128i m, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no));
}

// to_fixed for four values: product rounded to float, truncated, saturated.
// cvttps2dq already gives INT32_MIN for -2^31 and below; at 2^31 and above it
// gives the same pattern, which becomes INT32_MAX; NaN becomes 0.
inline __m128i to_fixed4(__m128 v)
{
    const __m128 p = _mm_mul_ps(v, _mm_set1_ps(65536.0f));
    const __m128i big = _mm_castps_si128(_mm_cmpge_ps(p, _mm_set1_ps(2147483648.0f)));
    const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(p, p));
    const __m128i r = select(big, _mm_set1_epi32(INT32_MAX), _mm_cvttps_epi32(p));
    return _mm_andnot_si128(nan, r);
}

// True where q fails the seam test against p (q - p truncates beyond +-100).
inline __m128 seam_fails4(__m128 p, __m128 q)
{
    const __m128 d = _mm_sub_ps(q, p);
    return _mm_or_ps(_mm_cmpge_ps(d, _mm_set1_ps(kSeamJump)),
                     _mm_cmple_ps(d, _mm_set1_ps(-kSeamJump)));
}

// Division by 8 truncating toward zero, as the per-line steps need.
inline __m128i div8(__m128i x)
{
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(kBlock - 1));
    return _mm_srai_epi32(_mm_add_epi32(x, bias), kBlockShift);
}

inline __m128i texel_index4(__m128i a, __m128i z)
{
    return _mm_or_si128(_mm_and_si128(_mm_srai_epi32(z, kZedeShift), _mm_set1_epi32(kRowMask)),
                        _mm_and_si128(_mm_srai_epi32(a, kAlphaShift), _mm_set1_epi32(kColumnMask)));
}
}  // namespace

void refresh_sse2(word* pixels, const word* texels)
{
    alignas(16) int32_t index[kBlock][kLanes];
    for (int j = 0; j < kBlocks; ++j) {
        for (int i0 = 0; i0 < kBlocks; i0 += kLanes) {
            const __m128 al00 = _mm_loadu_ps(&alpha[j][i0]);
            const __m128 al01 = _mm_loadu_ps(&alpha[j][i0 + 1]);
            const __m128 al10 = _mm_loadu_ps(&alpha[j + 1][i0]);
            const __m128 al11 = _mm_loadu_ps(&alpha[j + 1][i0 + 1]);
            const __m128 left_fails = seam_fails4(al00, al10);
            const __m128 top_fails = seam_fails4(al00, al01);
            // The top-right corner as its seam test left it is the reference
            // of the bottom-right one.
            const __m128 al2 = _mm_or_ps(_mm_and_ps(top_fails, al00), _mm_andnot_ps(top_fails, al01));
            const __m128i right_fails = _mm_castps_si128(seam_fails4(al2, al11));

            const __m128i f00 = to_fixed4(al00);
            __m128i a0 = f00;
            __m128i a22 = select(_mm_castps_si128(top_fails), f00, to_fixed4(al01));
            const __m128i a1 = select(_mm_castps_si128(left_fails), f00, to_fixed4(al10));
            const __m128i a3 = select(right_fails, a22, to_fixed4(al11));
            const __m128i a0i = div8(_mm_sub_epi32(a1, a0));
            const __m128i a1i = div8(_mm_sub_epi32(a3, a22));

            __m128i z0 = to_fixed4(_mm_loadu_ps(&zede[j][i0]));
            __m128i z1 = to_fixed4(_mm_loadu_ps(&zede[j][i0 + 1]));
            const __m128i z0i = div8(_mm_sub_epi32(to_fixed4(_mm_loadu_ps(&zede[j + 1][i0])), z0));
            const __m128i z1i = div8(_mm_sub_epi32(to_fixed4(_mm_loadu_ps(&zede[j + 1][i0 + 1])), z1));

            word* line = pixels + kLineWords * kBlock * j + kBlock * i0;
            for (int l = 0; l < kBlock; ++l) {
                line += kLineWords;
                // Arithmetic shifts here, unlike the divisions above.
                const __m128i ai = _mm_srai_epi32(_mm_sub_epi32(a22, a0), kBlockShift);
                const __m128i zi = _mm_srai_epi32(_mm_sub_epi32(z1, z0), kBlockShift);
                __m128i a = a0;
                __m128i z = z0;
                for (int k = 0; k < kBlock; ++k) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(index[k]), texel_index4(a, z));
                    a = _mm_add_epi32(a, ai);
                    z = _mm_add_epi32(z, zi);
                }
                for (int b = 0; b < kLanes; ++b)
                    for (int k = 0; k < kBlock; ++k)
                        line[kBlock * b + k] = texels[index[k][b]];
                a0 = _mm_add_epi32(a0, a0i);
                z0 = _mm_add_epi32(z0, z0i);
                a22 = _mm_add_epi32(a22, a1i);
                z1 = _mm_add_epi32(z1, z1i);
            }
        }
    }
}

}  // namespace tube_detail
