// Surface pixels to canvas bytes.
#include "canvas_pixels.h"
#include "zoom.h"

#include <cstring>

namespace {
constexpr uint8_t kOpaque = 0xFF;

// Stored byte by byte, so the order in memory does not depend on the machine's byte order. The
// casts keep only the low 8 bits, so callers pass channels already within 0 to 255.
void put_rgba(uint8_t* out, unsigned r, unsigned g, unsigned b)
{
    out[0] = static_cast<uint8_t>(r);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(b);
    out[3] = kOpaque;
}
}  // namespace

void surface_to_rgba(const uint8_t* pixels, size_t count, int bytes_per_pixel, uint8_t* rgba)
{
    // memcpy: the surface is byte memory; this compiles to plain loads.
    if (bytes_per_pixel == 2) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t p;
            std::memcpy(&p, pixels + 2 * i, sizeof p);
            const unsigned r = p >> 11;
            const unsigned g = (p >> 5) & 0x3Fu;
            const unsigned b = p & 0x1Fu;
            // A 5-bit 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255.
            put_rgba(rgba + 4 * i, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
        }
    } else {
        // Every size other than 2 lands here and is read as 4 bytes a pixel.
        for (size_t i = 0; i < count; ++i) {
            uint32_t p;
            std::memcpy(&p, pixels + 4 * i, sizeof p);
            put_rgba(rgba + 4 * i, (p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu);
        }
    }
}

void surface_to_recorded_rgba(const uint8_t* pixels, size_t count, int bytes_per_pixel, uint8_t* rgba)
{
    if (bytes_per_pixel != 2) {
        surface_to_rgba(pixels, count, bytes_per_pixel, rgba);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        uint16_t p;
        std::memcpy(&p, pixels + 2 * i, sizeof p);
        // These shifts must match the extraction below. Pure red 0xF800 gives 0xF80000, so red is
        // 248 here but 255 from surface_to_rgba.
        const uint32_t x = widen_565(p, {16, 8, 0});
        put_rgba(rgba + 4 * i, (x >> 16) & 0xFFu, (x >> 8) & 0xFFu, x & 0xFFu);
    }
}
