// End-to-end tests of ringtube-convert: the program is run as a user would,
// with real files in a scratch directory.
#include "default_data.h"
#include "picture_io.h"
#include "process.h"
#include "rawformats.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory named name, removed when the tests end.
fs::path scratch(const std::string& name)
{
    const fs::path dir = fs::path(temp_dir()) / name;
    fs::create_directories(dir);
    return dir;
}

// Runs the converter; its output is captured away from the directories under test.
run_result convert(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {RT_CONVERT};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

std::set<std::string> listing(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).string());
    return names;
}

// A picture whose colours all survive 5-6-5 exactly.
Picture representable(int width, int height, uint32_t seed)
{
    Picture p(width, height);
    uint32_t state = seed;
    for (Rgb8& c : p.pixels) {
        state = state * 1664525u + 1013904223u;
        c = unpack_rgb565(static_cast<uint16_t>(state >> 16));
    }
    return p;
}

bool save_bmp(const std::string& path, const Picture& p)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, p.width, p.height, 32, 0x00FF0000, 0x0000FF00,
                                          0x000000FF, 0);
    if (s == nullptr)
        return false;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Rgb8 c = p.at(x, y);
            const Uint32 v = SDL_MapRGB(s->format, c.r, c.g, c.b);
            std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, &v, sizeof v);
        }
    const bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

TEST(tools_convert, RoundTripTable)
{
    struct Case {
        const char* name;
        const RawFormat* format;
        const char* to;
        const char* from;
        bool bmp;        // input as BMP instead of PNG
        int block_x;     // each wanted pixel is a block_x x block_y block of the input
        int block_y;
        int pad_x;       // a frame of other colours around it, which --crop must cut off
        int pad_y;
        bool crop;
    };
    const Case cases[] = {
        {"image, PNG of the same size", &kImageFormat, "to-image", "from-image", false, 1, 1, 0, 0, false},
        {"texture, PNG of the same size", &kTextureFormat, "to-texture", "from-texture", false, 1, 1, 0, 0, false},
        {"image, BMP input", &kImageFormat, "to-image", "from-image", true, 1, 1, 0, 0, false},
        {"texture, BMP input", &kTextureFormat, "to-texture", "from-texture", true, 1, 1, 0, 0, false},
        {"image from twice the size", &kImageFormat, "to-image", "from-image", false, 2, 2, 0, 0, false},
        {"texture from three times the size", &kTextureFormat, "to-texture", "from-texture", false, 3, 3, 0, 0, false},
        {"image cut to 16:10 from a wider picture", &kImageFormat, "to-image", "from-image", false, 1, 2, 40, 0, true},
        {"texture cut square from a landscape", &kTextureFormat, "to-texture", "from-texture", false, 1, 1, 64, 0, true},
        {"texture cut square from a portrait", &kTextureFormat, "to-texture", "from-texture", false, 2, 2, 0, 30, true},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = scratch("round-trip");
        const RawFormat& f = *c.format;
        const Picture wanted = representable(f.width, f.height, seed++);
        Picture input(f.width * c.block_x + 2 * c.pad_x, f.height * c.block_y + 2 * c.pad_y, Rgb8{0, 255, 0});
        for (int y = 0; y < f.height * c.block_y; ++y)
            for (int x = 0; x < f.width * c.block_x; ++x)
                input.at(c.pad_x + x, c.pad_y + y) = wanted.at(x / c.block_x, y / c.block_y);

        const std::string in = (dir / (c.bmp ? "in.bmp" : "in.png")).string();
        std::string error;
        ASSERT_TRUE(c.bmp ? save_bmp(in, input) : save_png(in, input, error)) << error;
        const std::string raw = (dir / f.file_name).string();
        std::vector<std::string> args{c.to, in, raw};
        if (c.crop)
            args.push_back("--crop");
        const run_result to = convert(args);
        ASSERT_EQ(to.status, 0) << to.err;
        EXPECT_EQ(to.err, "");
        const std::string size = std::to_string(f.width) + " x " + std::to_string(f.height);
        EXPECT_EQ(to.out.rfind("Wrote " + raw + ": a " + size + " ", 0), 0u) << to.out;

        // The words in the file's own byte order.
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(read_file(raw, bytes, error)) << error;
        ASSERT_EQ(bytes.size(), byte_size(f));
        const bool big_endian = &f == &kImageFormat;
        for (size_t i = 0; i < word_count(f); ++i) {
            const uint16_t w = pack_rgb565(wanted.pixels[i]);
            const uint8_t first = static_cast<uint8_t>(big_endian ? w >> 8 : w & 0xFF);
            const uint8_t second = static_cast<uint8_t>(big_endian ? w & 0xFF : w >> 8);
            ASSERT_EQ(bytes[2 * i], first) << "word " << i;
            ASSERT_EQ(bytes[2 * i + 1], second) << "word " << i;
        }

        const std::string png = (dir / "back.png").string();
        const run_result from = convert({c.from, raw, png});
        ASSERT_EQ(from.status, 0) << from.err;
        EXPECT_EQ(from.out, "Wrote " + png + ": the " + size + " picture in " + raw + "\n");
        Picture back;
        ASSERT_TRUE(load_picture(png, back, error)) << error;
        ASSERT_EQ(back.width, f.width);
        ASSERT_EQ(back.height, f.height);
        EXPECT_TRUE(back.pixels == wanted.pixels);
        EXPECT_EQ(listing(dir), (std::set<std::string>{fs::path(in).filename().string(), f.file_name, "back.png"}));
    }
}

