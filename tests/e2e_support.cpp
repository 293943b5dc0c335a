// Shared pieces of the end-to-end tests.
#include "e2e_support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// Prepares demo runs, drives them to their end and turns what they leave behind into values a test
// can compare. A test usually writes an input file into a scratch directory, builds an
// environment, runs the program there and hands its output to expect_report. Pixels come back
// through read_capture or take_screen_shot, and rgb_of brings both to one colour form. The two
// readers answer failure with an empty result whose ok() is false, while the report check and the
// runners record a test failure and carry on.
env_changes dummy_env(const sdl_runtime& rt, const env_changes& more)
{
    env_changes env = {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", ""}, {"LD_PRELOAD", kSpy},
                       {"LD_LIBRARY_PATH", rt.library_path}};
    // Applied last, so a test's own entry replaces a default of the same name.
    for (const auto& [k, v] : more)
        env[k] = v;
    return env;
}

env_changes x_env(const sdl_runtime& rt, const std::string& display, const env_changes& more)
{
    // No spy is preloaded here: a test that wants captured frames on an X server passes LD_PRELOAD
    // in more.
    env_changes env = {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display},
                       {"LD_LIBRARY_PATH", rt.library_path}};
    for (const auto& [k, v] : more)
        env[k] = v;
    return env;
}

double expect_report(const std::string& out, const std::string& prog, const std::string& size, int depth)
{
    const std::vector<std::string> l = lines_of(out);
    EXPECT_EQ(l.size(), 11u) << out;
    // EXPECT_EQ does not stop the function, so this return keeps the indexing below in range; -1
    // also fails a caller's check for an FPS above 0.
    if (l.size() != 11)
        return -1;
    EXPECT_EQ(l[0], "Please, mail us (ringtube-demos@example.org) this info :");
    EXPECT_EQ(l[1], "   Prog   : " + prog + " (SDL)");
    EXPECT_EQ(l[2], "   Size   : " + size);
    EXPECT_EQ(l[3], "   Depth  : " + std::to_string(depth));
    EXPECT_EQ(l[4], "   OS     : ??? ???");
    EXPECT_EQ(l[5], "   CPU    : Unknown");
    EXPECT_EQ(l[6], "   FREQ   : Unknown Mhz");
    EXPECT_EQ(l[7], "   MEM    : 0 MB");
    // rfind from position 0 can match only at the start, making this a prefix test; the rest of
    // the line is left unchecked.
    EXPECT_EQ(l[8].rfind("   GCC    : ", 0), 0u);
    EXPECT_EQ(l[9], "   GFX    : (write here the name of your graphic card)");
    const std::string prefix = "   FPS    : ";
    EXPECT_EQ(l[10].rfind(prefix, 0), 0u);
    const std::string number = l[10].substr(prefix.size());
    char* end = nullptr;
    const double fps = std::strtod(number.c_str(), &end);
    // strtod must consume the whole text: "59.9x" stops at the x and fails. Empty text needs its
    // own test, since end would then point at the terminator too.
    EXPECT_TRUE(!number.empty() && *end == '\0') << "FPS is not a number: " << number;
    return fps;
}

void write_picture(const std::string& path, uint16_t (*word)(int x, int y), size_t bytes)
{
    std::string data;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint16_t w = word(x, y);
            data.push_back(static_cast<char>(w >> 8));
            data.push_back(static_cast<char>(w & 0xFF));
        }
    // The loops make 320 * 100 * 2 = 64000 bytes; a smaller count cuts the picture short, a larger
    // one pads it with zeros.
    data.resize(bytes);
    std::ofstream(path, std::ios::binary) << data;
}

uint16_t texel_of(int u, int v)
{
    // The unsigned factor makes the product unsigned, and the cast keeps the low 16 bits after the
    // shift: (1, 0) gives 40503 >> 3 = 5062, and (0, 1) gives 648048, cut to 58224.
    return static_cast<uint16_t>((v * 128 + u) * 40503u >> 3);
}

std::string scratch_with_texture()
{
    const std::string dir = temp_dir();
    std::string bytes;
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) {
            const uint16_t t = texel_of(u, v);
            bytes.push_back(static_cast<char>(t & 0xFF));  // least significant byte first
            bytes.push_back(static_cast<char>(t >> 8));
        }
    std::ofstream(dir + "/texture.data", std::ios::binary) << bytes;
    return dir;
}

