// The torus driver's background picture and scan-line interlace.
#include "driver.h"
#include "every_path.h"
#include "trifill.h"
#include "zoom.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Pixel formats as SDL describes a 16-bit RGB565 and a 32-bit XRGB surface.
SDL_PixelFormat format565()
{
    SDL_PixelFormat f{};
    f.BitsPerPixel = 16;
    f.BytesPerPixel = 2;
    f.Rloss = 3, f.Gloss = 2, f.Bloss = 3, f.Aloss = 8;
    f.Rshift = 11, f.Gshift = 5, f.Bshift = 0;
    f.Rmask = 0xF800, f.Gmask = 0x07E0, f.Bmask = 0x001F;
    return f;
}

SDL_PixelFormat format8888()
{
    SDL_PixelFormat f{};
    f.BitsPerPixel = 32;
    f.BytesPerPixel = 4;
    f.Aloss = 8;
    f.Rshift = 16, f.Gshift = 8, f.Bshift = 0;
    f.Rmask = 0xFF0000, f.Gmask = 0xFF00, f.Bmask = 0xFF;
    return f;
}

std::FILE* file_of(const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::tmpfile();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

uint32_t pixel_at(const std::vector<uint8_t>& data, int index, int factor)
{
    if (factor == 2) {
        uint16_t v;
        std::memcpy(&v, &data[2 * index], 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, &data[4 * index], 4);
    return v;
}
}  // namespace

TEST(Picture, WordsAreBigEndianAndShortWordsReadAsWhite)
{
    // 0x12 0x34 | 0xAB + end of file | end of file
    std::FILE* f = file_of({0x12, 0x34, 0xAB});
    EXPECT_EQ(read_word(f), 0x1234);
    EXPECT_EQ(read_word(f), 0xFFFF);
    EXPECT_EQ(read_word(f), 0xFFFF);
    std::fclose(f);
}

TEST(Picture, WideningAndMappingAtBothDepths)
{
    struct Case {
        uint16_t word;
        uint32_t at16, at32;  // the pixel SDL_MapRGB gives for the widened colour
    } cases[] = {
        {0xFFFF, 0xFFFF, 0xF8FCF8},  // brightest: (0xF8, 0xFC, 0xF8), not white
        {0x0000, 0x0000, 0x000000},
        {0xF800, 0xF800, 0xF80000},
        {0x07E0, 0x07E0, 0x00FC00},
        {0x001F, 0x001F, 0x0000F8},
        {0x1234, 0x1234, 0x1044A0},
    };
    std::vector<uint8_t> bytes;
    for (const Case& c : cases) {
        bytes.push_back(static_cast<uint8_t>(c.word >> 8));
        bytes.push_back(static_cast<uint8_t>(c.word));
    }
    SDL_PixelFormat f16 = format565(), f32 = format8888();
    for (int factor : {2, 4}) {
        std::vector<uint8_t> data(kPictureBytes, 0xAA);
        std::FILE* f = file_of(bytes);
        convert_picture(f, factor == 2 ? &f16 : &f32, factor, data.data());
        std::fclose(f);
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(pixel_at(data, static_cast<int>(i), factor),
                      factor == 2 ? cases[i].at16 : cases[i].at32)
                << "word " << std::hex << cases[i].word << " factor " << factor;
        // The file ends after six words: everything else is the colour of 0xFFFF.
        EXPECT_EQ(pixel_at(data, kPicturePixels - 1, factor), factor == 2 ? 0xFFFFu : 0xF8FCF8u);
        // Exactly 32000 pixels are written, nothing beyond.
        if (factor == 2) {
            EXPECT_EQ(data[2 * kPicturePixels], 0xAA);
        }
    }
}

// The mapping that the driver and the recorder share gives SDL_MapRGB's
// pixel for every colour a picture word widens to, on the displays' formats
// and on others that SDL may hand out; the recorder's two layouts are those
// of the 16- and 32-bit displays.
TEST(Picture, LayoutMapsAsSdlDoes)
{
    SDL_PixelFormat f555 = format565();
    f555.Gloss = 3, f555.Rshift = 10, f555.Rmask = 0x7C00, f555.Gmask = 0x03E0;
    SDL_PixelFormat bgr = format8888();
    bgr.Rshift = 0, bgr.Bshift = 16, bgr.Rmask = 0xFF, bgr.Bmask = 0xFF0000;
    SDL_PixelFormat argb = format8888();
    argb.Aloss = 0, argb.Ashift = 24, argb.Amask = 0xFF000000;
    const SDL_PixelFormat formats[] = {format565(), format8888(), f555, bgr, argb};
    for (const SDL_PixelFormat& format : formats) {
        const pixel_layout layout = layout_of(&format);
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            const auto r = static_cast<Uint8>((word >> 8) & 0xF8), g = static_cast<Uint8>((word >> 3) & 0xFC),
                       b = static_cast<Uint8>((word << 3) & 0xF8);
            ASSERT_EQ(map_rgb(layout, r, g, b), SDL_MapRGB(const_cast<SDL_PixelFormat*>(&format), r, g, b))
                << "word 0x" << std::hex << word << " at " << std::dec << int(format.BitsPerPixel)
                << " bits, red shifted by " << int(format.Rshift);
        }
    }
    const SDL_PixelFormat f16 = format565(), f32 = format8888();
    for (int k = 0; k <= 255; ++k) {
        const auto c = static_cast<uint8_t>(k);
        ASSERT_EQ(map_rgb(kLayout565, c, c, c), map_rgb(layout_of(&f16), c, c, c)) << k;
        ASSERT_EQ(map_rgb(kLayoutXrgb8888, c, 0, c), map_rgb(layout_of(&f32), c, 0, c)) << k;
    }
}

