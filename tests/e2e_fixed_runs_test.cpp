// Runs of a fixed length as a benchmark makes them: RINGTUBE_FRAMES=N ends
// a run after exactly N presents with its report and status 0, paced,
// scaled, on the dummy driver and on X, under both SDL runtimes; the
// checksum line is zlib's CRC-32 of the frame presented last, at the demo's
// own size; bad values stop a demo before it opens anything.
#include "e2e_support.h"

#include <zlib.h>

#include <fstream>

namespace {
uint16_t picture_word(int x, int y)
{
    return static_cast<uint16_t>(x * 29 + y * 977 + (x * y) % 113);
}

std::string scratch_with_picture()
{
    const std::string dir = temp_dir();
    write_picture(dir + "/image.raw", picture_word);
    return dir;
}

struct demo {
    const char* name;
    const std::string& program;
    const char* size;
    std::string (*scratch)();
    int first_line;  // of its picture on the surface: tubewarp's line 0 is not
};
const demo kRing = {"ringspin", kRingspin, "320x200", scratch_with_picture, 0};
const demo kTube = {"tubewarp", kTubewarp, "256x257", scratch_with_texture, 1};

struct demo_depth {
    const demo& d;
    int bpp;
};
const demo_depth kEveryDepth[] = {{kRing, 16}, {kRing, 32}, {kTube, 16}};

size_t lines_in(const std::string& path)
{
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

// zlib's CRC-32 of the demo's own picture in a frame the spy captured: its
// rows from first_line on, pixels as the surface held them.
std::string zlib_crc(const captured_frame& f, int first_line)
{
    const size_t row = size_t(f.w) * f.bytes_per_pixel;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), f.pixels.data() + first_line * row,
                            static_cast<uInt>(f.pixels.size() - first_line * row));
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lx", crc);
    return hex;
}

// What a fixed-length run printed and presented.
struct fixed_run {
    run_result r;
    size_t presents = 0;
    std::string check;  // the value of the checksum line
    captured_frame last;
};

// d run for frames frames with the checksum asked, the last frame captured
// and every present logged by the spy.
fixed_run run_fixed(const demo& d, int frames, env_changes env)
{
    const std::string dir = d.scratch();
    env["LD_PRELOAD"] = kSpy;
    env["RINGTUBE_FRAMES"] = std::to_string(frames);
    env["RINGTUBE_CHECKSUM"] = "1";
    env["SPY_FRAME_TIMES"] = dir + "/presents";
    env["SPY_CAPTURE_FRAMES"] = std::to_string(frames);
    env["SPY_CAPTURE_DIR"] = dir;
    fixed_run f;
    f.r = run({d.program}, env, dir);
    f.presents = lines_in(dir + "/presents");
    f.last = read_capture(dir + "/frame-" + std::to_string(frames) + ".raw");
    const std::vector<std::string> l = lines_of(f.r.out);
    const std::string prefix = "Check  : ";
    if (l.size() == 12 && l[11].rfind(prefix, 0) == 0)
        f.check = l[11].substr(prefix.size());
    return f;
}

// The report, then the checksum line alone, and N presents.
void expect_fixed(const fixed_run& f, const demo& d, const std::string& size, int bpp, int frames)
{
    EXPECT_EQ(f.r.status, 0) << f.r.err;
    EXPECT_EQ(f.r.err, "");
    EXPECT_FALSE(f.r.timed_out) << "the run did not end by itself";
    std::vector<std::string> l = lines_of(f.r.out);
    ASSERT_EQ(l.size(), 12u) << "the report and one checksum line:\n" << f.r.out;
    std::string report;
    for (size_t i = 0; i < 11; ++i)
        report += l[i] + "\n";
    expect_report(report, d.program, size, bpp);
    EXPECT_EQ(f.presents, size_t(frames)) << "frames presented";
    EXPECT_EQ(f.check.size(), 8u) << l[11];
    EXPECT_EQ(f.check.find_first_not_of("0123456789abcdef"), std::string::npos) << l[11];
}

class FixedRunRuntime : public runtime_test {};
}  // namespace

