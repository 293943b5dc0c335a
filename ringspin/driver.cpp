// Options, background picture and scan-line copies of the torus driver.
#include "driver.h"
#include "crc32.h"
#include "fps.h"
#include "project.h"
#include "trifill.h"
#include "zoom.h"

#include <SDL.h>
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr int kOptHelp = 1;
constexpr int kOptNoFps = 2;

const option long_options[] = {
    {"help", no_argument, nullptr, kOptHelp},
    {"nofps", no_argument, nullptr, kOptNoFps},
    {nullptr, 0, nullptr, 0},
};

void store_pixel(uint8_t* data, int index, int factor, uint32_t pixel)
{
    if (factor == 2) {
        const auto p16 = static_cast<uint16_t>(pixel);
        std::memcpy(data + 2 * index, &p16, sizeof p16);
    } else {
        std::memcpy(data + 4 * index, &pixel, sizeof pixel);
    }
}
}  // namespace

option_action read_options(int argc, char** argv)
{
    optfps = 1;
    int c;
    while ((c = getopt_long(argc, argv, "", long_options, nullptr)) != -1) {
        switch (c) {
        case kOptHelp:
            return option_action::help;
        case kOptNoFps:
            optfps = 0;
            break;
        case '?':
            return option_action::try_help;
        default:
            break;
        }
    }
    return option_action::run;
}

void print_usage(std::FILE* out, const char* argv0)
{
    std::fprintf(out, "USAGE:\n");
    std::fprintf(out, "  ./%s [options]\n", argv0);
    std::fprintf(out, "\n");
    std::fprintf(out, "OPTIONS:\n");
    std::fprintf(out, "  --help            : print help\n");
    std::fprintf(out, "  --nofps           : no fps window\n");
    std::fprintf(out, "\n");
    std::fprintf(out, "BUG REPORT:\n");
    std::fprintf(out, "  email: %s\n", kContactEmail);
    std::fprintf(out, "    url: %s\n", kWebsite);
    std::fprintf(out, "\n");
}

void print_try(std::FILE* out, const char* argv0)
{
    std::fprintf(out, "Try `./%s --help' for more options.\n", argv0);
}

uint16_t read_word(std::FILE* f)
{
    // At the end of the file both reads give -1 (all bits set), so a word the
    // file does not hold completely comes out as 0xFFFF.
    const auto hi = static_cast<unsigned>(std::fgetc(f));
    const auto lo = static_cast<unsigned>(std::fgetc(f));
    return static_cast<uint16_t>(((hi << 8) & 0xFF00u) | lo);
}

pixel_layout layout_of(const SDL_PixelFormat* format)
{
    return {format->Rloss, format->Gloss, format->Bloss, format->Rshift, format->Gshift, format->Bshift,
            format->Amask};
}

bool convert_picture(std::FILE* f, const pixel_layout& layout, int factor, uint8_t* data)
{
    for (int i = 0; i < kPicturePixels; ++i) {
        const uint16_t word = read_word(f);
        // A read that fails sets the stream's error flag and errno.
        if (std::ferror(f) != 0)
            return false;
        // 5-6-5 widened by shifting; the low bits stay zero.
        const auto red = static_cast<uint8_t>((word >> 8) & 0xF8);
        const auto green = static_cast<uint8_t>((word >> 3) & 0xFC);
        const auto blue = static_cast<uint8_t>((word << 3) & 0xF8);
        store_pixel(data, i, factor, map_rgb(layout, red, green, blue));
    }
    return true;
}

bool convert_picture(std::FILE* f, const SDL_PixelFormat* format, int factor, uint8_t* data)
{
    return convert_picture(f, layout_of(format), factor, data);
}

bool load_picture(const std::string& path, const pixel_layout& layout, int factor, uint8_t* data,
                  data_file_error& error)
{
    std::FILE* fichier = open_data_file(path, error);
    if (fichier == nullptr)
        return false;
    const bool converted = convert_picture(fichier, layout, factor, data);
    if (!converted)
        error = {"read", path, std::strerror(errno)};  // taken before fclose can change it
    std::fclose(fichier);
    return converted;
}

namespace {
// Columns x0 to x1 - 1 of frame line y, whose pixels are bytes_per_pixel
// wide, onto the screen at scale n.
void put_columns(uint8_t* pixels, size_t pitch, int y, const uint8_t* line, int bytes_per_pixel, int x0,
                 int x1, int n)
{
    const size_t skip = size_t(x0) * bytes_per_pixel;
    zoom_line(pixels + size_t(y) * n * pitch + skip * n, pitch, line + skip, x1 - x0, bytes_per_pixel, n);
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

void copy_picture_lines(uint8_t* pixels, size_t pitch, const uint8_t* data, size_t line_bytes, int n)
{
    const int bytes_per_pixel = static_cast<int>(line_bytes / kBufferWidth);
    for (int y = 1; y < kBufferHeight; y += 2)
        put_columns(pixels, pitch, y, data + (y / 2) * line_bytes, bytes_per_pixel, 0, kBufferWidth, n);
    end_lines();
}

void clear_even_lines(uint8_t* frame, size_t line_bytes, buffer_region drawn)
{
    const size_t pixel_bytes = line_bytes / kBufferWidth;
    for (int y = drawn.y0 + drawn.y0 % 2; y < drawn.y1; y += 2)
        std::memset(frame + y * line_bytes + drawn.x0 * pixel_bytes, 0, (drawn.x1 - drawn.x0) * pixel_bytes);
}

void copy_and_clear_even_lines(uint8_t* pixels, size_t pitch, uint8_t* frame, size_t line_bytes, int n,
                               buffer_region drawn, buffer_region shown)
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
                               size_t(copied.x1 - copied.x0) * bytes_per_pixel);
            continue;
        }
        put_columns(pixels, pitch, y, line, bytes_per_pixel, copied.x0, copied.x1, n);
        if (y >= drawn.y0 && y < drawn.y1)
            std::memset(line + drawn.x0 * bytes_per_pixel, 0, size_t(drawn.x1 - drawn.x0) * bytes_per_pixel);
    }
    end_lines();
}

uint32_t screen_checksum(const uint8_t* picture, size_t pitch, int factor, int n)
{
    return crc32_pixels(picture, pitch * n, kBufferWidth, kBufferHeight, factor, n);
}
