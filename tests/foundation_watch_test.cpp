// What users may ask through RINGTUBE_FPS and RINGTUBE_SCALE, the scale that
// fits a screen, and the widened copy of a frame.
#include "run_settings.h"
#include "zoom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Runs the request parsers, the screen-fitting scale, the 5-6-5 widening and the frame zoom
// against tables and a byte-by-byte reference. The zoom test builds a source frame from pixel_of,
// lets the zoom write into a larger guarded buffer, then calls pixel_of again for the screen's
// bytes to learn what belongs there. In the widened case that expectation goes through widen_565,
// which has a table test of its own before it.
TEST(WatchRequest, ValuesOfBothVariables)
{
    // The same text goes to both parsers, whose ranges differ: 17 is a frame rate but exceeds the
    // largest scale, and auto is a scale alone. A number beside a false flag is filler and is not
    // compared.
    struct Case {
        const char* text;  // nullptr: not set
        bool fps_ok;
        int fps;
        bool scale_ok;
        int scale;
    } cases[] = {
        {nullptr, true, 0, true, 1},
        {"", true, 0, true, 1},
        {"1", true, 1, true, 1},
        {"8", true, 8, true, 8},
        {"060", true, 60, false, 0},
        {"1000", true, 1000, false, 0},
        {"auto", false, 0, true, kAutoScale},
        {"0", false, 0, false, 0},
        {"9", true, 9, true, 9},
        {"16", true, 16, true, 16},
        {"17", true, 17, false, 0},
        {"1001", false, 0, false, 0},
        {"99999999999999999999", false, 0, false, 0},
        {"-1", false, 0, false, 0},
        {"+2", false, 0, false, 0},
        {" 2", false, 0, false, 0},
        {"2 ", false, 0, false, 0},
        {"2.5", false, 0, false, 0},
        {"1e2", false, 0, false, 0},
        {"0x10", false, 0, false, 0},
        {"AUTO", false, 0, false, 0},
        {"auto2", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
        int fps = -1;
        EXPECT_EQ(parse_frame_rate(c.text, fps), c.fps_ok);
        if (c.fps_ok) {
            EXPECT_EQ(fps, c.fps);
        }
        int scale = -1;
        EXPECT_EQ(parse_scale(c.text, scale), c.scale_ok);
        if (c.scale_ok) {
            EXPECT_EQ(scale, c.scale);
        }
    }
}

// The expected scale is the smaller of the two whole quotients, held between 1 and 16: 1024 / 256
// is 4 but 768 / 257 is 2, so 2.
TEST(WatchRequest, LargestScaleThatFitsTheScreen)
{
    struct Case {
        int screen_w, screen_h, w, h, scale;
    } cases[] = {
        {1024, 768, 320, 200, 3},   // the width decides
        {1024, 768, 256, 257, 2},   // the height decides
        {1920, 1080, 256, 257, 4},
        {959, 768, 320, 200, 2},    // one pixel short of 3
        {960, 600, 320, 200, 3},    // exactly 3
        {300, 200, 320, 200, 1},    // smaller than the picture
        {3840, 2160, 320, 200, 10}, // 4K
        {3840, 2160, 256, 257, 8},
        {7680, 4320, 256, 257, 16}, // 8K
        {7680, 4320, 320, 200, 16}, // no more than 16
        {0, 0, 320, 200, 1},        // size unknown
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitting_scale(c.screen_w, c.screen_h, c.w, c.h), c.scale)
            << c.screen_w << "x" << c.screen_h << " for " << c.w << "x" << c.h;
}

namespace {
// Pixel (x, y) of a w x h frame of 2- or 4-byte pixels.
uint32_t pixel_of(int x, int y, int bytes)
{
    // The product wraps as unsigned, which is defined. The final | 1 keeps a pixel from being 0,
    // the value of the source's padding: (0, 1) in two bytes gives 40503 + 1 = 0x9E38, then
    // 0x9E39.
    const uint32_t v = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u) + 1;
    return bytes == 2 ? (v & 0xFFFF) | 1 : v | 1;
}
}  // namespace

