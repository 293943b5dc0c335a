// The interlaced copies onto the screen and the checksum of what it shows.
#include "interlace.h"
#include "crc32.h"
#include "zoom.h"

#include <algorithm>
#include <cstring>

namespace {
// Columns x0 to x1 - 1 of frame line y, whose pixels are bytes_per_pixel
// wide, onto the screen at scale n.
void put_columns(uint8_t* pixels, size_t pitch, int y, const uint8_t* line, int bytes_per_pixel, int x0,
                 int x1, int n, zoom_store how)
{
    const size_t skip = size_t(x0) * bytes_per_pixel;
    zoom_line(pixels + size_t(y) * n * pitch + skip * n, pitch, line + skip, x1 - x0, bytes_per_pixel, n, how);
}

// The box around two regions, its columns widened to whole blocks of
// 64 bytes: the copy then stores whole cache lines wherever the screen's
// lines start on one.
buffer_region box_around(buffer_region a, buffer_region b, int bytes_per_pixel)
{
    const int block = 64 / bytes_per_pixel;
    const int x1 = (std::max(a.x1, b.x1) + block - 1) / block * block;
    return {std::min(a.x0, b.x0) / block * block, std::min(x1, kBufferWidth), std::min(a.y0, b.y0),
            std::max(a.y1, b.y1)};
}
}  // namespace

void copy_picture_lines(uint8_t* pixels, size_t pitch, const uint8_t* data, size_t line_bytes, int n,
                        zoom_store how)
{
    const int bytes_per_pixel = static_cast<int>(line_bytes / kBufferWidth);
    for (int y = 1; y < kBufferHeight; y += 2)
        put_columns(pixels, pitch, y, data + (y / 2) * line_bytes, bytes_per_pixel, 0, kBufferWidth, n, how);
    end_lines();
}

void clear_even_lines(uint8_t* frame, size_t line_bytes, buffer_region drawn)
{
    const size_t pixel_bytes = line_bytes / kBufferWidth;
    for (int y = drawn.y0 + drawn.y0 % 2; y < drawn.y1; y += 2)
        std::memset(frame + y * line_bytes + drawn.x0 * pixel_bytes, 0, (drawn.x1 - drawn.x0) * pixel_bytes);
}

void copy_and_clear_even_lines(uint8_t* pixels, size_t pitch, uint8_t* frame, size_t line_bytes, int n,
                               buffer_region drawn, buffer_region shown, zoom_store how)
{
    const int bytes_per_pixel = static_cast<int>(line_bytes / kBufferWidth);
    // Outside both regions the screen holds zeros already and the frame
    // has nothing else: those pixels are left as they are.
    const buffer_region copied = box_around(drawn, shown, bytes_per_pixel);
    for (int y = copied.y0 + copied.y0 % 2; y < copied.y1; y += 2) {
        uint8_t* const line = frame + y * line_bytes;
        if (n == 1) {
            // The copied columns are cleared as they go: outside drawn they
            // are zeros already.
            const size_t skip = size_t(copied.x0) * bytes_per_pixel;
            put_line_and_clear(pixels + size_t(y) * pitch + skip, line + skip,
                               size_t(copied.x1 - copied.x0) * bytes_per_pixel, how);
            continue;
        }
        put_columns(pixels, pitch, y, line, bytes_per_pixel, copied.x0, copied.x1, n, how);
        if (y >= drawn.y0 && y < drawn.y1)
            std::memset(line + drawn.x0 * bytes_per_pixel, 0, size_t(drawn.x1 - drawn.x0) * bytes_per_pixel);
    }
    end_lines();
}

uint32_t screen_checksum(const uint8_t* picture, size_t pitch, int factor, int n)
{
    return crc32_pixels(picture, pitch * n, kBufferWidth, kBufferHeight, factor, n);
}
