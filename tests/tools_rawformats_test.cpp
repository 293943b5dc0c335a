// Tests of the raw-format library: 5-6-5 packing, the byte order of each
// file, and the all-or-nothing file writer.
#include "process.h"
#include "rawformats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// One colour with the 16-bit word it packs to and that word as stored in each file. The two byte
// arrays hold the same pair in opposite order, so a new row must keep them mirrored and in step
// with word, as in 0xF800: F8 00 in image.raw, 00 F8 in texture.data.
struct PackCase {
    const char* name;
    Rgb8 colour;
    uint16_t word;
    uint8_t image_bytes[2];    // image.raw: most significant byte first
    uint8_t texture_bytes[2];  // texture.data: least significant byte first
};

// The pure colours each fill one channel's bits and leave the others clear, so a misplaced shift
// shows up at once. Grey exercises rounding: 128 * 31 / 255 is 15.56, giving 16 for red and blue,
// and 128 * 63 / 255 is 31.6, giving 32 for green; (16 << 11) | (32 << 5) | 16 is 0x8410.
const PackCase kPackCases[] = {
    {"black", {0, 0, 0}, 0x0000, {0x00, 0x00}, {0x00, 0x00}},
    {"red", {255, 0, 0}, 0xF800, {0xF8, 0x00}, {0x00, 0xF8}},
    {"green", {0, 255, 0}, 0x07E0, {0x07, 0xE0}, {0xE0, 0x07}},
    {"blue", {0, 0, 255}, 0x001F, {0x00, 0x1F}, {0x1F, 0x00}},
    {"white", {255, 255, 255}, 0xFFFF, {0xFF, 0xFF}, {0xFF, 0xFF}},
    {"grey", {128, 128, 128}, 0x8410, {0x84, 0x10}, {0x10, 0x84}},
    // Rounded to the nearest level: 18 -> 2.19 -> 2, 52 -> 12.85 -> 13, 86 -> 10.46 -> 10.
    {"mixed", {0x12, 0x34, 0x56}, 0x11AA, {0x11, 0xAA}, {0xAA, 0x11}},
};

TEST(tools_rawformats, PackingAndByteOrderTable)
{
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pack_rgb565(c.colour), c.word);

        // Through a whole file of that colour: every word in the file's byte order.
        const auto image = encode_picture(kImageFormat, Picture(320, 100, c.colour));
        const auto texture = encode_picture(kTextureFormat, Picture(128, 128, c.colour));
        // Two bytes a pixel: 320 * 100 * 2 is 64000 and 128 * 128 * 2 is 32768. These are
        // assertions because the loops below index from size() - 2, which would wrap on an empty
        // vector.
        ASSERT_EQ(image.size(), 64000u);
        ASSERT_EQ(texture.size(), 32768u);
        // The first and the last word of the file: a swap that missed either end would fail here.
        for (size_t at : {size_t{0}, image.size() - 2}) {
            EXPECT_EQ(image[at], c.image_bytes[0]);
            EXPECT_EQ(image[at + 1], c.image_bytes[1]);
        }
        for (size_t at : {size_t{0}, texture.size() - 2}) {
            EXPECT_EQ(texture[at], c.texture_bytes[0]);
            EXPECT_EQ(texture[at + 1], c.texture_bytes[1]);
        }
        // The same rows read backwards: load_word must rebuild the word from the bytes when told
        // their order.
        EXPECT_EQ(load_word(c.image_bytes, ByteOrder::most_significant_first), c.word);
        EXPECT_EQ(load_word(c.texture_bytes, ByteOrder::least_significant_first), c.word);
    }
}