TEST(Zoom, FiveSixFiveWidensByShiftingWithTheLowBitsZero)
{
    // As classic SDL shows a 16-bit surface on a 24-bit display.
    struct Case {
        // 0x0821 holds 1 in each channel: red and blue move up 3 bits to 8, green 2 bits to 4.
        // Full channels thus end at 0xF8 and 0xFC, not 0xFF.
        uint16_t p;
        rgb_shifts to;
        uint32_t want;
    } cases[] = {
        {0xFFFF, {16, 8, 0}, 0x00F8FCF8}, {0xF800, {16, 8, 0}, 0x00F80000},
        {0x07E0, {16, 8, 0}, 0x0000FC00}, {0x001F, {16, 8, 0}, 0x000000F8},
        {0x0821, {16, 8, 0}, 0x00080408}, {0x0000, {16, 8, 0}, 0x00000000},
        {0xF800, {0, 8, 16}, 0x000000F8}, {0x001F, {0, 8, 16}, 0x00F80000},
        {0xFFFF, {24, 16, 8}, 0xF8FCF800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widen_565(c.p, c.to), c.want) << std::hex << c.p << " to shifts " << std::dec << c.to.r
                                                 << "," << c.to.g << "," << c.to.b;
}

TEST(Zoom, EveryPixelBecomesAnNByNSquareAndNothingElseIsWritten)
{
    // 37 pixels of 2 bytes are 74 bytes: four 16-byte vectors and 10 bytes over.
    constexpr int kW = 37, kH = 5;  // odd sizes: no whole vectors
    constexpr uint8_t kUntouched = 0xA5;
    struct Case {
        int bytes, screen_bytes;
        bool widened;  // 5-6-5 onto 32 bits, in kShifts' layout
    } cases[] = {{2, 2, false}, {4, 4, false}, {2, 4, true}};
    constexpr rgb_shifts kShifts{0, 8, 16};
    // Screen lines at every alignment of a 16-byte vector, stored both ways.
    for (const zoom_store how : {zoom_store::cached, zoom_store::streamed})
        for (const Case& c : cases)
            for (int n = 1; n <= kMaxScale; ++n)
                for (size_t skew : {0, 2, 4, 6, 12}) {
                    const int bytes = c.bytes, out = c.screen_bytes;
                    SCOPED_TRACE("bytes " + std::to_string(bytes) + " to " + std::to_string(out) + ", n " +
                                 std::to_string(n) + ", skew " + std::to_string(skew) +
                                 (how == zoom_store::streamed ? ", streamed" : ", cached"));
                    const size_t src_pitch = size_t{kW} * bytes + 6;  // lines wider than the frame
                    std::vector<uint8_t> src(src_pitch * kH, 0);
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            const uint32_t p = pixel_of(x, y, bytes);
                            std::memcpy(&src[y * src_pitch + x * bytes], &p, bytes);
                        }
                    const size_t pitch = size_t{kW} * n * out + 10;
                    // There are skew bytes before the screen and 16 after its last line, so a
                    // store that runs slightly over lands in guard bytes that the loop below
                    // inspects.
                    std::vector<uint8_t> dst(pitch * kH * n + 16 + skew, kUntouched);
                    uint8_t* const screen = dst.data() + skew;
                    if (c.widened)
                        zoom_frame_565(screen, pitch, src.data(), src_pitch, kW, kH, n, kShifts, how);
                    else
                        zoom_frame(screen, pitch, src.data(), src_pitch, kW, kH, bytes, n, how);
                    for (size_t i = 0; i < dst.size(); ++i) {
                        // For i below skew the subtraction wraps to a huge value; the i < skew
                        // test decides first, so such bytes count as guard whatever row and col
                        // hold.
                        const size_t at = i - skew, row = at / pitch, col = at % pitch;
                        if (i < skew || row >= size_t{kH} * n || col >= size_t{kW} * n * out) {
                            ASSERT_EQ(dst[i], kUntouched) << "byte " << col << " of line " << row;
                            continue;
                        }
                        // Dividing by the pixel size and then by n undoes the zoom: with 4-byte
                        // pixels and n = 3, byte 30 is in screen pixel 7, from source column 2.
                        const int x = static_cast<int>(col / out) / n, y = static_cast<int>(row) / n;
                        uint32_t want = pixel_of(x, y, bytes);
                        if (c.widened)
                            want = widen_565(static_cast<uint16_t>(want), kShifts);
                        uint8_t want_byte;
                        // Takes the byte in memory order, matching the memcpy that filled the
                        // source; both rely on the low-order byte being stored first.
                        std::memcpy(&want_byte, reinterpret_cast<uint8_t*>(&want) + col % out, 1);
                        ASSERT_EQ(dst[i], want_byte) << "screen pixel (" << col / out << ", " << row << ")";
                    }
                }
}
