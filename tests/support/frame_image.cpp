// Frame checksums and PNG output for the tests.
#include "frame_image.h"

#if RT_FRAME_PNG
#include <png.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

// Folds a block of bytes into one 64-bit number, and turns a frame of pixels into a PNG row by
// row: write_png passes each pixel through to_rgb into a single reused row buffer and hands that
// to libpng. Without RT_FRAME_PNG, write_png touches no file and returns false. The functions
// share no state, but write_png creates no folders, so a path's folder must exist first, as
// artifact_dir ensures for its own.
uint64_t checksum(const void* data, size_t size)
{
    constexpr uint64_t kOffset = 14695981039346656037ull;
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t h = kOffset;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        // XOR comes before the multiply; swapping them changes the checksums. The product wraps
        // modulo 2^64, and an empty block yields kOffset.
        h ^= p[i];
        h *= kPrime;
    }
    return h;
}

#if RT_FRAME_PNG
namespace {
void to_rgb(const uint8_t* src, int bytes_per_pixel, uint8_t* rgb)
{
    if (bytes_per_pixel == 2) {
        uint16_t v;
        std::memcpy(&v, src, 2);
        const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        // The top bits refill the low ones so that full scale stays full: 31 gives 248 | 7 = 255,
        // 16 gives 128 | 4 = 132.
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
    // libpng reports errors by jumping back here with a non-zero value, so a failure in the calls
    // below also ends in this cleanup.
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
        const uint8_t* src = base + y * stride;
        for (int x = 0; x < width; ++x)
            to_rgb(src + x * bytes_per_pixel, bytes_per_pixel, &row[x * 3]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a late write error can still turn the result false.
    return std::fclose(f) == 0;
}
#else
// Built without libpng (the WebAssembly tests): the checksums still tell.
bool write_png(const std::string&, const void*, int, int, size_t, int)
{
    return false;
}
#endif

std::string artifact_dir()
{
    const std::filesystem::path dir = std::filesystem::current_path() / "test-artifacts";
    std::filesystem::create_directories(dir);
    return dir.string();
}
