// Pixel repetition: a piece of a source line is widened pixel by pixel into
// a small block that stays in the first-level cache, and the block is then
// stored n times, once on each screen line it covers, through the cache or
// past it as the caller says (screen_store.h: store_for_screen).
#include "zoom.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kBlockBytes = 4096;  // a widened piece of a line

// Each of count pixels converted and repeated n times. N is n known at
// compile time for the common scales, so that the compiler writes the
// repeats as whole stores; 0 leaves it to run time.
template <typename In, typename Out, int N, typename Convert>
void widen(uint8_t* dst, const uint8_t* src, int count, int n, Convert convert)
{
    const int reps = N > 0 ? N : n;
    for (int x = 0; x < count; ++x) {
        In in;
        std::memcpy(&in, src + x * sizeof(In), sizeof in);
        const Out p = convert(in);
        for (int k = 0; k < reps; ++k)
            std::memcpy(dst + (x * reps + k) * sizeof(Out), &p, sizeof p);
    }
}

template <typename In, typename Out, typename Convert>
void widen_any(uint8_t* dst, const uint8_t* src, int count, int n, Convert convert)
{
    switch (n) {
    case 1: widen<In, Out, 1>(dst, src, count, n, convert); break;
    case 2: widen<In, Out, 2>(dst, src, count, n, convert); break;
    case 3: widen<In, Out, 3>(dst, src, count, n, convert); break;
    case 4: widen<In, Out, 4>(dst, src, count, n, convert); break;
    case 8: widen<In, Out, 8>(dst, src, count, n, convert); break;
    default: widen<In, Out, 0>(dst, src, count, n, convert); break;
    }
}

// One source line onto its n screen lines, a block at a time.
template <typename In, typename Out, typename Convert>
void zoom_line_as(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int n, Convert convert, bool stream)
{
    alignas(64) uint8_t block[kBlockBytes];
    const size_t wide = sizeof(Out) * n;  // bytes of screen line per source pixel
    const int per_block = static_cast<int>(kBlockBytes / wide);
    for (int x = 0; x < w; x += per_block) {
        const int count = std::min(per_block, w - x);
        widen_any<In, Out>(block, src + x * sizeof(In), count, n, convert);
        for (int k = 0; k < n; ++k)
            put_block(dst + k * pitch + x * wide, block, count * wide, stream);
    }
}

template <typename Pixel>
Pixel same(Pixel p)
{
    return p;
}

void zoom_line_stored(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int bytes_per_pixel, int n,
                      bool stream)
{
    if (n == 1) {
        put_block(dst, src, static_cast<size_t>(w) * bytes_per_pixel, stream);
        return;
    }
    if (bytes_per_pixel == 2)
        zoom_line_as<uint16_t, uint16_t>(dst, pitch, src, w, n, same<uint16_t>, stream);
    else
        zoom_line_as<uint32_t, uint32_t>(dst, pitch, src, w, n, same<uint32_t>, stream);
}
}  // namespace

void zoom_line(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int bytes_per_pixel, int n,
               zoom_store how)
{
    zoom_line_stored(dst, pitch, src, w, bytes_per_pixel, n, lines_past_cache(how));
}

void zoom_frame(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                int bytes_per_pixel, int n, zoom_store how)
{
    const bool stream = past_cache(how, pitch * h * n);
    for (int y = 0; y < h; ++y)
        zoom_line_stored(dst + static_cast<size_t>(y) * n * pitch, pitch, src + y * src_pitch, w,
                         bytes_per_pixel, n, stream);
    end_lines();
}

void zoom_frame_565(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                    int n, rgb_shifts to, zoom_store how)
{
    const auto convert = [to](uint16_t p) { return widen_565(p, to); };
    const bool stream = past_cache(how, pitch * h * n);
    for (int y = 0; y < h; ++y)
        zoom_line_as<uint16_t, uint32_t>(dst + static_cast<size_t>(y) * n * pitch, pitch,
                                         src + y * src_pitch, w, n, convert, stream);
    end_lines();
}
