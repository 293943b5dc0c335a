// Frame checksums and PNG output for the tests, and the pictures of a
// failing frame comparison.
#include "frame_check.h"
#include "frame_image.h"

#if RT_FRAME_PNG
#include <png.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

// Hashes raw bytes, writes pixel buffers as PNG files and explains how two frames differ. A
// comparison first tests the whole buffers byte for byte; only on a mismatch does it count pixels,
// build a difference picture and send three images through picture() and write_png() into the
// artifact directory. Without libpng the writer returns false, and the failure text says that no
// pictures were written.
uint64_t checksum(const void* data, size_t size)
{
    constexpr uint64_t kOffset = 14695981039346656037ull;
    constexpr uint64_t kPrime = 1099511628211ull;
    // An empty block returns this starting value, not zero.
    uint64_t h = kOffset;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        // The xor comes before the multiplication. The other order is a different hash (FNV-1),
        // and checksums recorded earlier would no longer match.
        h ^= p[i];
        h *= kPrime;
    }
    return h;
}

#if RT_FRAME_PNG
namespace {
// Widens 5- and 6-bit channels by repeating their top bits in the gap, so that full intensity
// stays full: red 31 gives 248 | 7 = 255, where a plain shift would stop at 248. Red 16 gives 128
// | 4 = 132.
void to_rgb(const uint8_t* src, int bytes_per_pixel, uint8_t* rgb)
{
    if (bytes_per_pixel == 2) {
        uint16_t v;
        // Copied rather than read through a cast pointer, since src is a byte address that need
        // not be aligned for the wider type.
        std::memcpy(&v, src, 2);
        const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        rgb[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        rgb[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    } else {
        uint32_t v;
        std::memcpy(&v, src, 4);
        rgb[0] = static_cast<uint8_t>(v >> 16);
        rgb[1] = static_cast<uint8_t>(v >> 8);
        rgb[2] = static_cast<uint8_t>(v);
    }
}
}  // namespace

bool write_png(const std::string& path, const void* pixels, int width, int height,
               size_t stride, int bytes_per_pixel)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null tests must come first, because png_jmpbuf needs a valid png. Errors in the libpng
    // calls below jump back to this setjmp and take the same exit, which returns false.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    const auto* base = static_cast<const uint8_t*>(pixels);
    for (int y = 0; y < height; ++y) {
        // Rows are found by stride, not by width, so any padding at the end of a row is stepped
        // over.
        const uint8_t* src = base + y * stride;
        for (int x = 0; x < width; ++x)
            to_rgb(src + x * bytes_per_pixel, bytes_per_pixel, &row[x * 3]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at the close, so a full disk can show up first here.
    return std::fclose(f) == 0;
}
#else
// Built without libpng (the WebAssembly tests): the checksums still tell.
bool write_png(const std::string&, const void*, int, int, size_t, int)
{
    // This makes picture() return an empty path, which frame_difference() reports as pictures not
    // written.
    return false;
}
#endif

std::string artifact_dir()
{
    // Relative to the directory the test is run from. Creating a directory that already exists is
    // no error; a real failure throws.
    const std::filesystem::path dir = std::filesystem::current_path() / "test-artifacts";
    std::filesystem::create_directories(dir);
    return dir.string();
}

namespace {
// A pixel as red, green and blue bytes, for the difference picture.
struct rgb {
    uint8_t r, g, b;
};

// Index counts pixels over rows laid back to back: at width 320, x 5 and y 2 is index 645. The
// layout is chosen by format, while bytes_per_pixel only sets the step, so the two must agree.
rgb colour_of(const frame_pixels& f, size_t index)
{
    const auto* p = static_cast<const uint8_t*>(f.bytes) + index * f.bytes_per_pixel;
    if (f.format == pixel_format::rgb565) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                static_cast<uint8_t>(b << 3 | b >> 2)};
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The expected frame as dim grey, differing pixels full red, as xrgb8888.
std::vector<uint32_t> difference_picture(const frame_pixels& expected, const void* obtained)
{
    // Widened before multiplying, so that the product is not computed in int.
    const size_t pixels = size_t(expected.width) * expected.height;
    const size_t size = expected.bytes_per_pixel;
    std::vector<uint32_t> out(pixels);
    const auto* a = static_cast<const uint8_t*>(expected.bytes);
    const auto* b = static_cast<const uint8_t*>(obtained);
    for (size_t k = 0; k < pixels; ++k) {
        // Compares all bytes of a pixel. In xrgb8888 a difference in the unused top byte alone
        // therefore counts too, though both pictures show the same colour there.
        if (std::memcmp(a + k * size, b + k * size, size) != 0) {
            out[k] = 0xFF0000;
            continue;
        }
        const rgb c = colour_of(expected, k);
        // White gives 765 / 12 = 63, the largest possible grey. It fits its 8 bits, so the shifts
        // below cannot spill into a neighbouring channel, and no grey can be taken for the red
        // mark.
        const uint32_t grey = (uint32_t{c.r} + c.g + c.b) / 12;  // a quarter of the mean
        out[k] = grey << 16 | grey << 8 | grey;
    }
    return out;
}

// Only width and height are taken from f; bytes and bytes_per_pixel come separately so that the
// 32-bit difference picture can be written for a 16-bit frame. A later picture of the same name
// and kind replaces the earlier one.
std::string picture(const std::string& name, const char* kind, const void* bytes, const frame_pixels& f,
                    int bytes_per_pixel)
{
    const std::string path = artifact_dir() + "/" + name + "." + kind + ".png";
    const size_t stride = size_t(f.width) * bytes_per_pixel;
    return write_png(path, bytes, f.width, f.height, stride, bytes_per_pixel) ? path : std::string();
}
}  // namespace

std::string frame_difference(const std::string& name, const frame_pixels& expected, const void* obtained)
{
    const size_t pixels = size_t(expected.width) * expected.height;
    const size_t size = expected.bytes_per_pixel;
    const auto* a = static_cast<const uint8_t*>(expected.bytes);
    const auto* b = static_cast<const uint8_t*>(obtained);
    if (std::memcmp(a, b, pixels * size) == 0)
        return {};
    // The buffers are known to differ here, so the loop finds at least one pixel and first ends up
    // below its starting value, a valid index.
    size_t first = pixels, count = 0;
    for (size_t k = 0; k < pixels; ++k)
        if (std::memcmp(a + k * size, b + k * size, size) != 0) {
            first = first < k ? first : k;
            ++count;
        }
    const auto value = [&](const uint8_t* at) {
        // Zeroed because a 16-bit pixel fills only two of the four bytes.
        uint32_t v = 0;
        std::memcpy(&v, at + first * size, size);  // little-endian: the pixel's value
        char hex[16];
        std::snprintf(hex, sizeof hex, size == 2 ? "0x%04x" : "0x%08x", v);
        return std::string(hex);
    };
    std::string message = name + ": " + std::to_string(count) + " of " + std::to_string(pixels) +
                          " pixels differ, the first at x " + std::to_string(first % expected.width) + ", y " +
                          std::to_string(first / expected.width) + ": " + value(b) + " instead of " + value(a);
    const std::vector<uint32_t> diff = difference_picture(expected, obtained);
    const std::string want = picture(name, "expected", expected.bytes, expected, expected.bytes_per_pixel);
    const std::string got = picture(name, "obtained", obtained, expected, expected.bytes_per_pixel);
    const std::string where = picture(name, "difference", diff.data(), expected, 4);
    // One missing picture drops all three paths, but the count and the first differing pixel are
    // still reported.
    if (want.empty() || got.empty() || where.empty())
        return message + " (pictures not written)";
    return message + "\n  expected:   " + want + "\n  obtained:   " + got + "\n  difference: " + where;
}

std::string write_obtained(const std::string& name, const frame_pixels& obtained)
{
    return picture(name, "obtained", obtained.bytes, obtained, obtained.bytes_per_pixel);
}
