// The block stage in its plain form, one pixel at a time: each 8 x 8 block
// takes its texels by interpolating the texture coordinates of its four
// corner nodes in 16.16 fixed point. The vector forms give the same bits.
#include "blocks.h"

namespace tube::detail {

void blocks_plain(const node_grid& alpha, const node_grid& zede, const word* texels, const canvas& out)
{
    const int line_words = out.pitch / static_cast<int>(sizeof(word));
    word* const pixels = reinterpret_cast<word*>(out.pixels);
    for (int j = 0; j < kBlocks; ++j) {
        for (int i = 0; i < kBlocks; ++i) {
            const float al0 = alpha[j][i];
            fixed a0 = to_fixed(al0);
            fixed z0 = to_fixed(zede[j][i]);

            const float al1 = across_seam(al0, alpha[j + 1][i]);
            // Per-line steps: division truncating toward zero, not a shift.
            const int32_t a0i = wrap_sub(to_fixed(al1), a0) / kBlock;
            const int32_t z0i = wrap_sub(to_fixed(zede[j + 1][i]), z0) / kBlock;

            const float al2 = across_seam(al0, alpha[j][i + 1]);
            fixed a22 = to_fixed(al2);
            fixed z1 = to_fixed(zede[j][i + 1]);

            // Against the top-right corner as the seam test left it.
            const float al3 = across_seam(al2, alpha[j + 1][i + 1]);
            const int32_t a1i = wrap_sub(to_fixed(al3), a22) / kBlock;
            const int32_t z1i = wrap_sub(to_fixed(zede[j + 1][i + 1]), z1) / kBlock;

            // The line above the block; moved down before each line is drawn.
            word* tmp1 = pixels + line_words * kBlock * j + kBlock * i;
            for (int line = 0; line < kBlock; ++line) {
                tmp1 += line_words;
                word* tmp = tmp1;
                fixed a = a0;
                fixed z = z0;
                // Per-pixel steps: arithmetic shift, rounding toward minus
                // infinity, unlike the per-line divisions above.
                const int32_t ai = wrap_sub(a22, a0) >> kBlockShift;
                const int32_t zi = wrap_sub(z1, z0) >> kBlockShift;
                for (int p = 0; p < kBlock; ++p) {
                    *tmp++ = texels[texel_index(a, z)];
                    a = wrap_add(a, ai);
                    z = wrap_add(z, zi);
                }
                a0 = wrap_add(a0, a0i);
                z0 = wrap_add(z0, z0i);
                a22 = wrap_add(a22, a1i);
                z1 = wrap_add(z1, z1i);
            }
        }
    }
}

}  // namespace tube::detail
