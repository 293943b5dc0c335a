// ringspin as a user runs it: options, failures, real runs on an X server
// and on the dummy driver, under both SDL runtimes, and the interlaced screen.
#include "e2e_support.h"

#include "3d.h"
#include "torus.h"
#include "trifill.h"
#include "xutils.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace torus;  // the engine this file is about

using namespace std::chrono_literals;

namespace {
const std::string kUsage =
    "USAGE:\n"
    "  ./" + kRingspin + " [options]\n"
    "\n"
    "OPTIONS:\n"
    "  --help            : print help\n"
    "  --nofps           : no fps window\n"
    "\n"
    "BUG REPORT:\n"
    "  email: ringtube-demos@example.org\n"
    "    url: https://ringtube.example.org/\n"
    "\n";
const std::string kTry = "Try `./" + kRingspin + " --help' for more options.\n";

// The test picture's word at (x, y). Over 320 x 100 words the largest value is below 319 * 7 + 99
// * 300 + 97 = 32030, so no cast wraps and no word equals 0xFFFF, the value expected past the end
// of a short file.
uint16_t stripes(int x, int y)
{
    return static_cast<uint16_t>(x * 7 + y * 300 + (x * y) % 97);
}

// What SDL_MapRGB gives for a 5-6-5 word, widened by shifting, on a surface
// whose channels are the masks of the capture (no palette).
uint32_t mapped(uint16_t word, const captured_frame& f)
{
    // The low bits stay zero instead of being filled: 0xFFFF becomes F8, FC, F8, not FF, FF, FF.
    const uint32_t r = (word >> 8) & 0xF8, g = (word >> 3) & 0xFC, b = (word << 3) & 0xF8;
    // Drops the bits the channel has no room for, then moves the rest to the mask's lowest bit. A
    // five-bit mask at bit 11 has loss 3 and shift 11, so F8 becomes 1F << 11. The mask must be
    // non-zero, contiguous and at most eight bits wide.
    auto place = [](uint32_t c, uint32_t mask) {
        const int shift = __builtin_ctz(mask);
        const int loss = 8 - __builtin_popcount(mask);
        return (c >> loss) << shift;
    };
    return place(r, f.rmask) | place(g, f.gmask) | place(b, f.bmask);
}

// The torus frames 1 to frames drawn in this process, as the driver draws
// them into its cleared buffer; the last one is returned.
std::vector<uint8_t> engine_frame(int bytes_per_pixel, int frames)
{
    static bool built = false;
    if (!built) {
        init_3d();
        built = true;
    }
    std::vector<uint8_t> frame(size_t{kBufferWidth} * kBufferHeight * bytes_per_pixel);
    static engine e;
    static point3d points[kVertices];
    start_engine(e);
    for (int i = 0; i < frames; ++i) {
        std::fill(frame.begin(), frame.end(), 0);
        draw_frame(e, torus_canvas(frame.data(), bytes_per_pixel), kernels_for(current_cpu_path()), points);
    }
    return frame;
}

// Frame n as presented: the rendered frame on the even lines, the stripes
// picture on the odd lines.
void expect_interlaced(const std::string& dir, int n, int bpp)
{
    // The ASSERTs here leave only this helper: a caller carries on after a failure.
    const captured_frame f = read_capture(dir + "/frame-" + std::to_string(n) + ".raw");
    ASSERT_TRUE(f.ok()) << "frame " << n << " was not captured";
    ASSERT_EQ(f.bytes_per_pixel * 8, bpp);
    const std::vector<uint8_t> rings = engine_frame(f.bytes_per_pixel, n);
    const size_t line = size_t{kBufferWidth} * f.bytes_per_pixel;
    // Compared in place: line y of the screen is line y of the rendered frame, so the odd rendered
    // lines are never seen.
    for (int y = 0; y < 200; y += 2)
        ASSERT_EQ(0, std::memcmp(&f.pixels[y * line], &rings[y * line], line))
            << "frame " << n << ": line " << y << " is not the rendered line";
    for (int y = 1; y < 200; y += 2)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(f.at(x, y), mapped(stripes(x, y / 2), f))
                << "frame " << n << " (" << x << ", " << y << ")";
}

// The default size is a complete picture, 320 * 100 words of two bytes. The directory serves as
// the program's current directory, where image.raw is tried first.
std::string scratch_with_picture(uint16_t (*word)(int, int) = stripes, size_t bytes = 64000)
{
    const std::string dir = temp_dir();
    write_picture(dir + "/image.raw", word, bytes);
    return dir;
}

// The parameter, 0 or 1, selects the SDL runtime that rt() describes.
class RingspinRuntime : public runtime_test {};
}  // namespace

