// CRC-32, reflected, polynomial 0xEDB88320, from a table of our own: the
// demos check one frame a run, so a byte at a time is fast enough, and no
// library is needed on the desktop or in the browser.
#include "crc32.h"

#include <array>
#include <cstring>

namespace {
constexpr uint32_t kPolynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> make_table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) != 0 ? kPolynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kTable = make_table();

uint32_t add_byte(uint32_t c, uint8_t byte)
{
    return kTable[(c ^ byte) & 0xFFu] ^ (c >> 8);
}
}  // namespace

uint32_t crc32_bytes(const uint8_t* data, size_t size, uint32_t crc)
{
    uint32_t c = ~crc;
    for (size_t i = 0; i < size; ++i)
        c = add_byte(c, data[i]);
    return ~c;
}

uint32_t crc32_pixels(const uint8_t* first, size_t row_step, int w, int h, int bytes_per_pixel,
                      int column_step)
{
    uint32_t c = ~0u;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = first + size_t(y) * row_step;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * column_step * bytes_per_pixel;
            uint32_t value;
            if (bytes_per_pixel == 2) {
                uint16_t v16;
                std::memcpy(&v16, p, sizeof v16);
                value = v16;
            } else {
                std::memcpy(&value, p, sizeof value);
            }
            // Least significant byte first, whatever the machine's order.
            for (int k = 0; k < bytes_per_pixel; ++k)
                c = add_byte(c, static_cast<uint8_t>(value >> (8 * k)));
        }
    }
    return ~c;
}
