// Tests of our default data files: sizes, a texture that tiles without a seam,
// the same bytes on every run, and preview pictures in test-artifacts/.
#include "default_data.h"
#include "frame_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

int colour_distance(Rgb8 a, Rgb8 b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Sum of the colour differences along the boundary between column (or row)
// i and the next one, the last one's neighbour being the first.
long boundary_difference(const Picture& p, int i, bool columns)
{
    long sum = 0;
    const int length = columns ? p.height : p.width;
    const int count = columns ? p.width : p.height;
    const int j = (i + 1) % count;
    for (int k = 0; k < length; ++k)
        sum += columns ? colour_distance(p.at(i, k), p.at(j, k)) : colour_distance(p.at(k, i), p.at(k, j));
    return sum;
}

// The wrap-around boundary differs no more than the roughest inner one.
bool tiles_seamlessly(const Picture& p, bool columns)
{
    const int count = columns ? p.width : p.height;
    long inner = 0;
    for (int i = 0; i + 1 < count; ++i)
        inner = std::max(inner, boundary_difference(p, i, columns));
    return boundary_difference(p, count - 1, columns) <= inner;
}

Picture gradient(int size, bool across)
{
    Picture p(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            p.at(x, y) = Rgb8{static_cast<uint8_t>(across ? x * 2 : 0), 0, static_cast<uint8_t>(across ? 0 : y * 2)};
    return p;
}

TEST(tools_default_data, SeamlessTilingTable)
{
    struct Case {
        const char* name;
        Picture picture;
        bool seamless_across;
        bool seamless_along;
    };
    const Case cases[] = {
        {"default texture", make_default_texture(), true, true},
        // The check itself must see a seam when there is one.
        {"ramp across", gradient(128, true), false, true},
        {"ramp along", gradient(128, false), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tiles_seamlessly(c.picture, true), c.seamless_across);
        EXPECT_EQ(tiles_seamlessly(c.picture, false), c.seamless_along);
    }
}

TEST(tools_default_data, SizesTable)
{
    struct Case {
        const RawFormat* format;
        std::function<Picture()> make;
        int width, height;
        size_t bytes;
    };
    const Case cases[] = {
        {&kImageFormat, make_default_image, 320, 100, 64000},
        {&kTextureFormat, make_default_texture, 128, 128, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format->file_name);
        const Picture p = c.make();
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(encode_picture(*c.format, p).size(), c.bytes);
    }
}

// Frame checksums of tubewarp are recorded against this texture, and the
// bytes must not depend on the machine: a change here is a change of data.
TEST(tools_default_data, SameBytesEveryTime)
{
    struct Case {
        const RawFormat* format;
        std::function<Picture()> make;
        uint64_t checksum;
    };
    const Case cases[] = {
        {&kImageFormat, make_default_image, 7647550965384848745ull},
        {&kTextureFormat, make_default_texture, 2106060306712677136ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format->file_name);
        const auto first = encode_picture(*c.format, c.make());
        const auto second = encode_picture(*c.format, c.make());
        EXPECT_EQ(first, second);
        EXPECT_EQ(checksum(first.data(), first.size()), c.checksum);
    }
}

// Enough contrast for motion to show: the texture spans dark mortar shadows to lit bevels.
TEST(tools_default_data, TextureHasContrast)
{
    const Picture t = make_default_texture();
    int darkest = 3 * 255, brightest = 0;
    for (Rgb8 c : t.pixels) {
        darkest = std::min(darkest, c.r + c.g + c.b);
        brightest = std::max(brightest, c.r + c.g + c.b);
    }
    EXPECT_GE(brightest - darkest, 300);
}

TEST(tools_default_data, WritesBothFiles)
{
    const fs::path dir = fs::temp_directory_path() / ("rt-default-data-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string error;
    ASSERT_TRUE(write_default_files(dir.string(), error)) << error;
    std::vector<uint8_t> image, texture;
    ASSERT_TRUE(read_file((dir / "image.raw").string(), image, error)) << error;
    ASSERT_TRUE(read_file((dir / "texture.data").string(), texture, error)) << error;
    EXPECT_EQ(image, encode_picture(kImageFormat, make_default_image()));
    EXPECT_EQ(texture, encode_picture(kTextureFormat, make_default_texture()));
    fs::remove_all(dir);
}

// Pictures to look at: the background as ringspin interlaces it (picture on
// the odd lines of 320 x 200), and the texture tiled 2 x 2 to show its seams.
TEST(tools_default_data, WritesPreviews)
{
    const auto words = [](const RawFormat& format, const Picture& p) {
        const Picture shown = decode_picture(format, encode_picture(format, p));
        std::vector<uint16_t> w(shown.pixels.size());
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = pack_rgb565(shown.pixels[i]);
        return w;
    };
    const std::string dir = artifact_dir();
    const std::vector<uint16_t> image = words(kImageFormat, make_default_image());
    const std::vector<uint16_t> texture = words(kTextureFormat, make_default_texture());
    EXPECT_TRUE(write_png(dir + "/default-image.png", image.data(), 320, 100, 640, 2));

    std::vector<uint16_t> screen(320 * 200, 0);
    for (int y = 0; y < 100; ++y)
        std::copy_n(&image[y * 320], 320, &screen[(2 * y + 1) * 320]);
    EXPECT_TRUE(write_png(dir + "/default-image-interlaced.png", screen.data(), 320, 200, 640, 2));

    std::vector<uint16_t> tiled(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            tiled[y * 256 + x] = texture[(y % 128) * 128 + x % 128];
    EXPECT_TRUE(write_png(dir + "/default-texture-tiled.png", tiled.data(), 256, 256, 512, 2));
}

}  // namespace
