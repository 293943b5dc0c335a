// Tests of picture reading (SDL_image) and PNG writing (libpng) for the converter.
#include "picture_io.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