// ringspin shows image.raw's lines on every second screen line: --as-shown
// gives the picture in those proportions, each line twice.
TEST(tools_convert, FromImageAsShown)
{
    const fs::path dir = scratch("as-shown");
    const Picture wanted = representable(kImageFormat.width, kImageFormat.height, 99);
    const std::string raw = (dir / "image.raw").string();
    std::string error;
    ASSERT_TRUE(write_file_atomically(raw, encode_picture(kImageFormat, wanted), error)) << error;

    const std::string png = (dir / "shown.png").string();
    const run_result r = convert({"from-image", raw, png, "--as-shown"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Wrote " + png + ": the 320 x 200 picture in " + raw + ", each line twice, as ringspin shows it\n");
    Picture shown;
    ASSERT_TRUE(load_picture(png, shown, error)) << error;
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 200);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            ASSERT_EQ(shown.at(x, y), wanted.at(x, y / 2)) << x << ", " << y;
}

TEST(tools_convert, ErrorTable)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "S" is replaced by the scratch directory
        int status;
        std::string named;               // must appear in the message, after replacing "S"
    };
    const std::vector<Case> cases = {
        {"missing input", {"to-image", "S/missing.png", "S/out/x.raw"}, 1, "S/missing.png"},
        {"input is not a picture", {"to-texture", "S/notes.txt", "S/out/x.data"}, 1, "S/notes.txt"},
        {"input is a directory", {"to-image", "S/out", "S/out/x.raw"}, 1, "S/out"},
        {"input is a FIFO", {"to-texture", "S/fifo", "S/out/x.data"}, 1, "S/fifo': not a regular file"},
        {"input is a device", {"to-image", "/dev/zero", "S/out/x.raw"}, 1, "'/dev/zero': not a regular file"},
        {"raw image too short", {"from-image", "S/short.raw", "S/out/x.png"}, 1, "S/short.raw"},
        {"texture given as image", {"from-image", "S/t.data", "S/out/x.png"}, 1, "S/t.data"},
        {"image given as texture", {"from-texture", "S/i.raw", "S/out/x.png"}, 1, "S/i.raw"},
        {"missing raw input", {"from-texture", "S/none.data", "S/out/x.png"}, 1, "S/none.data"},
        {"output directory missing", {"to-image", "S/in.png", "S/out/missing/x.raw"}, 1, "S/out/missing/x.raw"},
        {"output directory read-only", {"to-image", "S/in.png", "S/locked/x.raw"}, 1, "S/locked/x.raw"},
        {"output under a plain file", {"from-texture", "S/t.data", "S/file/x.png"}, 1, "S/file/x.png"},
        {"output is a directory", {"from-image", "S/i.raw", "S/out"}, 1, "S/out"},
        {"defaults into a missing directory", {"defaults", "S/out/missing"}, 1, "S/out/missing"},
        {"no command", {}, 2, "--help"},
        {"unknown command", {"to-jpeg", "S/in.png", "S/out/x.jpg"}, 2, "to-jpeg"},
        {"too few operands", {"to-image", "S/in.png"}, 2, "--help"},
        {"too many operands", {"from-image", "S/i.raw", "S/out/a.png", "S/out/b.png"}, 2, "--help"},
        {"--crop where it means nothing", {"from-image", "S/i.raw", "S/out/x.png", "--crop"}, 2, "--crop"},
        {"--as-shown with a texture", {"from-texture", "S/t.data", "S/out/x.png", "--as-shown"}, 2, "--as-shown"},
        {"--as-shown with to-image", {"to-image", "S/in.png", "S/out/x.raw", "--as-shown"}, 2, "--as-shown"},
        {"unknown option", {"to-image", "--bogus", "S/in.png", "S/out/x.raw"}, 2, "--bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path s = scratch("errors");
        std::string error;
        ASSERT_TRUE(save_png((s / "in.png").string(), Picture(10, 10, Rgb8{9, 9, 9}), error)) << error;
        std::ofstream(s / "notes.txt") << "a shopping list, not a picture\n";
        std::ofstream(s / "short.raw") << std::string(100, 'x');
        std::ofstream(s / "t.data") << std::string(byte_size(kTextureFormat), '\0');
        std::ofstream(s / "i.raw") << std::string(byte_size(kImageFormat), '\0');
        std::ofstream(s / "file") << "x";
        ASSERT_TRUE(make_special_file((s / "fifo").string(), special_file::fifo));
        fs::create_directory(s / "out");
        fs::create_directory(s / "locked");
        chmod((s / "locked").c_str(), 0555);
        if (c.named == "S/locked/x.raw" && access((s / "locked").c_str(), W_OK) == 0) {
            chmod((s / "locked").c_str(), 0755);
            continue;  // the super-user writes anywhere; the other output rows still run
        }
        const std::set<std::string> before = listing(s);

        const auto here = [&](std::string text) {
            if (text.rfind("S/", 0) == 0)
                text = s.string() + text.substr(1);
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(here(a));
        const run_result r = convert(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(here(c.named)), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(s), before);  // no output, no temporary file
        chmod((s / "locked").c_str(), 0755);
    }
}

// Runs a shell command line in which C stands for the converter and "S/" for
// the directory dir; the line may send standard output elsewhere itself. Both
// are replaced in one pass over the line as written, so that a C or an "S/"
// in the directory's own (random) name stays as it is.
run_result shell(const std::string& line, const fs::path& dir = {})
{
    std::string command;
    for (size_t at = 0; at < line.size(); ++at) {
        if (line[at] == 'C')
            command += "'" RT_CONVERT "'";
        else if (!dir.empty() && line.compare(at, 2, "S/") == 0)
            command += dir.string();  // the '/' follows on the next turn
        else
            command += line[at];
    }
    return run({"/bin/sh", "-c", command});
}

uint32_t crc32_of(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string png_chunk(const std::string& type, const std::string& data)
{
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32_of(type + data));
}

// A valid PNG header declaring width x height RGB pixels, with no pixel data
// (an empty deflate stream): a decoder allocates for the size it declares.
std::string png_declaring(uint32_t width, uint32_t height)
{
    const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\0\0\0", 5);
    const std::string empty_zlib("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", empty_zlib)
         + png_chunk("IEND", "");
}

// An 8 x 8 two-colour XPM, whole: its decoder crashed on some truncations.
const std::string kXpm =
    "/* XPM */\nstatic char * x[] = {\n\"8 8 2 1\",\n\"a c #FF0000\",\n\"b c #0000FF\",\n"
    "\"abababab\",\n\"babababa\",\n\"abababab\",\n\"babababa\",\n\"abababab\",\n\"babababa\",\n"
    "\"abababab\",\n\"babababa\"};\n";

// Inputs that used to take the converter down (a crash in a decoder, memory
// without bound, an abort on a failed allocation): each now ends with a
// message naming the input and status 1, and writes nothing.
TEST(tools_convert, HostileInputsEndWithAMessage)
{
    const fs::path s = scratch("hostile");
    for (const size_t cut : {40, 60, 80, 100, 120, 160})
        std::ofstream(s / ("cut" + std::to_string(cut) + ".xpm")) << kXpm.substr(0, cut);
    std::ofstream(s / "huge.png", std::ios::binary) << png_declaring(16383, 65535);
    std::ofstream(s / "wide.png", std::ios::binary) << png_declaring(1u << 31, 1);
    std::string error;
    // 108 MB decoded: more than a 150 MB address space leaves room for twice.
    ASSERT_TRUE(save_png((s / "big.png").string(), Picture(6000, 6000, Rgb8{40, 80, 120}), error)) << error;
    struct Case {
        std::string line;   // C is the converter, S the scratch directory
        std::string named;  // in the message
    };
    std::vector<Case> cases;
    for (const size_t cut : {40, 60, 80, 100, 120, 160}) {
        const std::string name = "cut" + std::to_string(cut) + ".xpm";
        cases.push_back({"C to-texture S/" + name + " S/out.data", "S/" + name});
    }
    cases.push_back({"C to-image S/huge.png S/out.raw", "16383 x 65535 pixels, more than"});
    cases.push_back({"C to-image S/wide.png S/out.raw", "2147483648 x 1 pixels, more than"});
    cases.push_back({"C from-image /dev/zero S/out.png", "'/dev/zero' holds more than 64000 bytes"});
    cases.push_back({"ulimit -v 150000; exec C to-texture --crop S/big.png S/out.data", "ringtube-convert: "});
    for (const Case& c : cases) {
        // Past each replacement: the directory's own name may end in "S".
        auto here = [&](std::string text) {
            for (size_t at = 0; (at = text.find("S/", at)) != std::string::npos; at += s.string().size())
                text.replace(at, 1, s.string());
            return text;
        };
        SCOPED_TRACE(c.line);
        const run_result r = shell(c.line, s);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(here(c.named)), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(s / "out.data") || fs::exists(s / "out.raw") || fs::exists(s / "out.png"));
    }
}

