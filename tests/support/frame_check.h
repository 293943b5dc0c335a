// Test support: a failing frame comparison that a person can look at. When
// two frames differ, the expected one, the obtained one and a picture of
// where they differ are written as PNG files and named in the failure; the
// difference picture shows the expected frame dimmed to grey and every
// differing pixel in full red.
#pragma once

#include <gtest/gtest.h>

#include <string>

enum class pixel_format {
    rgb565,    // 16 bits: red in 11-15, green in 5-10, blue in 0-4
    xrgb8888,  // 32 bits: red in 16-23, green in 8-15, blue in 0-7
};

// width x height pixels of bytes_per_pixel bytes each (2 for rgb565, 4 for
// xrgb8888), the rows back to back, in the machine's byte order.
struct frame_pixels {
    const void* bytes;
    int width;
    int height;
    int bytes_per_pixel;
    pixel_format format;
};

// Empty when obtained holds the same bytes as expected (obtained has
// expected's size and layout). Otherwise writes NAME.expected.png,
// NAME.obtained.png and NAME.difference.png into artifact_dir() and returns
// what differs (how many pixels, the first one) and where the pictures are.
std::string frame_difference(const std::string& name, const frame_pixels& expected, const void* obtained);

// A frame that has no expected picture to go with it (a checksum failed):
// writes NAME.obtained.png and returns its path, or "" if it could not.
std::string write_obtained(const std::string& name, const frame_pixels& obtained);

// EXPECT_TRUE(same_frame(...)) << "frame " << n: the failure names the
// pictures.
inline ::testing::AssertionResult same_frame(const std::string& name, const frame_pixels& expected,
                                             const void* obtained)
{
    const std::string difference = frame_difference(name, expected, obtained);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}
