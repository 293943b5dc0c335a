// Tests of our default data files: a texture that tiles without a seam, the
// recorded bytes on every machine, the files as written, and preview
// pictures in test-artifacts/ that show what the files hold.
#include "default_data.h"
#include "frame_image.h"
#include "picture_io.h"
#include "process.h"

#include <gtest/gtest.h>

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

// Frame checksums of tubewarp are recorded against this texture, and the
// bytes must not depend on the machine: a change here is a change of data.
// The recorded bytes were looked at (the previews below): they pin the sizes
// too, checked first for a plainer message, and the texture's contrast.
TEST(tools_default_data, BytesAsRecorded)
{
    struct Case {
        const RawFormat* format;
        std::function<Picture()> make;
        int width, height;
        uint64_t checksum;
    };
    const Case cases[] = {
        {&kImageFormat, make_default_image, 320, 100, 7647550965384848745ull},
        {&kTextureFormat, make_default_texture, 128, 128, 2106060306712677136ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format->file_name);
        const Picture p = c.make();
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        const auto bytes = encode_picture(*c.format, p);
        ASSERT_EQ(bytes.size(), byte_size(*c.format));
        EXPECT_EQ(checksum(bytes.data(), bytes.size()), c.checksum);
    }
}

TEST(tools_default_data, WritesBothFiles)
{
    const fs::path dir = temp_dir();
    ASSERT_FALSE(dir.empty());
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
// the odd lines of 320 x 200, black between them), and the texture tiled
// 2 x 2 to show its seams. Each is read back and held, pixel by pixel,
// against the data file it shows.
TEST(tools_default_data, PreviewsShowTheData)
{
    const Picture image = decode_picture(kImageFormat, encode_picture(kImageFormat, make_default_image()));
    const Picture texture = decode_picture(kTextureFormat, encode_picture(kTextureFormat, make_default_texture()));
    const auto words = [](const Picture& p) {
        std::vector<uint16_t> w(p.pixels.size());
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = pack_rgb565(p.pixels[i]);
        return w;
    };
    const std::vector<uint16_t> image_words = words(image);
    const std::vector<uint16_t> texture_words = words(texture);

    std::vector<uint16_t> screen(size_t(image.width) * 2 * image.height, 0);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(&image_words[size_t(y) * image.width], image.width, &screen[size_t(2 * y + 1) * image.width]);
    std::vector<uint16_t> tiled(size_t(texture.width) * 2 * texture.height * 2);
    for (int y = 0; y < 2 * texture.height; ++y)
        for (int x = 0; x < 2 * texture.width; ++x)
            tiled[size_t(y) * 2 * texture.width + x] = texture_words[(y % texture.height) * texture.width + x % texture.width];

    const Rgb8 black{0, 0, 0};
    const struct {
        const char* name;
        const std::vector<uint16_t>& pixels;
        int width, height;
        std::function<Rgb8(int x, int y)> shows;
    } previews[] = {
        {"default-image.png", image_words, image.width, image.height,
         [&](int x, int y) { return image.at(x, y); }},
        {"default-image-interlaced.png", screen, image.width, 2 * image.height,
         [&](int x, int y) { return y % 2 == 1 ? image.at(x, y / 2) : black; }},
        {"default-texture-tiled.png", tiled, 2 * texture.width, 2 * texture.height,
         [&](int x, int y) { return texture.at(x % texture.width, y % texture.height); }},
    };
    const std::string dir = artifact_dir();
    for (const auto& preview : previews) {
        SCOPED_TRACE(preview.name);
        const std::string path = dir + "/" + preview.name;
        ASSERT_TRUE(write_png(path, preview.pixels.data(), preview.width, preview.height,
                              size_t(preview.width) * 2, 2));
        Picture shown;
        std::string error;
        ASSERT_TRUE(load_picture(path, shown, error)) << error;
        ASSERT_EQ(shown.width, preview.width);
        ASSERT_EQ(shown.height, preview.height);
        int wrong = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                wrong += shown.at(x, y) != preview.shows(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
