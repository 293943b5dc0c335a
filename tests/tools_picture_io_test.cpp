// Tests of picture reading (SDL_image) and PNG writing (libpng) for the converter.
#include "byte_fields.h"
#include "picture_io.h"
#include "picture_size.h"
#include "process.h"
#include "surface_rows.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// A fresh directory named name, removed when the tests end.
fs::path fresh_dir(const char* name)
{
    const fs::path dir = fs::path(temp_dir()) / name;
    fs::create_directories(dir);
    return dir;
}

TEST(tools_picture_io, PngRoundTripIsExact)
{
    Picture p(37, 11);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = Rgb8{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13 + 1), static_cast<uint8_t>(255 - i)};
    const fs::path dir = fresh_dir("round-trip");
    const std::string path = (dir / "p.png").string();
    std::string error;
    ASSERT_TRUE(save_png(path, p, error)) << error;
    Picture back;
    ASSERT_TRUE(load_picture(path, back, error)) << error;
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 11);
    EXPECT_TRUE(back.pixels == p.pixels);
}

TEST(tools_picture_io, ReadErrorsNameTheFile)
{
    const fs::path dir = fresh_dir("read-errors");
    std::ofstream(dir / "notes.png") << "not a picture at all\n";
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"missing", (dir / "missing.png").string()},
        {"not a picture", (dir / "notes.png").string()},
        {"a directory", dir.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        std::string error;
        EXPECT_FALSE(load_picture(c.path, p, error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
}

TEST(tools_picture_io, FailedPngWriteLeavesNothing)
{
    const fs::path dir = fresh_dir("write-error");
    const std::string path = (dir / "missing" / "p.png").string();
    std::string error;
    EXPECT_FALSE(save_png(path, Picture(4, 4), error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir));
}

// The header of a picture declaring w x h pixels in each format SDL_image
// reads, with a few bytes of data or none: enough for its decoder to start.
struct Format {
    const char* file;
    int64_t most;  // the largest size the header can hold
    std::function<std::string(int64_t, int64_t)> header;
};

std::string bitmap_info(int64_t w, int64_t h)
{
    return le(40, 4) + le(static_cast<uint64_t>(w), 4) + le(static_cast<uint64_t>(h), 4) + le(1, 2) + le(32, 2) + zeros(24);
}

std::string icon(int type, int64_t w, int64_t h)
{
    // One entry; its bitmap header holds the mask's lines too, twice the height.
    return le(0, 2) + le(static_cast<uint64_t>(type), 2) + le(1, 2) + zeros(4) + le(1, 2) + le(32, 2) + le(104, 4)
         + le(22, 4) + bitmap_info(w, 2 * h) + zeros(64);
}

const Format kFormats[] = {
    {"a.png", 0xFFFFFFFF, [](int64_t w, int64_t h) {
         return std::string("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(w, 4) + be(h, 4)
              + std::string("\x08\x02\0\0\0", 5) + zeros(4);
     }},
    {"a.gif", 0xFFFF, [](int64_t w, int64_t h) { return "GIF89a" + le(w, 2) + le(h, 2) + zeros(16); }},
    {"image.gif", 0xFFFF, [](int64_t w, int64_t h) {
         // A 10 x 10 screen with a colour table, an extension, then an image of the size.
         return "GIF89a" + le(10, 2) + le(10, 2) + "\x80" + zeros(2) + zeros(6) + "\x21\xf9\x04" + zeros(4) + zeros(1)
              + "\x2c" + le(0, 4) + le(w, 2) + le(h, 2) + zeros(1) + "\x02\x02\x44\x01" + zeros(1) + "\x3b";
     }},
    {"a.bmp", 0x7FFFFFFF, [](int64_t w, int64_t h) { return "BM" + zeros(12) + bitmap_info(w, h) + zeros(64); }},
    {"os2.bmp", 0xFFFF, [](int64_t w, int64_t h) {
         // The old 12-byte bitmap header, whose sizes are 16 bits each.
         return "BM" + zeros(12) + le(12, 4) + le(w, 2) + le(h, 2) + le(1, 2) + le(24, 2) + zeros(64);
     }},
    {"top-down.bmp", 0x7FFFFFFF, [](int64_t w, int64_t h) { return "BM" + zeros(12) + bitmap_info(w, -h) + zeros(64); }},
    {"a.jpg", 0xFFFF, [](int64_t w, int64_t h) {
         return std::string("\xFF\xD8\xFF\xE0", 4) + be(16, 2) + "JFIF" + zeros(10)
              + std::string("\xFF\xC0", 2) + be(17, 2) + "\x08" + be(h, 2) + be(w, 2) + zeros(10)
              + std::string("\xFF\xDA", 2) + be(8, 2) + zeros(6) + std::string("\xFF\xD9", 2);
     }},
    {"a.ico", 0x7FFFFFFF, [](int64_t w, int64_t h) { return icon(1, w, h); }},
    {"a.cur", 0x7FFFFFFF, [](int64_t w, int64_t h) { return icon(2, w, h); }},
    {"a.lbm", 0xFFFF, [](int64_t w, int64_t h) {
         const std::string bmhd = be(w, 2) + be(h, 2) + zeros(4) + "\x08" + zeros(3) + zeros(2) + "\x0a\x0b"
                                + be(w, 2) + be(h, 2);
         const std::string body = "ILBM" + std::string("BMHD") + be(bmhd.size(), 4) + bmhd + "BODY" + be(4, 4) + zeros(4);
         return "FORM" + be(body.size(), 4) + body;
     }},
    {"a.pcx", 0x10000, [](int64_t w, int64_t h) {
         return std::string("\x0a\x05\x01\x08", 4) + le(0, 2) + le(0, 2) + le(w - 1, 2) + le(h - 1, 2) + zeros(53)
              + "\x01" + le((w + 1) & 0xFFFE, 2) + le(1, 2) + zeros(58) + zeros(64);
     }},
    {"a.pbm", 0xFFFFFFF, [](int64_t w, int64_t h) { return "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + zeros(64); }},
    {"a.pgm", 0xFFFFFFF, [](int64_t w, int64_t h) {
         return "P5\n# a comment\n" + std::to_string(w) + "\n" + std::to_string(h) + " 255\n" + zeros(64);
     }},
    {"a.ppm", 0xFFFFFFF, [](int64_t w, int64_t h) { return "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n" + zeros(64); }},
    {"a.tif", 0xFFFFFFFF, [](int64_t w, int64_t h) {
         // Width a long, length a short when it fits.
         const bool short_length = h <= 0xFFFF;
         std::string ifd = le(4, 2) + le(256, 2) + le(4, 2) + le(1, 4) + le(w, 4) + le(257, 2)
                         + le(short_length ? 3 : 4, 2) + le(1, 4) + le(h, 4) + le(258, 2) + le(3, 2) + le(1, 4) + le(8, 4)
                         + le(262, 2) + le(3, 2) + le(1, 4) + le(1, 4) + le(0, 4);
         return "II*" + zeros(1) + le(8, 4) + ifd + zeros(16);
     }},
    {"a.xcf", 0xFFFFFFFF, [](int64_t w, int64_t h) { return "gimp xcf file" + zeros(1) + be(w, 4) + be(h, 4) + zeros(64); }},
    {"a.xpm", 0xFFFFFFF, [](int64_t w, int64_t h) {
         return "/* XPM */\nstatic char * x[] = {\n\"" + std::to_string(w) + " " + std::to_string(h)
              + " 1 1\",\n\"a c #FF0000\",\n\"a\"};\n";
     }},
    {"a.xv", 0xFFFFFFF, [](int64_t w, int64_t h) {
         return "P7 332\n#XVVERSION:\n#END_OF_COMMENTS\n" + std::to_string(w) + " " + std::to_string(h) + " 255\n" + zeros(64);
     }},
    {"a.webp", 0x3FFF, [](int64_t w, int64_t h) {
         const std::string vp8 = "\x10\x02" + zeros(1) + "\x9d\x01\x2a" + le(w, 2) + le(h, 2) + zeros(16);
         return "RIFF" + le(12 + vp8.size(), 4) + "WEBPVP8 " + le(vp8.size(), 4) + vp8;
     }},
    {"a.tga", 0xFFFF, [](int64_t w, int64_t h) { return zeros(2) + "\x02" + zeros(9) + le(w, 2) + le(h, 2) + "\x18" + zeros(1) + zeros(64); }},
    {"named.TGA", 0xFFFF, [](int64_t w, int64_t h) { return zeros(2) + "\x02" + zeros(9) + le(w, 2) + le(h, 2) + "\x18" + zeros(1) + zeros(64); }},
};

// Every format's declared size is read from its header, and a picture past
// the limit is refused with its size before its decoder allocates for it
// (where decoders said "Out of memory" or crashed); one at the limit is not
// past it.
TEST(tools_picture_io, DeclaredSizesAgainstTheLimitTable)
{
    const fs::path dir = fresh_dir("declared");
    constexpr int64_t kSide = 8192;  // written out: the rows stay where they are if the limit moves
    for (const Format& f : kFormats) {
        const int64_t huge = std::min<int64_t>(f.most, 60000);
        const std::pair<int64_t, int64_t> sizes[] = {{huge, huge}, {kSide + 1, 1}, {1, kSide + 1}, {kSide, kSide + 1},
                                                     {kSide, kSide}};
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(std::string(f.file) + " declaring " + std::to_string(w) + " x " + std::to_string(h));
            const std::string path = (dir / f.file).string();
            std::ofstream(path, std::ios::binary) << f.header(w, h);
            int64_t width = 0, height = 0;
            EXPECT_TRUE(declared_size(path, width, height));
            EXPECT_EQ(width, w);
            EXPECT_EQ(height, h);
            if (!too_large(w, h))
                continue;  // read whole by the converter's own test, where the data is real
            Picture p;
            std::string error;
            EXPECT_FALSE(load_picture(path, p, error));
            EXPECT_EQ(error, "cannot read picture '" + path + "': " + std::to_string(w) + " x " + std::to_string(h)
                                 + " pixels, more than the 8192 x 8192 this converter takes");
        }
    }
}

// Files with no size to read: other formats, and headers cut short.
TEST(tools_picture_io, NoDeclaredSizeTable)
{
    const fs::path dir = fresh_dir("undeclared");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"notes.txt", "a shopping list, not a picture\n"},
        {"empty.png", ""},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(10, 4)},
        {"cut.pgm", "P5\n# only a comment"},
        {"cut.xpm", "/* XPM */\nstatic char * x[] = {\n"},
        {"cut.bmp", "BM" + zeros(20)},
        {"far.tif", "II*" + zeros(1) + le(1u << 30, 4)},
        {"far.ico", le(0, 2) + le(1, 2) + le(1, 2) + zeros(8) + le(1u << 30, 4)},
        {"no-bmhd.lbm", "FORMxxxxILBMBODY" + be(4, 4) + zeros(4)},
        // Chunks that claim nearly 4 GB: a step past them summed in 32 bits
        // wraps round to 0 and the reader loops for ever.
        {"wraps-to-0.lbm", "FORM" + be(256, 4) + "ILBMXXXX" + be(0xFFFFFFF8, 4)},
        {"odd-wraps-to-0.lbm", "FORM" + be(256, 4) + "ILBMXXXX" + be(0xFFFFFFF7, 4)},
        {"odd-wraps-to-8.lbm", "FORM" + be(256, 4) + "ILBMXXXX" + be(0xFFFFFFFF, 4) + "BMHD" + be(20, 4) + zeros(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        // In a child of its own, so that a reader that does not return fails
        // the test instead of hanging it.
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(10);
            int64_t width = -7, height = -7;
            const bool declared = declared_size(path, width, height);
            _exit(declared ? 1 : width != -7 || height != -7 ? 2 : 0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const bool returned = WIFEXITED(status);
        EXPECT_TRUE(returned) << "the reader did not return within 10 seconds (ended by signal "
                              << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
        if (returned) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a size was declared, 2: the size was changed";
        }
    }
}

// A surface SDL_image could return from a damaged file: its fields as given,
// over real pixel memory of `bytes` bytes (so AddressSanitizer sees a read
// past it). Its rows are read only through a palette, which SDL plays no
// part in: the compatibility layer's SDL_GetRGBA takes no format it did not
// make.
struct Surface {
    SDL_PixelFormat format{};
    SDL_Palette palette{};
    SDL_Color colours[2] = {{200, 100, 50, 0}, {10, 20, 30, 0}};
    std::vector<Uint8> pixels;
    SDL_Surface surface{};

    Surface(int w, int h, int pitch, int bytes_per_pixel, size_t bytes, bool with_palette = false)
        : pixels(bytes, 0x5a)
    {
        format.BytesPerPixel = static_cast<Uint8>(bytes_per_pixel);
        format.BitsPerPixel = static_cast<Uint8>(8 * bytes_per_pixel);
        if (with_palette) {
            palette.ncolors = 2;
            palette.colors = colours;
            format.palette = &palette;
        }
        surface.format = &format;
        surface.w = w;
        surface.h = h;
        surface.pitch = static_cast<Uint16>(pitch);
        surface.pixels = bytes == 0 ? nullptr : pixels.data();
    }
};

// What a decoder's surface must hold before its pixels are read. The first
// row is what the classic runtime gives for a BMP cut to a few bytes: no
// bytes a pixel, lines no bytes apart.
TEST(tools_picture_io, UnusableSurfacesAreRefusedTable)
{
    struct Case {
        const char* name;
        int w, h, pitch, bytes_per_pixel;
        size_t bytes;
        bool readable;
        const char* said;  // in the reason
    };
    const Case cases[] = {
        {"no bytes a pixel, lines 0 bytes apart", 5, 5, 0, 0, 1, false, "5 x 5 pixels of 0 bytes each, lines 0 bytes apart"},
        {"lines shorter than a row", 4, 3, 12, 4, 36, false, "lines 12 bytes apart"},
        {"five bytes a pixel", 2, 2, 10, 5, 20, false, "of 5 bytes each"},
        {"no pixels", 2, 2, 8, 4, 0, false, "unusable picture"},
        {"empty", 0, 3, 0, 4, 4, false, "empty or unusable picture"},
        {"past the limit", 8193, 1, 32772, 4, 4, false, "8193 x 1 pixels, more than"},
        {"rows back to back", 3, 2, 12, 4, 24, true, ""},
        {"lines padded", 3, 2, 16, 4, 32, true, ""},
        {"one byte a pixel", 3, 2, 3, 1, 6, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool palette = c.bytes_per_pixel == 1;
        Surface s(c.w, c.h, c.pitch, c.bytes_per_pixel, c.bytes, palette);
        std::string error;
        EXPECT_EQ(surface_readable(&s.surface, error), c.readable);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        if (!c.readable)
            continue;
        // Rows read inside the pixels, AddressSanitizer watching; without a
        // palette from a surface SDL made over them.
        SDL_Surface* made = palette ? nullptr
                                    : SDL_CreateRGBSurfaceFrom(s.pixels.data(), c.w, c.h, 32, c.pitch, 0xFF0000,
                                                               0xFF00, 0xFF, 0);
        ASSERT_TRUE(palette || made != nullptr) << SDL_GetError();
        const SDL_Surface* read = palette ? &s.surface : made;
        ASSERT_TRUE(surface_readable(read, error)) << error;
        std::vector<Rgb8> row(static_cast<size_t>(c.w));
        for (int y = 0; y < c.h; ++y) {
            surface_row(read, y, row.data());
            EXPECT_EQ(row.back(), palette ? (Rgb8{0, 0, 0}) : (Rgb8{0x5a, 0x5a, 0x5a}));
        }
        SDL_FreeSurface(made);
    }
    Surface no_format(2, 2, 8, 4, 16);
    no_format.surface.format = nullptr;
    std::string error;
    EXPECT_FALSE(surface_readable(&no_format.surface, error));
    Surface no_colours(2, 2, 2, 1, 4, true);
    no_colours.palette.colors = nullptr;
    EXPECT_FALSE(surface_readable(&no_colours.surface, error));
}

// Palette indices past the palette's colours (a damaged GIF or BMP) are
// black, not colours read from past the palette.
TEST(tools_picture_io, PaletteIndicesPastTheColoursAreBlack)
{
    Surface s(4, 1, 4, 1, 4, true);
    s.pixels = {0, 1, 2, 255};
    s.surface.pixels = s.pixels.data();
    std::string error;
    ASSERT_TRUE(surface_readable(&s.surface, error)) << error;
    std::vector<Rgb8> row(4);
    surface_row(&s.surface, 0, row.data());
    EXPECT_EQ(row[0], (Rgb8{200, 100, 50}));
    EXPECT_EQ(row[1], (Rgb8{10, 20, 30}));
    EXPECT_EQ(row[2], (Rgb8{0, 0, 0}));
    EXPECT_EQ(row[3], (Rgb8{0, 0, 0}));
}

}  // namespace