uint32_t captured_frame::at(int x, int y) const
{
    // Nothing checks the range: x and y must lie inside the frame.
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * bytes_per_pixel];
    if (bytes_per_pixel == 2) {
        uint16_t v;
        // Copied in the host's byte order; memcpy also avoids a misaligned read from the byte
        // buffer.
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

captured_frame read_capture(const std::string& path)
{
    captured_frame f;
    std::ifstream in(path, std::ios::binary);
    std::string header;
    // A file that cannot be opened ends here too, with w still 0.
    if (!std::getline(in, header))
        return f;
    std::istringstream h(header);
    std::string magic;
    h >> magic >> f.w >> f.h >> f.bytes_per_pixel >> f.rmask >> f.gmask >> f.bmask;
    if (magic != "RTF")
        return {};
    f.pixels.resize(static_cast<size_t>(f.w) * f.h * f.bytes_per_pixel);
    in.read(reinterpret_cast<char*>(f.pixels.data()), static_cast<std::streamsize>(f.pixels.size()));
    // A read that comes up short sets the stream's fail state, so a truncated capture yields an
    // empty frame, not one with zeros at its end.
    if (!in)
        return {};
    return f;
}

uint32_t rgb_of(uint32_t pixel, uint32_t rmask, uint32_t gmask, uint32_t bmask)
{
    uint32_t rgb = 0;
    for (const uint32_t mask : {rmask, gmask, bmask}) {
        const int bits = __builtin_popcount(mask);
        // Masks must be contiguous and at most 8 bits wide. With mask 0xF800, pixel 0xFFFF gives
        // 31 << 3 = 0xF8. A zero mask is handled apart because __builtin_ctz(0) is undefined.
        const uint32_t c = mask == 0 ? 0 : ((pixel & mask) >> __builtin_ctz(mask)) << (8 - bits);
        rgb = rgb << 8 | (c & 0xFF);
    }
    return rgb;
}

namespace {
// The fields of an xwd file's header, 32-bit big-endian words, that a
// picture of 16-, 24- or 32-bit pixels needs.
enum xwd_field {
    // Values are word indexes, multiplied by 4 to get byte offsets; kFields is the number of words
    // a file must at least hold.
    kHeaderSize = 0, kPixmapFormat = 2, kWidth = 4, kHeight = 5, kByteOrder = 7, kBitsPerPixel = 11,
    kBytesPerLine = 12, kRedMask = 14, kGreenMask = 15, kBlueMask = 16, kColours = 19, kFields = 25,
};
constexpr uint32_t kZPixmap = 2;
constexpr size_t kXwdColourBytes = 12;

uint32_t big_endian(const std::string& b, size_t at)
{
    uint32_t v = 0;
    // Without the cast to uint8_t, a byte of 0x80 or more would be sign-extended where char is
    // signed and overwrite the higher bits.
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}
}  // namespace

screen_shot take_screen_shot(xserver& x, const std::string& window, const std::string& path)
{
    std::vector<std::string> argv = {"/usr/bin/xwd", "-silent", "-out", path};
    if (window.empty())
        argv.push_back("-root");
    else
        argv.insert(argv.end(), {"-id", window});
    if (x.client(argv).status != 0)
        return {};
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Must come before the first field is read, as big_endian does not check its offset.
    if (b.size() < kFields * 4)
        return {};
    const auto field = [&b](xwd_field f) { return big_endian(b, size_t(f) * 4); };
    const uint32_t bits = field(kBitsPerPixel), line = field(kBytesPerLine);
    if (field(kPixmapFormat) != kZPixmap || (bits != 16 && bits != 24 && bits != 32))
        return {};
    screen_shot s;
    s.w = static_cast<int>(field(kWidth));
    s.h = static_cast<int>(field(kHeight));
    // Pixels follow the header, whose stated size also covers the window name, and the colour
    // table: 100 header bytes and 256 colours put them at 100 + 3072 = 3172.
    const size_t start = field(kHeaderSize) + size_t(field(kColours)) * kXwdColourBytes;
    if (b.size() < start + size_t(line) * s.h)
        return {};
    const bool msb_first = field(kByteOrder) != 0;
    const size_t bytes = bits / 8;
    s.rgb.resize(static_cast<size_t>(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x0 = 0; x0 < s.w; ++x0) {
            uint32_t v = 0;
            for (size_t i = 0; i < bytes; ++i) {
                // Rows are stepped by the file's line length, which may include padding beyond w *
                // bytes.
                const auto byte = static_cast<uint8_t>(b[start + size_t(y) * line + x0 * bytes + i]);
                // Bytes 0x12 0x34 of a 16-bit pixel become 0x1234 when the most significant comes
                // first, else 0x3412.
                v |= msb_first ? uint32_t(byte) << (8 * (bytes - 1 - i)) : uint32_t(byte) << (8 * i);
            }
            s.rgb[size_t(y) * s.w + x0] = rgb_of(v, field(kRedMask), field(kGreenMask), field(kBlueMask));
        }
    return s;
}

run_result run_until_key(xserver& x, const std::string& program, const std::string& window,
                         const env_changes& env, const std::string& cwd)
{
    child prog({program}, env, cwd);
    EXPECT_FALSE(x.wait_window(window).empty()) << "no window " << window;
    // Pointer motion, buttons and key releases are filtered out.
    x.client({"/usr/bin/xdotool", "mousemove", "10", "10", "click", "1"});
    x.client({"/usr/bin/xdotool", "keyup", "a"});
    // Leaves the program time to react to those events; checked at once, it could still be running
    // only because it had not handled them yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(prog.running()) << "the run ended before any key was pressed";
    x.client({"/usr/bin/xdotool", "key", "space"});
    const run_result r = prog.wait(std::chrono::seconds(10));
    EXPECT_FALSE(r.timed_out) << "a key press did not end the run";
    return r;
}

run_result run_until_sigint(const std::string& program, const env_changes& env,
                            const std::string& cwd)
{
    child prog({program}, env, cwd);
    // Before SDL installs its handler, SIGINT would kill the process by default instead of asking
    // it to quit.
    EXPECT_TRUE(wait_sigint_caught(prog.pid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    prog.signal(SIGINT);
    return prog.wait(std::chrono::seconds(10));
}

bool wait_sigint_caught(int pid)
{
    // Polls for about 4 seconds, reopening the file each time for a fresh state; a process that is
    // gone just runs the wait out to false.
    for (int i = 0; i < 400; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0) {
                // The hexadecimal mask follows the 7 characters of "SigCgt:", and signal n is bit
                // n - 1: a mask ending in 4002 has SIGINT's bit, one ending in 4000 does not.
                const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
                if (mask & (1ull << (2 - 1)))  // SIGINT is signal 2
                    return true;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