TEST(Picture, EmptyFileGivesAWhiteBackgroundAndLongFileIsCut)
{
    SDL_PixelFormat f32 = format8888();
    std::vector<uint8_t> data(kPictureBytes);

    std::FILE* empty = file_of({});
    EXPECT_TRUE(convert_picture(empty, &f32, 4, data.data()));
    std::fclose(empty);
    for (int i = 0; i < kPicturePixels; ++i)
        ASSERT_EQ(pixel_at(data, i, 4), 0xF8FCF8u) << i;

    // 64000 bytes of black and then more: the rest is not read.
    std::vector<uint8_t> longer(64000 + 10, 0x00);
    std::FILE* f = file_of(longer);
    EXPECT_TRUE(convert_picture(f, &f32, 4, data.data()));
    EXPECT_EQ(std::ftell(f), 64000);
    std::fclose(f);
    EXPECT_EQ(pixel_at(data, kPicturePixels - 1, 4), 0u);
}

// A stream whose reads fail (a directory's: EISDIR) is an error, not a
// picture of the words an empty file would give.
TEST(Picture, ReadErrorIsReported)
{
    SDL_PixelFormat f32 = format8888();
    std::vector<uint8_t> data(kPictureBytes);
    std::FILE* dir = std::fopen(".", "r");
    ASSERT_NE(dir, nullptr);
    errno = 0;
    EXPECT_FALSE(convert_picture(dir, &f32, 4, data.data()));
    EXPECT_EQ(errno, EISDIR);
    std::fclose(dir);
}

TEST(Interlace, PictureOnOddLinesFrameOnEvenLines)
{
    for (int factor : {2, 4}) {
        const size_t line = size_t{kBufferWidth} * factor;
        const size_t pitch = line + 64;  // a surface may pad its lines
        std::vector<uint8_t> screen(pitch * kBufferHeight, 0xEE);
        std::vector<uint8_t> picture(line * kPictureHeight);
        std::vector<uint8_t> frame(line * kBufferHeight);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<uint8_t>(i / line);          // picture line number
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(0x80 | (i / line));  // buffer line number, marked

        copy_picture_lines(screen.data(), pitch, picture.data(), line);
        copy_and_clear_even_lines(screen.data(), pitch, frame.data(), line);

        // The copy empties the even lines behind it and leaves the odd ones,
        // which nothing reads; so does the clear alone.
        const auto expect_even_lines_cleared = [&] {
            for (size_t i = 0; i < frame.size(); ++i)
                ASSERT_EQ(frame[i], (i / line) % 2 ? static_cast<uint8_t>(0x80 | (i / line)) : 0) << i;
        };
        expect_even_lines_cleared();
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(0x80 | (i / line));
        clear_even_lines(frame.data(), line);
        expect_even_lines_cleared();

        for (int y = 0; y < kBufferHeight; ++y) {
            const uint8_t want = y % 2 ? static_cast<uint8_t>(y / 2) : static_cast<uint8_t>(0x80 | y);
            for (size_t x = 0; x < line; ++x)
                ASSERT_EQ(screen[y * pitch + x], want) << "line " << y << " byte " << x;
            for (size_t x = line; x < pitch; ++x)
                ASSERT_EQ(screen[y * pitch + x], 0xEE) << "padding of line " << y;
        }
    }
}

// Frames whose even lines are zero outside a region reach the screen, at
// every scale, as the copy of each whole frame puts them there, and come out
// cleared; the clear alone empties them too. The first frame's copy is told
// nothing of the screen; the second's that the screen is zero outside the
// first's region, which it may then leave as it is. The copies are stored
// past the cache or through it, on a screen at any alignment; the whole
// frames' the plain way. On every path: the copy at scale 1 takes the
// widest vectors the path has.
class InterlaceOnPath : public on_every_path {};