TEST(tools_rawformats, UnpackTable)
{
    struct Case {
        uint16_t word;
        Rgb8 colour;
    };
    // Unpacking rounds as well, so a colour need not return to what was packed. Grey 128 packs to
    // 0x8410, and its levels 16, 32, 16 unpack to 132, 130, 132. In 0x0821 each channel is at
    // level 1: 255 / 31 rounds to 8 and 255 / 63 to 4.
    const Case cases[] = {
        {0x0000, {0, 0, 0}},       {0xF800, {255, 0, 0}},   {0x07E0, {0, 255, 0}},
        {0x001F, {0, 0, 255}},     {0xFFFF, {255, 255, 255}}, {0x8410, {132, 130, 132}},
        {0x0821, {8, 4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const Rgb8 got = unpack_rgb565(c.word);
        EXPECT_EQ(got.r, c.colour.r);
        EXPECT_EQ(got.g, c.colour.g);
        EXPECT_EQ(got.b, c.colour.b);
    }
}

TEST(tools_rawformats, EveryWordSurvivesUnpackAndPack)
{
    // The counter is wider than the word on purpose: a uint16_t would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (uint32_t w = 0; w <= 0xFFFF; ++w)
        ASSERT_EQ(pack_rgb565(unpack_rgb565(static_cast<uint16_t>(w))), w);
}

// Each channel goes to the nearest of its 32 or 64 evenly spaced levels
// (level l stands for l * 255 / 31 or l * 255 / 63), not the one below.
TEST(tools_rawformats, PackingRoundsToTheNearestLevel)
{
    for (int v = 0; v <= 255; ++v) {
        const auto c = static_cast<uint8_t>(v);
        const uint16_t w = pack_rgb565(Rgb8{c, c, c});
        // Red is in the top five bits, green in the middle six, blue in the low five.
        const int red = w >> 11, green = (w >> 5) & 63, blue = w & 31;
        for (int level = 0; level < 64; ++level) {
            // Distances are multiplied through by 255 * 63 to stay in exact integers. For 52 the
            // chosen green level 13 gives |3276 - 3315| = 39, while level 12 gives |3276 - 3060| =
            // 216. Less-or-equal lets a tie go either way.
            ASSERT_LE(std::abs(v * 63 - green * 255), std::abs(v * 63 - level * 255)) << "value " << v;
            // Red and blue have levels 0 to 31 only; the upper half of the loop is for green.
            if (level < 32) {
                ASSERT_LE(std::abs(v * 31 - red * 255), std::abs(v * 31 - level * 255)) << "value " << v;
                ASSERT_LE(std::abs(v * 31 - blue * 255), std::abs(v * 31 - level * 255)) << "value " << v;
            }
        }
    }
}

// What the converter and the page both lay over black and refuse.
TEST(tools_rawformats, OverBlackTable)
{
    // The expected value is channel * alpha / 255 rounded to nearest: alpha 255 keeps the channel
    // and alpha 0 gives black.
    const struct {
        uint8_t channel, alpha, expected;
    } cases[] = {
        {200, 255, 200}, {200, 0, 0}, {255, 128, 128}, {255, 127, 127},
        {1, 128, 1},  // 0.502 rounds up
        {1, 127, 0},  // 0.498 rounds down
        {100, 64, 25},  // 25.098
    };
    for (const auto& c : cases)
        EXPECT_EQ(over_black(c.channel, c.alpha), c.expected) << int(c.channel) << " at alpha " << int(c.alpha);
}

TEST(tools_rawformats, PictureSizeLimitTable)
{
    // The limit is on each side, not on the area: 16384 x 4096 has exactly as many pixels as 8192
    // x 8192 and is still refused. Zero and negative sides are refused too.
    const struct {
        int64_t width, height;
        bool accepted;
    } cases[] = {
        {1, 1, true}, {8192, 8192, true}, {16384, 4096, false}, {8193, 8192, false}, {8192, 8193, false},
        {0, 10, false}, {10, 0, false}, {-1, 10, false}, {INT32_MAX, INT32_MAX, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picture_size_accepted(c.width, c.height), c.accepted) << c.width << " x " << c.height;
    EXPECT_EQ(too_large_message(8193, 8192), "8193 x 8192 pixels, more than the 8192 x 8192 this converter takes");
}

TEST(tools_rawformats, DecodeReadsEachFormatInItsOwnOrder)
{
    struct Case {
        const RawFormat* format;
        uint8_t first, second;
    };
    // Pure red, 0xF800, stored in each file's own order.
    const Case cases[] = {{&kImageFormat, 0xF8, 0x00}, {&kTextureFormat, 0x00, 0xF8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format->file_name);
        // All black except bytes 2 and 3, the second word, which is pixel (1, 0). Read in the
        // wrong order, red would come out as 0x00F8, a mix of green and blue, and a shifted offset
        // would colour pixel (0, 0).
        std::vector<uint8_t> bytes(byte_size(*c.format), 0);
        bytes[2] = c.first;
        bytes[3] = c.second;
        const Picture p = decode_picture(*c.format, bytes);
        ASSERT_EQ(p.width, c.format->width);
        ASSERT_EQ(p.height, c.format->height);
        EXPECT_EQ(p.at(1, 0), (Rgb8{255, 0, 0}));
        EXPECT_EQ(p.at(0, 0), (Rgb8{0, 0, 0}));
    }
}

TEST(tools_rawformats, RepresentablePicturesSurviveEncodeAndDecode)
{
    for (const RawFormat* format : {&kImageFormat, &kTextureFormat}) {
        SCOPED_TRACE(format->file_name);
        Picture p(format->width, format->height);
        // Colours are made by unpacking words, since arbitrary 8-bit ones would be rounded by the
        // encoder and not come back equal. The multiplication scatters neighbouring indices over
        // the 16-bit range: i = 1 gives 0x6EF3.
        for (size_t i = 0; i < p.pixels.size(); ++i)
            p.pixels[i] = unpack_rgb565(static_cast<uint16_t>(i * 2654435761u >> 7));
        EXPECT_TRUE(decode_picture(*format, encode_picture(*format, p)).pixels == p.pixels);
    }
}

TEST(tools_rawformats, WrongSizesAreRefused)
{
    // Each format is offered the other's dimensions, then a buffer one byte short and one a byte
    // too long: sizes must match exactly, with no padding or cutting.
    EXPECT_THROW(encode_picture(kImageFormat, Picture(128, 128)), std::invalid_argument);
    EXPECT_THROW(encode_picture(kTextureFormat, Picture(320, 100)), std::invalid_argument);
    EXPECT_THROW(decode_picture(kImageFormat, std::vector<uint8_t>(63999)), std::invalid_argument);
    EXPECT_THROW(decode_picture(kTextureFormat, std::vector<uint8_t>(32769)), std::invalid_argument);
}

// A fresh directory named name, removed when the tests end.
fs::path fresh_dir(const char* name)
{
    const fs::path dir = fs::path(temp_dir()) / name;
    fs::create_directories(dir);
    return dir;
}

// Counts direct entries only; a subdirectory or a symbolic link, even a dangling one, counts as
// one.
size_t entries(const fs::path& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}

TEST(tools_rawformats, AtomicWriteReplacesTheFileWhole)
{
    const fs::path dir = fresh_dir("replace");
    const std::string path = (dir / "out.raw").string();
    std::string error;
    ASSERT_TRUE(write_file_atomically(path, std::vector<uint8_t>(100, 7), error)) << error;
    // The second content is shorter than the first, so any of the old 100 bytes left at the end
    // would show.
    ASSERT_TRUE(write_file_atomically(path, {1, 2, 3}, error)) << error;
    std::vector<uint8_t> back;
    ASSERT_TRUE(read_file(path, back, error)) << error;
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(entries(dir), 1u);  // no temporary left beside it
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_read, fs::perms::none);
}

// What a replace keeps: the old file's permissions, and a symbolic link,
// written through to the file it points to.
TEST(tools_rawformats, AtomicWriteReplacesTheFileAsItWas)
{
    struct Case {
        const char* name;
        mode_t mode;       // of the file replaced
        bool through_link;  // written through a symbolic link in another directory
    };
    const Case cases[] = {
        {"private file", 0600, false},
        {"group may read", 0640, false},
        {"everyone may read", 0644, false},
        {"executable", 0750, false},
        {"private file through a link", 0600, true},
        {"readable file through a link", 0644, true},
    };
    // With mask 022 a plainly created file gets 0644, so the 0600, 0640 and 0750 rows pass only if
    // the old mode is carried over.
    const mode_t mask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a directory without link.data, because create_symlink throws when the
        // name exists.
        const fs::path dir = fresh_dir("keep");
        fs::create_directory(dir / "real");
        const fs::path file = dir / "real" / "texture.data";
        std::ofstream(file) << "old";
        // chmod is not subject to the umask, so the file has exactly the mode of the row.
        chmod(file.c_str(), c.mode);
        const fs::path written = c.through_link ? dir / "link.data" : file;
        // A relative target is resolved from the directory holding the link, so this reaches
        // dir/real/texture.data.
        if (c.through_link)
            fs::create_symlink("real/texture.data", written);
        std::string error;
        ASSERT_TRUE(write_file_atomically(written.string(), {1, 2, 3}, error)) << error;
        std::vector<uint8_t> back;
        ASSERT_TRUE(read_file(file.string(), back, error)) << error;
        EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3}));
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permissions with the set-id and sticky
        // bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(fs::is_symlink(written), c.through_link);
        EXPECT_EQ(entries(dir / "real"), 1u);  // no temporary left beside it
    }
    // The umask belongs to the whole process and would otherwise carry over into later tests.
    umask(mask);
}