// The limit at its edge, 8192 pixels each way, in the check, the message, the
// help and the manual alike.
TEST(tools_convert, SizeLimitAtItsEdge)
{
    const fs::path s = scratch("edge");
    std::string error;
    ASSERT_TRUE(save_png((s / "8192x8192.png").string(), Picture(8192, 8192, Rgb8{0, 0, 255}), error)) << error;
    for (const auto& [w, h] : {std::pair{8192u, 8193u}, {8193u, 1u}, {1u, 8193u}})
        std::ofstream(s / (std::to_string(w) + "x" + std::to_string(h) + ".png"), std::ios::binary)
            << png_declaring(w, h);
    struct Case {
        const char* picture;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"8192x8192", 0, ""},
        {"8192x8193", 1, "8192 x 8193 pixels, more than the 8192 x 8192 this converter takes\n"},
        {"8193x1", 1, "8193 x 1 pixels, more than the 8192 x 8192 this converter takes\n"},
        {"1x8193", 1, "1 x 8193 pixels, more than the 8192 x 8192 this converter takes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string in = (s / (std::string(c.picture) + ".png")).string();
        const std::string out = (s / "out.data").string();
        const run_result r = convert({"to-texture", in, out});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err.empty() ? "" : "ringtube-convert: cannot read picture '" + in + "': " + c.err);
        EXPECT_EQ(fs::exists(out), c.status == 0);
        if (c.status == 0) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(read_file(out, bytes, error)) << error;
            EXPECT_EQ(bytes, encode_picture(kTextureFormat, Picture(128, 128, Rgb8{0, 0, 255})));  // all of it read
        }
        fs::remove(out);
    }
    const run_result help = convert({"--help"});
    EXPECT_NE(help.out.find("Pictures wider or higher than 8192 pixels are refused."), std::string::npos) << help.out;
    EXPECT_NE(slurp(fs::path(RT_DOCS_DIR) / "ringtube-convert.1").find("wider or higher than 8192\\~pixels"),
              std::string::npos);
}