TEST(RingspinOptions, UsageTryLineAndStatus)
{
    // getopt_long accepts the unambiguous abbreviation --he and looks past the plain word to the
    // option after it. With --bogus first, the hint is expected and not the usage text, although
    // --help follows. Even the rejected options are expected to exit with 0.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err_has;  // getopt_long's own words, or nothing on stderr
    } cases[] = {
        {{"--help"}, kUsage, ""},
        {{"--he"}, kUsage, ""},
        {{"--nofps", "--help"}, kUsage, ""},
        {{"word", "--help"}, kUsage, ""},
        {{"--bogus", "--help"}, kTry, "unrecognized option '--bogus'"},
        {{"-h"}, kTry, "invalid option -- 'h'"},
        {{"--help=x"}, kTry, "option '--help' doesn't allow an argument"},
        {{"--nofps=1"}, kTry, "option '--nofps' doesn't allow an argument"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kRingspin};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // No display is offered, so these options must be handled before one is needed.
        const run_result r = run(argv, {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}});
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        // Usage alone must leave standard error empty. Otherwise only a part is matched, as
        // getopt_long puts the program's name before its message.
        if (c.err_has.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
}

TEST_P(RingspinRuntime, RefusesAnEightBitDisplay)
{
    xserver x(8);
    ASSERT_TRUE(x.ok());
    const std::string dir = scratch_with_picture();
    const run_result r = run({kRingspin}, x_env(rt(), x.display()), dir);
    EXPECT_EQ(r.status, 1);
    if (std::string(rt().name) == "compat") {
        // The layer over SDL2 opens no window at all on an 8-bit visual,
        // and says so after the system's two lines.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Erreur :\n  Impossible de se connecter au Display\n" + kNoModeAtThisDepth);
    } else {
        EXPECT_EQ(r.out, "Error: Not 16 or 32 bpp (depth = 8)\n");
    }
}

// On a screen smaller than 320 x 200 the classic library finds no mode for
// it: the system's two lines, then what SDL said. The layer over SDL2
// shrinks the full-screen mode onto the screen and runs.
TEST_P(RingspinRuntime, AScreenSmallerThanItsModeIsNamed)
{
    xserver x(24, 300, 180);
    ASSERT_TRUE(x.ok());
    const run_result r = run({kRingspin},
                             x_env(rt(), x.display(), {{"LD_PRELOAD", kSpy}, {"SPY_QUIT_AFTER", "2"}}),
                             scratch_with_picture());
    if (std::string(rt().name) == "compat") {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines_of(r.out).size(), 11u) << r.out;
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Erreur :\n  Impossible de se connecter au Display\n"
                         "The display has no 320 x 200 mode: No video mode large enough for 320x200\n");
    }
}

TEST_P(RingspinRuntime, RefusesDepthsOtherThanTwoOrFourBytes)
{
    const std::string dir = scratch_with_picture();
    // One and three bytes per pixel, the sizes on either side of the accepted two and four.
    for (int bpp : {8, 24}) {
        const run_result r = run({kRingspin},
                                 dummy_env(rt(), {{"SPY_FORCE_BPP", std::to_string(bpp)},
                                                  {"SPY_QUIT_AFTER", "2"}}),
                                 dir);
        SCOPED_TRACE(bpp);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Error: Not 16 or 32 bpp (depth = " + std::to_string(bpp) + ")\n");
    }
}

TEST_P(RingspinRuntime, RunsOnXUntilAKeyIsPressed)
{
    for (int xdepth : {16, 24}) {
        SCOPED_TRACE(xdepth);
        xserver x(xdepth);
        ASSERT_TRUE(x.ok());
        const std::string dir = scratch_with_picture();
        const run_result r = run_until_key(
            x, kRingspin, "^demo$",
            x_env(rt(), x.display(),
                  {{"LD_PRELOAD", kSpy}, {"SPY_CAPTURE_FRAMES", "2"}, {"SPY_CAPTURE_DIR", dir}}),
            dir);
        EXPECT_EQ(r.status, 0) << r.err;
        // A 24-bit X display stores each pixel in four bytes, so the report and the capture are
        // expected to say 32.
        const int bpp = xdepth == 16 ? 16 : 32;
        const double fps = expect_report(r.out, kRingspin, "320x200", bpp);
        EXPECT_GT(fps, 0);
        // What the X surface held when frame 2 was flipped.
        expect_interlaced(dir, 2, bpp);
    }
}

TEST_P(RingspinRuntime, SigintEndsADummyRun)
{
    const run_result r =
        run_until_sigint(kRingspin, dummy_env(rt(), {{"SPY_FORCE_BPP", "32"}}), scratch_with_picture());
    EXPECT_EQ(r.status, 0) << r.err;
    expect_report(r.out, kRingspin, "320x200", 32);
}

