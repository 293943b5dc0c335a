// What a fixed-length run reads and counts: RINGTUBE_FRAMES and the two
// switches of the lines after the report, the frames the loop is granted,
// and the CRC-32 of bytes and of pictures held against zlib's.
#include "crc32.h"
#include "frame_limit.h"
#include "report_extras.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

// Tables and seeded random data drive each check, and the tests share no state. Text from a
// variable goes through both parsers, since one string can be a valid frame count and an invalid
// switch. A parsed count is what limit_frames takes, and grant_frame then uses up the budget call
// by call. The checksum tests compute each expected value with zlib, over plain bytes first and
// then over pixels laid out in a scaled, padded surface.
TEST(FixedRun, ValuesOfTheVariables)
{
    // Unset and empty text both give 0 frames, which limit_frames takes as no limit, while a
    // written "0" is refused as a count. The largest count is 1000000000. 4294967297 is 2^32 + 1,
    // so a parser that wrapped at 32 bits would wrongly accept it as 1.
    struct Case {
        const char* text;  // nullptr: not set
        bool frames_ok;
        int frames;
        bool switch_ok;
        bool on;
    } cases[] = {
        {nullptr, true, 0, true, false},
        {"", true, 0, true, false},
        {"0", false, 0, true, false},
        {"1", true, 1, true, true},
        {"2", true, 2, false, false},
        {"20000", true, 20000, false, false},
        {"000000000000020", true, 20, false, false},
        {"1000000000", true, 1000000000, false, false},
        {"1000000001", false, 0, false, false},
        {"4294967297", false, 0, false, false},
        {"99999999999999999999", false, 0, false, false},
        {"-1", false, 0, false, false},
        {"+1", false, 0, false, false},
        {" 1", false, 0, false, false},
        {"1 ", false, 0, false, false},
        {"1e3", false, 0, false, false},
        {"yes", false, 0, false, false},
        {"01", true, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
        // No accepted case expects -1, so a parser that returns true without storing a count
        // fails. The switch below starts at the opposite of its expected value for the same
        // reason.
        int frames = -1;
        EXPECT_EQ(parse_frame_count(c.text, frames), c.frames_ok);
        if (c.frames_ok) {
            EXPECT_EQ(frames, c.frames);
        }
        bool on = !c.on;
        EXPECT_EQ(parse_switch(c.text, on), c.switch_ok);
        if (c.switch_ok) {
            EXPECT_EQ(on, c.on);
        }
    }
}

TEST(FixedRun, TheLoopIsGrantedExactlyTheFramesAsked)
{
    for (int frames : {1, 2, 7}) {
        SCOPED_TRACE(frames);
        frame_budget budget = limit_frames(frames);
        for (int k = 0; k < frames; ++k)
            EXPECT_TRUE(grant_frame(budget)) << "frame " << k + 1;
        EXPECT_FALSE(grant_frame(budget));
        EXPECT_FALSE(grant_frame(budget)) << "once over, for good";
    }
    frame_budget unlimited = limit_frames(0);
    for (int k = 0; k < 1000; ++k)
        ASSERT_TRUE(grant_frame(unlimited)) << "no limit";
}

namespace {
// Calling zlib's crc32 with Z_NULL returns its starting value, which the outer call continues over
// the bytes.
uint32_t zlib_crc(const std::vector<uint8_t>& bytes)
{
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}
}  // namespace

TEST(FrameChecksum, BytesAsZlibHasThem)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32_bytes(check, sizeof check), 0xCBF43926u) << "the CRC-32 check value";
    EXPECT_EQ(crc32_bytes(check, 0), 0u);
    std::mt19937 random(38);
    for (size_t size : {1, 2, 3, 255, 256, 4096, 128001}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        EXPECT_EQ(crc32_bytes(bytes.data(), size), zlib_crc(bytes));
        // Continued in two parts, as zlib continues it.
        EXPECT_EQ(crc32_bytes(bytes.data() + size / 3, size - size / 3, crc32_bytes(bytes.data(), size / 3)),
                  zlib_crc(bytes));
    }
}

// A picture's checksum is zlib's CRC of its pixels packed row after row,
// each least significant byte first; a picture scaled n times in a surface
// with padded lines gives the checksum of the picture itself.
TEST(FrameChecksum, PicturesAtTheirOwnSize)
{
    constexpr int w = 13, h = 5;
    std::mt19937 random(7);
    for (int bytes : {2, 4})
        for (int n : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes a pixel, scale " + std::to_string(n));
            std::vector<uint32_t> pixel(w * h);
            for (uint32_t& p : pixel)
                p = bytes == 2 ? random() & 0xFFFF : random();
            std::vector<uint8_t> packed;
            for (uint32_t p : pixel)
                for (int k = 0; k < bytes; ++k)
                    packed.push_back(static_cast<uint8_t>(p >> (8 * k)));
            const size_t pitch = size_t(w) * n * bytes + 24;  // padded lines
            // The 8 bytes in front and the padding hold 0xA5, so reading them as pixels would
            // change the checksum.
            std::vector<uint8_t> surface(pitch * h * n + 8, 0xA5);
            uint8_t* first = surface.data() + 8;
            for (int y = 0; y < h * n; ++y)
                for (int x = 0; x < w * n; ++x) {
                    // Integer division repeats each pixel n times both ways: at scale 3, x = 7 and
                    // y = 4 take column 2 of row 1, which is pixel[15].
                    const uint32_t p = pixel[(y / n) * w + x / n];
                    uint8_t* at = first + size_t(y) * pitch + size_t(x) * bytes;
                    if (bytes == 2) {
                        const auto p16 = static_cast<uint16_t>(p);
                        std::memcpy(at, &p16, 2);
                    } else {
                        std::memcpy(at, &p, 4);
                    }
                }
            // The stride is n surface lines, so each step lands on the next picture row and skips
            // its repeats: 3 * 180 = 540 bytes for 4-byte pixels at scale 3.
            EXPECT_EQ(crc32_pixels(first, pitch * n, w, h, bytes, n), zlib_crc(packed));
        }
}
