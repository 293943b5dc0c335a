// The test support that shows a failing frame: the message and the three
// pictures of two frames that differ, nothing for two that do not; and the
// random cases run by number.
#include "frame_check.h"
#include "frame_image.h"
#include "random_cases.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// The pixel at x, y of a PNG written by write_png, as red, green, blue.
std::vector<uint8_t> png_pixel(const std::string& path, int x, int y)
{
    png_image image{};
    // libpng's simplified reader needs the version set in an otherwise zeroed struct before the
    // file is opened.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // Set between the two read calls: it makes the decoder convert to 3 bytes a pixel, and
    // PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    // The row stride of 0 above means rows without padding, so the offset needs the width alone.
    const size_t at = (size_t(y) * image.width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

TEST(FrameCheck, SameFramesGiveNothing)
{
    const std::vector<uint16_t> a(12, 0x1234);
    EXPECT_EQ(frame_difference("frame_check_same", {a.data(), 4, 3, 2, pixel_format::rgb565}, a.data()), "");
}

struct format_case {
    pixel_format format;
    int bytes_per_pixel;
    const char* name;
    const char* first;  // the first differing pixel, obtained and expected
};

TEST(FrameCheck, DifferentFramesAreNamedAndPictured)
{
    const format_case cases[] = {
        {pixel_format::rgb565, 2, "frame_check_565", "x 1, y 2: 0xf800 instead of 0x07e0"},
        {pixel_format::xrgb8888, 4, "frame_check_8888", "x 1, y 2: 0x00ff0000 instead of 0x0000ff00"},
    };
    for (const format_case& c : cases) {
        // Green everywhere; the obtained frame has red at (1, 2) and (3, 2).
        const uint32_t green = c.bytes_per_pixel == 2 ? 0x07E0 : 0x00FF00;
        // Full 5- or 6-bit channels; the pictures below must show them as 255, so they are scaled
        // to the whole range, not just shifted.
        const uint32_t red = c.bytes_per_pixel == 2 ? 0xF800 : 0xFF0000;
        std::vector<uint8_t> want(12 * c.bytes_per_pixel), got(12 * c.bytes_per_pixel);
        for (int k = 0; k < 12; ++k) {
            // k counts row by row over 4 columns: 9 is 2 * 4 + 1, pixel (1, 2), and 11 is (3, 2).
            const uint32_t w = green, g = (k == 9 || k == 11) ? red : green;
            std::memcpy(&want[k * c.bytes_per_pixel], &w, c.bytes_per_pixel);
            std::memcpy(&got[k * c.bytes_per_pixel], &g, c.bytes_per_pixel);
        }
        const std::string message =
            frame_difference(c.name, {want.data(), 4, 3, c.bytes_per_pixel, c.format}, got.data());
        EXPECT_NE(message.find("2 of 12 pixels differ, the first at " + std::string(c.first)), std::string::npos)
            << message;
        const std::string dir = artifact_dir() + "/" + c.name;
        for (const char* kind : {".expected.png", ".obtained.png", ".difference.png"})
            EXPECT_NE(message.find(dir + kind), std::string::npos) << message;
        EXPECT_EQ(png_pixel(dir + ".expected.png", 1, 2), (std::vector<uint8_t>{0, 255, 0}));
        EXPECT_EQ(png_pixel(dir + ".obtained.png", 1, 2), (std::vector<uint8_t>{255, 0, 0}));
        EXPECT_EQ(png_pixel(dir + ".difference.png", 1, 2), (std::vector<uint8_t>{255, 0, 0}));
        EXPECT_EQ(png_pixel(dir + ".difference.png", 0, 0), (std::vector<uint8_t>{21, 21, 21}));  // green, dimmed
    }
}

TEST(RandomCases, EachCaseHasItsOwnNumbers)
{
    // A fresh generator per call compares first draws: equal arguments repeat, a change in either
    // gives another number.
    EXPECT_EQ(case_generator(7, 3)(), case_generator(7, 3)());
    EXPECT_NE(case_generator(7, 3)(), case_generator(7, 4)());
    EXPECT_NE(case_generator(7, 3)(), case_generator(8, 3)());
}

TEST(RandomCases, OneCaseRunsAlone)
{
    ::unsetenv("RT_CASE");
    // RT_CASE is cleared first because the run itself may have been started with it; unset, the
    // list covers 0 up to the count.
    EXPECT_EQ(chosen_cases(3), (std::vector<int>{0, 1, 2}));
    ::setenv("RT_CASE", "2", 1);
    EXPECT_EQ(chosen_cases(3), (std::vector<int>{2}));
    ::setenv("RT_CASE", "3", 1);
    EXPECT_EQ(chosen_cases(3), (std::vector<int>{}));
    ::unsetenv("RT_CASE");
    // The space after 5 keeps a longer number such as 50 from matching.
    EXPECT_NE(case_name(5).find("RT_CASE=5 "), std::string::npos) << case_name(5);
    // The filter carries this test's own suite and name, so renaming the test means changing the
    // string.
    EXPECT_NE(case_name(5).find("--gtest_filter=RandomCases.OneCaseRunsAlone"), std::string::npos);
}
}  // namespace