// Output and input naming one file, through the same name or a link: refused,
// and the input is left as it was.
TEST(tools_convert, OutputThatIsTheInputIsRefused)
{
    const fs::path s = scratch("same");
    std::string error;
    ASSERT_TRUE(save_png((s / "in.png").string(), Picture(10, 10, Rgb8{9, 9, 9}), error)) << error;
    std::ofstream(s / "t.data") << std::string(byte_size(kTextureFormat), '\x5a');
    fs::create_symlink("t.data", s / "symlink.data");
    fs::create_hard_link(s / "t.data", s / "hardlink.data");
    const std::vector<std::vector<std::string>> cases = {
        {"from-texture", "t.data", "t.data"},
        {"from-texture", "t.data", "symlink.data"},
        {"from-texture", "symlink.data", "hardlink.data"},
        {"to-image", "in.png", "in.png"},
    };
    const std::string texture = slurp(s / "t.data");
    const std::string picture = slurp(s / "in.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0] + " " + c[1] + " " + c[2]);
        const run_result r = convert({c[0], (s / c[1]).string(), (s / c[2]).string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("are the same file"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(s / "t.data"), texture);
        EXPECT_EQ(slurp(s / "in.png"), picture);
    }
}

// Someone else's read-only file in a directory the user may write: renaming
// over it would work, writing it would not, so it is refused and left alone.
// The super-user may write any file, so under root the converter runs as
// nobody; and root's replace of nobody's file keeps it nobody's.
TEST(tools_convert, ReplaceRespectsTheFileItReplaces)
{
    const fs::path s = scratch("others");
    chmod(s.parent_path().c_str(), 0755);
    chmod(s.c_str(), 0777);
    std::string error;
    ASSERT_TRUE(save_png((s / "in.png").string(), Picture(10, 10, Rgb8{9, 9, 9}), error)) << error;
    chmod((s / "in.png").c_str(), 0644);
    const fs::path raw = s / "image.raw";
    std::ofstream(raw) << "the old contents";
    chmod(raw.c_str(), 0444);

    const bool root = geteuid() == 0;
    std::vector<std::string> argv = {RT_CONVERT, "to-image", (s / "in.png").string(), raw.string()};
    if (root)
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    const run_result r = run(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ringtube-convert: cannot write '" + raw.string() + "': Permission denied\n");
    EXPECT_EQ(slurp(raw), "the old contents");
    EXPECT_EQ(listing(s), (std::set<std::string>{"in.png", "image.raw"}));
    if (!root)
        return;

    ASSERT_EQ(chown(raw.c_str(), 65534, 65534), 0);
    chmod(raw.c_str(), 0600);
    const run_result replaced = convert({"to-image", (s / "in.png").string(), raw.string()});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    struct stat st {};
    ASSERT_EQ(stat(raw.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(fs::file_size(raw), byte_size(kImageFormat));
}

// text with each "S/" standing for the directory dir.
std::string in_dir(std::string text, const fs::path& dir)
{
    for (size_t at = 0; (at = text.find("S/", at)) != std::string::npos; at += dir.string().size())
        text.replace(at, 1, dir.string());
    return text;
}

// What a run says on standard output must get there: with it on a full disk
// or closed, the help and the line that says what was written are failures,
// though the file itself is written.
TEST(tools_convert, OutputThatCannotBeWrittenIsAnError)
{
    const fs::path s = scratch("no-output");
    std::string error;
    ASSERT_TRUE(save_png((s / "in.png").string(), Picture(10, 10, Rgb8{9, 9, 9}), error)) << error;
    std::ofstream(s / "t.data") << std::string(byte_size(kTextureFormat), '\0');
    std::ofstream(s / "i.raw") << std::string(byte_size(kImageFormat), '\0');
    fs::create_directory(s / "dir");
    struct Case {
        std::string args;     // "S/" is the scratch directory
        std::string lost;     // the message, before the system's reason
        std::string written;  // the file written all the same
    };
    const Case cases[] = {
        {"--help", "cannot write the help text to standard output", ""},
        {"to-image S/in.png S/out.raw", "wrote S/out.raw, but cannot say so on standard output", "S/out.raw"},
        {"to-texture --crop S/in.png S/out.data", "wrote S/out.data, but cannot say so on standard output", "S/out.data"},
        {"from-image S/i.raw S/out.png", "wrote S/out.png, but cannot say so on standard output", "S/out.png"},
        {"from-texture S/t.data S/out.png", "wrote S/out.png, but cannot say so on standard output", "S/out.png"},
        {"defaults S/dir", "wrote the default image.raw and texture.data into S/dir, but cannot say so on standard output",
         "S/dir/texture.data"},
    };
    for (const Case& c : cases) {
        // With standard input closed too, the converter's own pipes take the
        // lowest numbers; its decoder's standard output and error must not.
        for (const auto& [where, why] : {std::pair{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"},
                                         {"<&- >&-", "Bad file descriptor"}}) {
            SCOPED_TRACE(c.args + " " + where);
            if (!c.written.empty())
                fs::remove(in_dir(c.written, s));
            const run_result r = shell("C " + c.args + " " + where, s);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "ringtube-convert: " + in_dir(c.lost, s) + ": " + why + "\n");
            if (!c.written.empty()) {
                EXPECT_TRUE(fs::exists(in_dir(c.written, s)));
            }
        }
    }
}

std::string from_hex(const std::string& hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

// A 4 x 4 palette PNG cut inside its tRNS chunk, after the first byte of
// its data: libpng warns of a CRC error, again and again.
std::string palette_png_cut_in_trns()
{
    const std::string ihdr = be32(4) + be32(4) + std::string("\x08\x03\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr)
         + png_chunk("PLTE", std::string("\xff\0\0\0\0\xff", 6)) + png_chunk("tRNS", "\x80\xff").substr(0, 9);
}

// The converter's decoder, a child of its own: the process whose parent is
// pid (0 when none shows within ten seconds).
int decoder_of(int pid)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string stat = slurp(e.path() / "stat");
            const size_t name_end = stat.rfind(')');  // the name may hold blanks and brackets
            int parent = 0;
            if (name_end != std::string::npos && std::sscanf(stat.c_str() + name_end + 1, " %*c %d", &parent) == 1
                && parent == pid)
                return std::stoi(name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

// Whether a process ended (gone, or a zombie that nobody reaps) within five seconds.
bool ends_soon(int pid)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
        const size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos || stat.compare(name_end + 1, 2, " Z") == 0)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

const std::string kGifCutAfterExtension = from_hex("47494638396104000400f00000000000ffffff21ff");

// Ending the converter alone, as a desktop, a job runner or a service
// manager does, ends its decoder too, even one that a damaged file keeps at
// work for ever.
TEST(tools_convert, DecoderEndsWithTheConverter)
{
    const fs::path s = scratch("ended");
    std::ofstream(s / "in.gif", std::ios::binary) << kGifCutAfterExtension;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        child converter({RT_CONVERT, "to-image", (s / "in.gif").string(), (s / "out.raw").string()}, {}, "");
        const int decoder = decoder_of(converter.pid());
        ASSERT_GT(decoder, 0);
        converter.signal(sig);
        EXPECT_EQ(converter.wait(std::chrono::seconds(10)).status, 128 + sig);
        const bool ended = ends_soon(decoder);
        EXPECT_TRUE(ended) << "the decoder, process " << decoder << ", runs on without its converter";
        if (!ended)
            kill(decoder, SIGKILL);
    }
}

// A decoder that stops using the processor (stopped here by a signal; one
// that waits for what never comes does the same) is ended on the clock,
// after twice its time limit.
TEST(tools_convert, DecoderIsStoppedOnTheClock)
{
    const fs::path s = scratch("clock");
    std::ofstream(s / "in.gif", std::ios::binary) << kGifCutAfterExtension;
    child converter({RT_CONVERT, "to-image", (s / "in.gif").string(), (s / "out.raw").string(), "--time-limit", "1"},
                    {}, "");
    const int decoder = decoder_of(converter.pid());
    ASSERT_GT(decoder, 0);
    kill(decoder, SIGSTOP);
    const run_result r = converter.wait(std::chrono::seconds(20));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ringtube-convert: cannot read picture '" + (s / "in.gif").string()
                         + "': the decoder was stopped after 2 seconds on the clock: the file is damaged, or give it "
                           "more time with --time-limit\n");
    EXPECT_FALSE(fs::exists(s / "out.raw"));
    if (r.timed_out)
        kill(decoder, SIGKILL);
}

// Started by a program that ignores SIGCHLD (which children inherit), the
// converter still learns how its decoder ended: a decoder ended by a signal
// (here sent by the test, so that no clock decides) is told only by its
// status, which an ignored SIGCHLD would have the system throw away.
TEST(tools_convert, DecoderEndIsToldWithChildSignalsIgnored)
{
    const fs::path s = scratch("sigchld");
    std::ofstream(s / "in.gif", std::ios::binary) << kGifCutAfterExtension;
    // bash, for dash's trap leaves SIGCHLD as it is; exec keeps the process,
    // so the decoder is its child.
    child converter({"/bin/bash", "-c", "trap '' CHLD; exec '" RT_CONVERT "' to-image '" + (s / "in.gif").string()
                                            + "' '" + (s / "out.raw").string() + "'"},
                    {}, "");
    const int decoder = decoder_of(converter.pid());
    ASSERT_GT(decoder, 0);
    kill(decoder, SIGSEGV);
    const run_result r = converter.wait(std::chrono::seconds(20));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("': the decoder crashed on it (Segmentation fault)"), std::string::npos) << r.err;
}

// --time-limit: its two forms, its bounds, and the same figures in the
// help and the manual.
TEST(tools_convert, TimeLimitOptionTable)
{
    const fs::path s = scratch("time-limit");
    std::string error;
    ASSERT_TRUE(save_png((s / "in.png").string(), Picture(10, 10, Rgb8{9, 9, 9}), error)) << error;
    std::ofstream(s / "i.raw") << std::string(byte_size(kImageFormat), '\0');
    const std::string not_seconds = "ringtube-convert: --time-limit takes a whole number of seconds from 1 to 86400, not ";
    const std::string try_help = "\nTry 'ringtube-convert --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;  // "S/" is the scratch directory
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"to-texture", "S/in.png", "S/out.data", "--time-limit", "5"}, 0, ""},
        {{"to-image", "S/in.png", "S/out.raw", "--time-limit=86400"}, 0, ""},
        {{"--time-limit", "1", "to-image", "--crop", "S/in.png", "S/out.raw"}, 0, ""},
        {{"to-image", "S/in.png", "S/out.raw", "--time-limit", "0"}, 2, not_seconds + "'0'" + try_help},
        {{"to-image", "S/in.png", "S/out.raw", "--time-limit", "86401"}, 2, not_seconds + "'86401'" + try_help},
        {{"to-image", "S/in.png", "S/out.raw", "--time-limit", "1.5"}, 2, not_seconds + "'1.5'" + try_help},
        {{"to-image", "S/in.png", "S/out.raw", "--time-limit", "-3"}, 2, not_seconds + "'-3'" + try_help},
        {{"to-image", "S/in.png", "S/out.raw", "--time-limit="}, 2, not_seconds + "''" + try_help},
        {{"to-image", "S/in.png", "S/out.raw", "--time-limit", "99999999999"}, 2, not_seconds + "'99999999999'" + try_help},
        {{"to-image", "S/in.png", "S/out.raw", "--time-limit"}, 2, "ringtube-convert: --time-limit takes a number of seconds" + try_help},
        {{"from-image", "S/i.raw", "S/out.png", "--time-limit", "5"}, 2,
         "ringtube-convert: --time-limit goes only with to-image and to-texture" + try_help},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(in_dir(a, s));
        SCOPED_TRACE(testing::PrintToString(c.args));
        const run_result r = convert(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
    const run_result help = convert({"--help"});
    for (const char* said : {"which may take 30 seconds of processor time and 60 on the clock;\n",
                             "--time-limit SECONDS (1 to 86400) gives it SECONDS, and twice as many on the\nclock.",
                             "the first 10 lines are shown."})
        EXPECT_NE(help.out.find(said), std::string::npos) << said << "\n" << help.out;
    const std::string manual = slurp(fs::path(RT_DOCS_DIR) / "ringtube-convert.1");
    for (const char* said : {"and 30\\~seconds of processor time, and stopped after 60\\~seconds on the clock",
                             "processor time from 1 to 86400", "the first 10\\~lines"})
        EXPECT_NE(manual.find(said), std::string::npos) << said;
}

// Runs once under each SDL runtime: the decoders are SDL_image's, which
// works over either, and each fails in its own ways.
class tools_convert_runtime : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (*rt().missing != '\0')
            GTEST_SKIP() << rt().name << " runtime: " << rt().missing;
    }
    const sdl_runtime& rt() const { return kRuntimes[GetParam()]; }
    env_changes env() const { return {{"LD_LIBRARY_PATH", rt().library_path}}; }
};

INSTANTIATE_TEST_SUITE_P(, tools_convert_runtime, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kRuntimes[info.param].name); });

