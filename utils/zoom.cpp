// Pixel repetition: the first screen line of a source line is widened pixel
// by pixel, the other n - 1 are copies of it.
#include "zoom.h"

#include <cstring>

namespace {
// Each pixel n times. N is n known at compile time for the common scales,
// so that the compiler writes the repeats as whole stores; 0 leaves it to
// run time.
template <typename Pixel, int N>
void widen(uint8_t* dst, const uint8_t* src, int w, int n)
{
    const int reps = N > 0 ? N : n;
    for (int x = 0; x < w; ++x) {
        Pixel p;
        std::memcpy(&p, src + x * sizeof(Pixel), sizeof p);
        for (int k = 0; k < reps; ++k)
            std::memcpy(dst + (x * reps + k) * sizeof(Pixel), &p, sizeof p);
    }
}

template <typename Pixel>
void widen_any(uint8_t* dst, const uint8_t* src, int w, int n)
{
    switch (n) {
    case 2: widen<Pixel, 2>(dst, src, w, n); break;
    case 3: widen<Pixel, 3>(dst, src, w, n); break;
    case 4: widen<Pixel, 4>(dst, src, w, n); break;
    default: widen<Pixel, 0>(dst, src, w, n); break;
    }
}
}  // namespace

void zoom_line(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int bytes_per_pixel, int n)
{
    const size_t line_bytes = static_cast<size_t>(w) * bytes_per_pixel;
    if (n == 1) {
        std::memcpy(dst, src, line_bytes);
        return;
    }
    if (bytes_per_pixel == 2)
        widen_any<uint16_t>(dst, src, w, n);
    else
        widen_any<uint32_t>(dst, src, w, n);
    for (int k = 1; k < n; ++k)
        std::memcpy(dst + k * pitch, dst, line_bytes * n);
}

void zoom_frame(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                int bytes_per_pixel, int n)
{
    for (int y = 0; y < h; ++y)
        zoom_line(dst + static_cast<size_t>(y) * n * pitch, pitch, src + y * src_pitch, w,
                  bytes_per_pixel, n);
}