TEST(tools_rawformats, AtomicWriteFailuresTable)
{
    const fs::path dir = fresh_dir("fail");
    std::ofstream(dir / "plain-file") << "x";
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    chmod(locked.c_str(), 0555);
    // Permission bits do not stop root, so the two rows that depend on them run only if this
    // directory really refuses writing.
    const bool locked_really = access(locked.c_str(), W_OK) != 0;  // not for root

    struct Case {
        const char* name;
        std::string path;
        bool applies;
    };
    // A read-only file, and links to nothing and to what cannot be replaced.
    std::ofstream(dir / "read-only") << "x";
    chmod((dir / "read-only").c_str(), 0444);
    fs::create_symlink("missing", dir / "dangling");
    fs::create_symlink("locked", dir / "to-a-directory");
    ASSERT_TRUE(make_special_file((dir / "fifo").string(), special_file::fifo));
    // The read-only target lies in a writable directory, where a rename over it would succeed, so
    // write_file_atomically has to refuse it by itself. The link rows expect the path as passed in
    // the message, not the one the link points to.
    const Case cases[] = {
        {"missing directory", (dir / "nowhere" / "out.raw").string(), true},
        {"parent is a file", (dir / "plain-file" / "out.raw").string(), true},
        {"read-only directory", (locked / "out.raw").string(), locked_really},
        {"target is a directory", locked.string(), true},
        {"target is read-only", (dir / "read-only").string(), locked_really},
        {"link to nothing", (dir / "dangling").string(), true},
        {"link to a directory", (dir / "to-a-directory").string(), true},
        {"target is a named pipe", (dir / "fifo").string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.applies)
            continue;
        std::string error;
        EXPECT_FALSE(write_file_atomically(c.path, {1, 2, 3}, error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    // The six are plain-file, locked, read-only, dangling, to-a-directory and fifo; a leftover
    // temporary or a created "missing" would raise the count.
    EXPECT_EQ(entries(dir), 6u);  // nothing made, nothing replaced
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_EQ(fs::file_size(dir / "read-only"), 1u);
    EXPECT_EQ(entries(locked), 0u);
    chmod(locked.c_str(), 0755);
}

TEST(tools_rawformats, ReadFileNamesAMissingFile)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // Failure comes back as false with a message naming the path, not as an exception.
    EXPECT_FALSE(read_file("/nonexistent/rt-input.raw", bytes, error));
    EXPECT_NE(error.find("/nonexistent/rt-input.raw"), std::string::npos);
}

}  // namespace