// Files that kept a decoder at work for ever (cut inside their first
// structures, or a chunk that claims 4 GB), one that also made it warn
// without end, and a bitmap cut at every length, from some of which the
// classic runtime's decoder returned a picture of no bytes a pixel: each run
// ends within its time limit with status 1, a message that names the file,
// a few lines on standard error and no output.
TEST_P(tools_convert_runtime, DamagedFilesEndWithAMessage)
{
    const fs::path s = scratch("damaged");
    struct Case {
        std::string file;
        std::string bytes;
        std::string said;  // in the message too, "" when the runtimes differ
    };
    std::vector<Case> cases = {
        {"cut-after-extension.gif", kGifCutAfterExtension, "the decoder was stopped after"},
        {"cut-in-trns.png", palette_png_cut_in_trns(), "the decoder's further messages are left out\n"},
        {"signature-only.xcf", std::string("gimp xcf file\0", 14), ""},
        {"chunk-of-4-gb.iff", std::string("FORM\0\0\1\0ILBMXXXX\xff\xff\xff\xf8", 20), "the decoder was stopped after"},
    };
    const size_t hanging = cases.size();
    Picture p(3, 2);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = Rgb8{static_cast<uint8_t>(40 * i), 7, 9};
    ASSERT_TRUE(save_bmp((s / "whole.bmp").string(), p));
    const std::string bmp = slurp(s / "whole.bmp");
    for (size_t n = 2; n < bmp.size(); ++n)
        cases.push_back({"cut" + std::to_string(n) + ".bmp", bmp.substr(0, n), ""});

    const auto start = [&](const Case& c) {
        std::ofstream(s / c.file, std::ios::binary) << c.bytes;
        return std::make_unique<child>(std::vector<std::string>{RT_CONVERT, "to-texture", (s / c.file).string(),
                                                                (s / (c.file + ".data")).string(), "--time-limit", "1"},
                                       env(), "");
    };
    const auto check = [&](const Case& c, child& run) {
        SCOPED_TRACE(c.file);
        const run_result r = run.wait(std::chrono::seconds(30));
        const std::string err_start = r.err.substr(0, 2000);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("ringtube-convert: cannot read picture '" + (s / c.file).string() + "': "), std::string::npos)
            << err_start;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << err_start;
        // The decoder's first lines, a note that the rest is left out, the message.
        EXPECT_LE(lines_of(r.err).size(), 12u) << err_start;
        EXPECT_LE(r.err.size(), 4096u);
        EXPECT_FALSE(fs::exists(s / (c.file + ".data")));
    };
    // The ones that hang take a second of processor time each: side by side.
    std::vector<std::unique_ptr<child>> runs;
    for (size_t i = 0; i < hanging; ++i)
        runs.push_back(start(cases[i]));
    for (size_t i = hanging; i < cases.size(); ++i)
        check(cases[i], *start(cases[i]));
    for (size_t i = 0; i < hanging; ++i)
        check(cases[i], *runs[i]);
}