TEST_P(InterlaceOnPath, RegionCopiesAsTheWholeFrame)
{
    struct Frames {
        buffer_region first, second;
    } frames[] = {
        {{10, 20, 4, 9}, {100, 200, 51, 60}},                   // apart
        {{100, 200, 51, 60}, {10, 20, 4, 9}},
        {{60, 250, 3, 190}, {90, 171, 40, 120}},                // the second inside the first
        {{90, 171, 41, 120}, {60, 250, 3, 190}},                // and the other way round
        {{95, 230, 10, 181}, {103, 237, 14, 187}},              // moved a little
        {{0, kBufferWidth, 0, kBufferHeight}, {0, 1, 199, 200}},
        {{0, 1, 199, 200}, {319, 320, 0, 1}},
        {{300, 320, 0, 3}, {5, 5, 7, 7}},                       // nothing drawn
        {{5, 5, 7, 7}, {1, 9, 2, 17}},
    };
    struct Store {
        zoom_store how;
        size_t skew;  // bytes past a 16-byte boundary
    } stores[] = {{zoom_store::streamed, 0}, {zoom_store::streamed, 6}, {zoom_store::cached, 2}};
    for (const Store& st : stores) {
        for (int factor : {2, 4}) {
            for (int n : {1, 2}) {
                for (const Frames& f : frames) {
                    const size_t line = size_t{kBufferWidth} * factor;
                    const size_t pitch = line * n + 32;
                    const size_t screen_bytes = pitch * kBufferHeight * n;
                    std::vector<uint8_t> storage(screen_bytes + 32, 0xEE);
                    const size_t past = reinterpret_cast<uintptr_t>(storage.data()) % 16;
                    uint8_t* const screen = storage.data() + (16 - past) % 16 + st.skew;
                    std::vector<uint8_t> whole_screen(screen_bytes, 0xEE);
                    std::vector<uint8_t> frame(line * kBufferHeight, 0);
                    const auto paint = [&](buffer_region r, int mark) {
                        for (int y = r.y0; y < r.y1; ++y)
                            for (size_t x = size_t(r.x0) * factor; x < size_t(r.x1) * factor; ++x)
                                frame[y * line + x] = static_cast<uint8_t>(0x80 | (x + y + mark));
                    };
                    buffer_region shown = kWholeBuffer;
                    int mark = 0;
                    for (const buffer_region& r : {f.first, f.second}) {
                        paint(r, ++mark);
                        std::vector<uint8_t> whole_frame = frame;
                        copy_and_clear_even_lines(screen, pitch, frame.data(), line, n, r, shown, st.how);
                        copy_and_clear_even_lines(whole_screen.data(), pitch, whole_frame.data(), line, n,
                                                  kWholeBuffer, kWholeBuffer, zoom_store::cached);
                        shown = r;
                        const std::string where =
                            std::to_string(factor * 8) + " bits, scale " + std::to_string(n) + ", frame " +
                            std::to_string(mark) + ", columns " + std::to_string(r.x0) + " to " +
                            std::to_string(r.x1) + ", lines " + std::to_string(r.y0) + " to " +
                            std::to_string(r.y1) + (st.how == zoom_store::streamed ? ", streamed" : ", cached") +
                            ", skew " + std::to_string(st.skew);
                        EXPECT_TRUE(std::equal(whole_screen.begin(), whole_screen.end(), screen)) << where;
                        EXPECT_TRUE(frame == whole_frame) << where;

                        paint(r, mark);
                        clear_even_lines(frame.data(), line, r);
                        EXPECT_TRUE(frame == whole_frame) << where << ", the clear alone";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, InterlaceOnPath, ::testing::ValuesIn(kCpuPaths), path_name);

TEST(Depth, BytesPerPixelDecideWhatRuns)
{
    struct Case {
        int depth, factor;
        bool runs;
    } cases[] = {{8, 1, false}, {15, 2, true}, {16, 2, true}, {24, 3, false}, {32, 4, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_per_pixel(c.depth), c.factor) << c.depth;
        EXPECT_EQ(usable_factor(bytes_per_pixel(c.depth)), c.runs) << c.depth;
    }
    // A 15-bit surface whose lines are too short for 2-byte pixels is refused.
    EXPECT_TRUE(surface_fits(320, 200, 640, 2));
    EXPECT_FALSE(surface_fits(320, 200, 320, 2));
    EXPECT_FALSE(surface_fits(320, 100, 1280, 4));
}