TEST(FixedRunVariables, BadValuesStopBeforeTheDisplayOpens)
{
    const std::string frames = "give a whole number of frames from 1 to 1000000000\n";
    const std::string on_off = "give 1 to turn it on, or 0\n";
    struct Case {
        const char* variable;
        const char* value;
        const std::string* allowed;  // null: the value is allowed
    } cases[] = {
        {"RINGTUBE_FRAMES", "0", &frames},          {"RINGTUBE_FRAMES", "1000000001", &frames},
        {"RINGTUBE_FRAMES", "-5", &frames},         {"RINGTUBE_FRAMES", "20k", &frames},
        {"RINGTUBE_FRAMES", " 20", &frames},        {"RINGTUBE_FRAMES", "4294967297", &frames},
        {"RINGTUBE_FRAMES", "1e3", &frames},        {"RINGTUBE_CHECKSUM", "yes", &on_off},
        {"RINGTUBE_CHECKSUM", "2", &on_off},        {"RINGTUBE_CHECKSUM", "true", &on_off},
        {"RINGTUBE_DETAILS", "on", &on_off},        {"RINGTUBE_DETAILS", "01", &on_off},
        // Allowed values go on to open the display, which is not there.
        {"RINGTUBE_FRAMES", "1", nullptr},          {"RINGTUBE_FRAMES", "1000000000", nullptr},
        {"RINGTUBE_FRAMES", "", nullptr},           {"RINGTUBE_CHECKSUM", "1", nullptr},
        {"RINGTUBE_CHECKSUM", "0", nullptr},        {"RINGTUBE_DETAILS", "1", nullptr},
    };
    for (const demo* d : {&kRing, &kTube})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d->name) + " " + c.variable + "=" + c.value);
            const run_result r = run({d->program}, {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"},
                                                    {c.variable, c.value}},
                                     d->scratch());
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.allowed == nullptr ? kNoDisplay
                                                  : "Error: " + std::string(c.variable) + "='" + c.value +
                                                        "' is not allowed: " + *c.allowed);
        }
}

// N frames, paced or not, at the demo's size or scaled; the checksum is that
// of the last frame presented, and does not change with the scale.
TEST_P(FixedRunRuntime, EndsAfterExactlyNFramesOnTheDummyDriver)
{
    struct Case {
        int frames;
        const char* fps;    // RINGTUBE_FPS, "" for none
        const char* scale;  // RINGTUBE_SCALE, "" for none
    } cases[] = {{1, "", ""}, {2, "", ""}, {173, "", ""}, {40, "1000", ""}, {3, "", "2"}, {173, "500", "3"}};
    for (const demo_depth& dd : kEveryDepth) {
        std::string plain_check[std::size(cases)];
        for (size_t k = 0; k < std::size(cases); ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(std::string(dd.d.name) + " at " + std::to_string(dd.bpp) + " bits, " +
                         std::to_string(c.frames) + " frames, RINGTUBE_FPS=" + c.fps + " RINGTUBE_SCALE=" + c.scale);
            const fixed_run f = run_fixed(dd.d, c.frames,
                                          dummy_env(rt(), {{"SPY_FORCE_BPP", std::to_string(dd.bpp)},
                                                           {"SPY_SCREEN", "1920x1080"},
                                                           {"RINGTUBE_FPS", c.fps},
                                                           {"RINGTUBE_SCALE", c.scale}}));
            const std::vector<std::string> l = lines_of(f.r.out);
            const std::string size = l.size() > 2 ? l[2].substr(std::string("   Size   : ").size()) : "";
            expect_fixed(f, dd.d, *c.scale == '\0' ? dd.d.size : size, dd.bpp, c.frames);
            if (*c.scale == '\0') {
                ASSERT_TRUE(f.last.ok()) << "frame " << c.frames << " was not captured";
                EXPECT_EQ(f.check, zlib_crc(f.last, dd.d.first_line)) << "the CRC of the frame presented last";
                plain_check[k] = f.check;
            }
            // The same frame unscaled, from the rows above.
            for (size_t j = 0; j < k; ++j) {
                if (cases[j].frames == c.frames && !plain_check[j].empty()) {
                    EXPECT_EQ(f.check, plain_check[j]) << "the checksum of the same frame unscaled";
                }
            }
        }
    }
}