TEST(tools_convert, FailedConversionKeepsTheOldOutput)
{
    const fs::path s = scratch("keep");
    std::ofstream(s / "notes.txt") << "not a picture\n";
    std::ofstream(s / "image.raw") << "the old contents";
    const run_result r = convert({"to-image", (s / "notes.txt").string(), (s / "image.raw").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(s / "image.raw"), "the old contents");
    EXPECT_EQ(listing(s), (std::set<std::string>{"notes.txt", "image.raw"}));
}

TEST(tools_convert, HelpDescribesEveryCommand)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const run_result r = convert({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const char* word : {"Usage: ringtube-convert", "to-image", "to-texture", "from-image", "from-texture",
                                 "defaults", "--crop", "--as-shown", "320 x 200", "320 x 100", "128 x 128", "most\nsignificant byte first",
                                 "least significant byte first", "area average"})
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

// The converter's defaults and the files the build put beside the programs are the same bytes.
TEST(tools_convert, DefaultsMatchTheBuiltFiles)
{
    const fs::path s = scratch("defaults");
    const run_result r = convert({"defaults", s.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote the default image.raw and texture.data into " + s.string() + "\n");
    EXPECT_EQ(listing(s), (std::set<std::string>{"image.raw", "texture.data"}));
    const fs::path bin = RT_BIN_DIR;
    for (const char* name : {"image.raw", "texture.data"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(slurp(s / name), slurp(bin / name));
    }
    const auto image = encode_picture(kImageFormat, make_default_image());
    EXPECT_EQ(slurp(s / "image.raw"), std::string(image.begin(), image.end()));
}

}  // namespace