TEST_P(RingspinRuntime, PictureOnOddLinesFrameOnEvenLines)
{
    // Frame 1 checks the starting position and frame 3 that the animation advances in step with
    // the engine replayed here.
    for (int bpp : {16, 32}) {
        SCOPED_TRACE(bpp);
        const std::string dir = scratch_with_picture();
        const run_result r = run({kRingspin},
                                 dummy_env(rt(), {{"SPY_FORCE_BPP", std::to_string(bpp)},
                                                  {"SPY_QUIT_AFTER", "3"},
                                                  {"SPY_CAPTURE_FRAMES", "1,3"},
                                                  {"SPY_CAPTURE_DIR", dir}}),
                                 dir);
        ASSERT_EQ(r.status, 0) << r.err;
        expect_report(r.out, kRingspin, "320x200", bpp);
        for (int n : {1, 3})
            expect_interlaced(dir, n, bpp);
    }
}

TEST_P(RingspinRuntime, AFrameThatCannotLockTheSurfaceStillLeavesTheNextOneClean)
{
    // Frame 2 is drawn but not shown; frame 3 must not keep any of it.
    const std::string dir = scratch_with_picture();
    const run_result r = run({kRingspin},
                             dummy_env(rt(), {{"SPY_FORCE_BPP", "16"},
                                              {"SPY_FAIL_LOCK_FRAME", "2"},
                                              {"SPY_QUIT_AFTER", "3"},
                                              {"SPY_CAPTURE_FRAMES", "3"},
                                              {"SPY_CAPTURE_DIR", dir}}),
                             dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The comparison replays three frames, so it also requires that the unseen frame 2 moved the
    // animation on.
    expect_interlaced(dir, 3, 16);
}

TEST_P(RingspinRuntime, ShortAndEmptyPicturesAreWhereTheFileEnds)
{
    // Three bytes: one whole word, then a half word and nothing, read as 0xFFFF.
    struct Case {
        size_t bytes;
        uint16_t first;
    } cases[] = {{3, stripes(0, 0)}, {0, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string dir = scratch_with_picture(stripes, c.bytes);
        const run_result r = run({kRingspin},
                                 dummy_env(rt(), {{"SPY_FORCE_BPP", "16"}, {"SPY_QUIT_AFTER", "1"},
                                                  {"SPY_CAPTURE_FRAMES", "1"}, {"SPY_CAPTURE_DIR", dir}}),
                                 dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const captured_frame f = read_capture(dir + "/frame-1.raw");
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f.at(0, 1), mapped(c.first, f));
        EXPECT_EQ(f.at(1, 1), mapped(0xFFFF, f));
        EXPECT_EQ(f.at(319, 199), mapped(0xFFFF, f));
    }
}

TEST_P(RingspinRuntime, MissingPictureOrBufferEndTheRunWithAMessage)
{
    struct Case {
        const char* what;
        bool picture;
        env_changes spy;
        std::string err_has;
    } cases[] = {
        {"no image.raw", false, {{"SPY_FORCE_BPP", "16"}},
         "Error: cannot find the background picture 'image.raw' (tried ./image.raw, "},
        {"no frame buffer", true,
         {{"SPY_FORCE_BPP", "32"}, {"SPY_FAIL_ALIGNED_ALLOC", "256000"}},
         "cannot allocate the 320 x 200 frame buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string program = kRingspin;
        std::string dir;
        std::string tree;
        if (c.picture) {
            dir = scratch_with_picture();
        } else {
            // The picture is also looked for next to the program and in the
            // tree it is installed in: a copy of the program in a tree of its
            // own, where image.raw is nowhere.
            tree = std::filesystem::canonical(temp_dir()).string();
            std::filesystem::create_directories(tree + "/bin");
            std::filesystem::create_directories(tree + "/work");
            program = tree + "/bin/ringspin";
            std::filesystem::copy_file(kRingspin, program);
            dir = tree + "/work";
        }
        const run_result r = run({program}, dummy_env(rt(), c.spy), dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        if (!c.picture) {
            EXPECT_NE(r.err.find("tried ./image.raw, " + tree + "/bin/image.raw, " + tree +
                                 "/share/ringtube/image.raw)\n"),
                      std::string::npos)
                << r.err;
        }
    }
}

// Runs each TEST_P above once per runtime; the option tests are a plain TEST and run once.
INSTANTIATE_TEST_SUITE_P(BothRuntimes, RingspinRuntime, ::testing::Values(0, 1), runtime_name);