// On a real display, 16 and 24 bits deep: a window or full-screen mode
// that the X server shows, ended by the count, not by a key.
TEST_P(FixedRunRuntime, EndsAfterExactlyNFramesOnX)
{
    for (int xdepth : {16, 24}) {
        xserver x(xdepth);
        ASSERT_TRUE(x.ok());
        for (const demo* d : {&kRing, &kTube}) {
            const int bpp = d == &kTube || xdepth == 16 ? 16 : 32;
            for (int frames : {1, 61}) {
                SCOPED_TRACE(std::string(d->name) + " on X at " + std::to_string(xdepth) + " bits, " +
                             std::to_string(frames) + " frames");
                const fixed_run f = run_fixed(*d, frames, x_env(rt(), x.display()));
                expect_fixed(f, *d, d->size, bpp, frames);
                ASSERT_TRUE(f.last.ok()) << "frame " << frames << " was not captured";
                EXPECT_EQ(f.check, zlib_crc(f.last, d->first_line)) << "the CRC of the frame presented last";
            }
        }
    }
}

// A key already pending or a quit request still ends a fixed-length run
// early, with the checksum of what the screen shows.
TEST_P(FixedRunRuntime, AQuitBeforeTheLastFrameStillEndsTheRun)
{
    for (const demo_depth& dd : kEveryDepth) {
        SCOPED_TRACE(std::string(dd.d.name) + " at " + std::to_string(dd.bpp) + " bits");
        const std::string dir = dd.d.scratch();
        const run_result r = run({dd.d.program},
                                 dummy_env(rt(), {{"SPY_FORCE_BPP", std::to_string(dd.bpp)},
                                                  {"SPY_QUIT_AFTER", "5"},
                                                  {"SPY_CAPTURE_FRAMES", "5"},
                                                  {"SPY_CAPTURE_DIR", dir},
                                                  {"RINGTUBE_FRAMES", "1000000000"},
                                                  {"RINGTUBE_CHECKSUM", "1"}}),
                                 dir);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> l = lines_of(r.out);
        ASSERT_EQ(l.size(), 12u) << r.out;
        EXPECT_EQ(l[11], "Check  : " + zlib_crc(read_capture(dir + "/frame-5.raw"), dd.d.first_line));
    }
}

// What made a run's figure, after the report and the checksum: the vector
// path, SDL's video driver and the SDL libraries loaded, which tell the
// runtime apart.
TEST_P(FixedRunRuntime, DetailsNameThePathTheDriverAndTheSdlLibraries)
{
    const bool compat = *rt().library_path != '\0';
    for (const demo* d : {&kRing, &kTube}) {
        SCOPED_TRACE(d->name);
        const run_result r = run({d->program},
                                 dummy_env(rt(), {{"SPY_FORCE_BPP", "16"},
                                                  {"RINGTUBE_FRAMES", "2"},
                                                  {"RINGTUBE_CHECKSUM", "1"},
                                                  {"RINGTUBE_DETAILS", "1"}}),
                                 d->scratch());
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> l = lines_of(r.out);
        ASSERT_GE(l.size(), 15u) << r.out;
        EXPECT_EQ(l[11].rfind("Check  : ", 0), 0u) << l[11];
        const std::string path = l[12].substr(std::string("Path   : ").size());
        EXPECT_EQ(l[12].rfind("Path   : ", 0), 0u) << l[12];
        EXPECT_TRUE(path == "scalar" || path == "sse2" || path == "avx2" || path == "avx512") << l[12];
        EXPECT_EQ(l[13], "Video  : dummy");
        std::vector<std::string> sdl(l.begin() + 14, l.end());
        for (const std::string& line : sdl)
            EXPECT_EQ(line.rfind("SDL    : /", 0), 0u) << "a library by its path: " << line;
        ASSERT_FALSE(sdl.empty());
        EXPECT_NE(sdl[0].find("/libSDL-1.2.so"), std::string::npos) << sdl[0];
        if (compat) {
            EXPECT_EQ(sdl[0], "SDL    : " + std::string(rt().library_path) + "/libSDL-1.2.so.0");
            ASSERT_GE(sdl.size(), 2u) << "the layer's SDL2";
            EXPECT_NE(sdl[1].find("/libSDL2-2.0.so"), std::string::npos) << sdl[1];
        } else {
            EXPECT_EQ(sdl.size(), 1u) << r.out;
            EXPECT_EQ(sdl[0].find("sdl12-compat"), std::string::npos) << sdl[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothRuntimes, FixedRunRuntime, ::testing::Values(0, 1), runtime_name);
