// Both demos as users watch them: RINGTUBE_FPS holds the frames to a rate
// and RINGTUBE_SCALE widens them, under both SDL runtimes; the frames stay
// those of a plain run, and bad values stop a demo before it opens anything.
#include "e2e_support.h"
#include "frame_image.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace {

uint16_t picture_word(int x, int y)
{
    return static_cast<uint16_t>(x * 13 + y * 1031 + (x ^ y));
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
    int w, h;
    std::string (*scratch)();
    const char* window;  // its window's name, for run_until_key
    int first_line;      // of the frame it draws: tubewarp never draws line 0
    bool full_screen;
};
const demo kDemos[] = {
    {"ringspin", kRingspin, 320, 200, scratch_with_picture, "^demo$", 0, true},
    {"tubewarp", kTubewarp, 256, 257, scratch_with_texture, "tubewarp", 1, false},
};
const demo& kRing = kDemos[0];
const demo& kTube = kDemos[1];

std::string size_at(const demo& d, int n)
{
    return std::to_string(d.w * n) + "x" + std::to_string(d.h * n);
}

// The screen of the dummy driver of the layer over SDL2.
constexpr int kDummyScreenW = 1024, kDummyScreenH = 768;

// The mode d opens at scale n on a screen_w x screen_h screen: the layer over
// SDL2 stretches a full-screen mode over the whole screen, so it is given one
// of the screen's own size, the picture centred in it, when the picture fits.
std::string mode_at(const sdl_runtime& rt, const demo& d, int n, int screen_w = kDummyScreenW,
                    int screen_h = kDummyScreenH)
{
    const bool compat = *rt.library_path != '\0';
    if (compat && d.full_screen && n > 1 && d.w * n <= screen_w && d.h * n <= screen_h)
        return std::to_string(screen_w) + "x" + std::to_string(screen_h);
    return size_at(d, n);
}

// Runs d on the dummy driver for `frames` frames, capturing those listed.
run_result dummy_run(const sdl_runtime& rt, const demo& d, int bpp, int frames, const std::string& dir,
                     const std::string& captures, const env_changes& watch)
{
    env_changes env = watch;
    env["SPY_FORCE_BPP"] = std::to_string(bpp);
    env["SPY_QUIT_AFTER"] = std::to_string(frames);
    env["SPY_CAPTURE_FRAMES"] = captures;
    env["SPY_CAPTURE_DIR"] = captures.empty() ? "" : dir;
    return run({d.program}, dummy_env(rt, env), dir);
}

captured_frame capture_of(const std::string& dir, int n)
{
    return read_capture(dir + "/frame-" + std::to_string(n) + ".raw");
}

// Whether scaled is plain with each pixel repeated n x n times, from plain's
// line first_line on, centred in scaled. Pixels of one format must be equal;
// 16-bit ones shown on 32 bits must show the same colour. (The line a demo
// never draws holds what SDL left there: classic SDL's dummy driver draws its
// mouse pointer into the surface.)
void expect_widened(const captured_frame& scaled, const captured_frame& plain, int n, int first_line)
{
    ASSERT_TRUE(plain.ok() && scaled.ok());
    ASSERT_GE(scaled.w, plain.w * n);
    ASSERT_GE(scaled.h, plain.h * n);
    const int left = (scaled.w - plain.w * n) / 2, top = (scaled.h - plain.h * n) / 2;
    const bool same = scaled.bytes_per_pixel == plain.bytes_per_pixel;
    for (int y = first_line * n; y < plain.h * n; ++y)
        for (int x = 0; x < plain.w * n; ++x) {
            const uint32_t got = scaled.at(left + x, top + y), want = plain.at(x / n, y / n);
            if (same)
                ASSERT_EQ(got, want) << "picture pixel (" << x << ", " << y << ")";
            else
                ASSERT_EQ(rgb_of(scaled, got), rgb_of(plain, want)) << "picture pixel (" << x << ", " << y << ")";
        }
}

// Whether the screen shows the w x h picture centred in frame pixel for
// pixel, centred on it too, from line first of the picture on. When it does
// not, the screen is left as a PNG.
void expect_shown(const screen_shot& shot, const captured_frame& frame, int w, int h, int first,
                  const std::string& name)
{
    ASSERT_TRUE(shot.ok()) << "xwd took no picture of the screen";
    ASSERT_TRUE(frame.ok()) << "the frame presented was not captured";
    ASSERT_GE(shot.w, w);
    ASSERT_GE(shot.h, h);
    const int sx = (shot.w - w) / 2, sy = (shot.h - h) / 2;
    const int fx = (frame.w - w) / 2, fy = (frame.h - h) / 2;
    for (int y = first; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shot.at(sx + x, sy + y) != rgb_of(frame, frame.at(fx + x, fy + y))) {
                const std::string png = artifact_dir() + "/" + name + ".png";
                write_png(png, shot.rgb.data(), shot.w, shot.h, size_t(shot.w) * 4, 4);
                FAIL() << "picture pixel (" << x << ", " << y << ") is " << std::hex << shot.at(sx + x, sy + y)
                       << " on the screen, " << rgb_of(frame, frame.at(fx + x, fy + y))
                       << " in the frame presented; the screen: " << png;
            }
}

class WatchRuntime : public runtime_test {};
}  // namespace

TEST(WatchVariables, BadValuesStopBeforeTheDisplayOpens)
{
    const std::string fps_allowed = "give a whole number of frames a second from 1 to 1000\n";
    const std::string scale_allowed = "give a whole number from 1 to 16, or auto\n";
    struct Case {
        const char* variable;
        const char* value;
        bool allowed;
    } cases[] = {
        {"RINGTUBE_FPS", "0", false},      {"RINGTUBE_FPS", "1001", false},
        {"RINGTUBE_FPS", "-60", false},    {"RINGTUBE_FPS", "59.94", false},
        {"RINGTUBE_FPS", "60fps", false},  {"RINGTUBE_FPS", "auto", false},
        {"RINGTUBE_FPS", " 60", false},    {"RINGTUBE_FPS", "4294967356", false},
        {"RINGTUBE_SCALE", "0", false},    {"RINGTUBE_SCALE", "17", false},
        {"RINGTUBE_SCALE", "2x", false},   {"RINGTUBE_SCALE", "Auto", false},
        {"RINGTUBE_SCALE", "1.5", false},  {"RINGTUBE_SCALE", "-2", false},
        // Allowed values go on to open the display, which is not there.
        {"RINGTUBE_FPS", "1", true},       {"RINGTUBE_FPS", "1000", true},
        {"RINGTUBE_FPS", "", true},        {"RINGTUBE_SCALE", "16", true},
        {"RINGTUBE_SCALE", "auto", true},  {"RINGTUBE_SCALE", "", true},
    };
    for (const demo& d : kDemos)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d.name) + " " + c.variable + "=" + c.value);
            ASSERT_EQ(std::strpbrk(c.value, "\\'"), nullptr) << "shown as given: rows with those go below";
            const run_result r = run({d.program}, {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"},
                                                   {c.variable, c.value}},
                                     d.scratch());
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            const std::string& allowed =
                std::strcmp(c.variable, "RINGTUBE_FPS") == 0 ? fps_allowed : scale_allowed;
            EXPECT_EQ(r.err, c.allowed ? kNoDisplay
                                       : "Error: " + std::string(c.variable) + "='" + c.value +
                                             "' is not allowed: " + allowed);
        }
}

// A value is shown escaped and shortened: what a terminal would act on (an
// escape sequence) or drown in (thousands of characters) is not echoed raw.
TEST(WatchVariables, BadValuesAreShownEscapedAndShortened)
{
    const std::string fps_allowed = "give a whole number of frames a second from 1 to 1000\n";
    const std::string long_value = std::string(4990, '0') + "\x1b[2J60";
    struct Case {
        std::string value;
        std::string shown;
    } cases[] = {
        {"\x1b[31m60", "'\\x1B[31m60'"},
        {"60\n", "'60\\x0A'"},
        {"6'0", "'6\\x270'"},
        {"6\\0", "'6\\x5C0'"},
        {"\xc3\xa9", "'\\xC3\\xA9'"},
        {long_value, "'" + std::string(40, '0') + "...' (4996 bytes)"},
        {std::string(40, 'x'), "'" + std::string(40, 'x') + "'"},
        {std::string(41, 'x'), "'" + std::string(40, 'x') + "...' (41 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const run_result r = run({kTubewarp}, {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}, {"RINGTUBE_FPS", c.value}},
                                 scratch_with_texture());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: RINGTUBE_FPS=" + c.shown + " is not allowed: " + fps_allowed);
    }
    const run_result r = run({kRingspin}, {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}, {"RINGTUBE_SCALE", long_value}},
                             scratch_with_picture());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: RINGTUBE_SCALE='" + std::string(40, '0') +
                         "...' (4996 bytes) is not allowed: give a whole number from 1 to 16, or auto\n");
}

TEST_P(WatchRuntime, PacedScaledFramesAreThePlainFramesWidened)
{
    struct Case {
        const demo& d;
        int bpp;
    } cases[] = {{kRing, 16}, {kRing, 32}, {kTube, 16}};
    for (const Case& c : cases) {
        const std::string plain = c.d.scratch();
        const run_result p = dummy_run(rt(), c.d, c.bpp, 3, plain, "1,3", {});
        ASSERT_EQ(p.status, 0) << p.err;
        for (int n : {2, 3}) {
            SCOPED_TRACE(std::string(c.d.name) + " at " + std::to_string(c.bpp) + " bits, scale " +
                         std::to_string(n));
            const std::string dir = c.d.scratch();
            // A screen the scaled window fits on (SDL2's dummy reports 1024 x 768).
            const run_result r = dummy_run(rt(), c.d, c.bpp, 3, dir, "1,3",
                                           {{"RINGTUBE_FPS", "100"}, {"RINGTUBE_SCALE", std::to_string(n)},
                                            {"SPY_SCREEN", "1920x1080"}});
            ASSERT_EQ(r.status, 0) << r.err;
            expect_report(r.out, c.d.program, mode_at(rt(), c.d, n, 1920, 1080), c.bpp);
            for (int frame : {1, 3}) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                expect_widened(capture_of(dir, frame), capture_of(plain, frame), n, c.d.first_line);
            }
        }
    }
}

// Presents are asynchronous: the display may read the surface until the
// program locks it again, so every write to it, at every scale, must come
// under a lock. The spy makes the surface read-only in between.
TEST_P(WatchRuntime, TheSurfaceIsWrittenOnlyUnderALock)
{
    struct Case {
        const demo& d;
        int bpp;
    } cases[] = {{kRing, 16}, {kRing, 32}, {kTube, 16}};
    for (const Case& c : cases)
        for (int n : {1, 2}) {
            SCOPED_TRACE(std::string(c.d.name) + " at " + std::to_string(c.bpp) + " bits, scale " +
                         std::to_string(n));
            const std::string dir = c.d.scratch();
            const run_result r = dummy_run(rt(), c.d, c.bpp, 4, dir, "",
                                           {{"SPY_GUARD_SURFACE", "1"}, {"RINGTUBE_SCALE", std::to_string(n)}});
            ASSERT_EQ(r.status, 0) << r.err;
            expect_report(r.out, c.d.program, mode_at(rt(), c.d, n), c.bpp);
        }
}

// A paced run's report shows the rate asked, from above never more than the
// schedule allows, from below what even a busy machine reaches.
TEST_P(WatchRuntime, APacedReportNeverShowsMoreThanTheLimit)
{
    // A loaded machine (two cores, builds beside) has been seen to take
    // 1.7 times a paced run's schedule; allow four times, and half a second
    // for the start (the layer over SDL2 sets up its renderer at the first
    // present). A pacer ten times too slow, a period in the wrong unit, is
    // still caught; the exact schedule is the unit tests' to hold.
    constexpr double kSlowdown = 4;
    constexpr double kAllowanceMs = 500;
    struct Case {
        int fps, frames;  // runs of a quarter of a second or more
        bool kept;        // false: a frame may take longer than a turn
    } cases[] = {{4, 2, true}, {25, 25, true}, {60, 60, true}, {1000, 250, false}};
    for (const demo& d : kDemos)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(c.fps));
            const std::string dir = d.scratch();
            const int bpp = &d == &kRing ? 32 : 16;
            const run_result r = dummy_run(rt(), d, bpp, c.frames, dir, "",
                                           {{"RINGTUBE_FPS", std::to_string(c.fps)}});
            ASSERT_EQ(r.status, 0) << r.err;
            const double fps = expect_report(r.out, d.program, size_at(d, 1), bpp);
            // The frames take at least frames / fps seconds, which the
            // millisecond ticks at both ends may shorten by one: 60 a second
            // paced in whole milliseconds (62.5) is too many.
            const double most = c.frames * 1000.0 / (std::floor(c.frames * 1000.0 / c.fps) - 1);
            EXPECT_LE(fps, most);
            const double schedule_ms = c.frames * 1000.0 / c.fps;
            const double least = c.kept ? c.frames * 1000.0 / (kSlowdown * schedule_ms + kAllowanceMs) : 0;
            EXPECT_GT(fps, least);
        }
}

// Up to 16 times, which fills screens up to 8K (7680 x 4320) with tubewarp
// and up to 5K with ringspin. A screen smaller than the picture itself has
// no scale that fits: the demo runs at 1, as it would without the variable,
// and says so.
TEST_P(WatchRuntime, AutoScaleIsTheLargestThatFitsTheScreen)
{
    struct Case {
        const char* screen;
        int w, h;
        int ring, tube;  // the scales expected
    } cases[] = {{"1024x768", 1024, 768, 3, 2},   {"1920x1080", 1920, 1080, 5, 4},
                 {"3840x2160", 3840, 2160, 10, 8}, {"7680x4320", 7680, 4320, 16, 16},
                 {"320x200", 320, 200, 1, 1},      {"300x200", 300, 200, 1, 1}};
    for (const demo& d : kDemos) {
        const int bpp = &d == &kRing ? 32 : 16;
        const std::string plain = d.scratch();
        ASSERT_EQ(dummy_run(rt(), d, bpp, 1, plain, "1", {}).status, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d.name) + " on " + c.screen);
            const int n = &d == &kRing ? c.ring : c.tube;
            const std::string dir = d.scratch();
            const run_result r = dummy_run(rt(), d, bpp, 1, dir, "1",
                                           {{"RINGTUBE_SCALE", "auto"}, {"SPY_SCREEN", c.screen}});
            ASSERT_EQ(r.status, 0) << r.err;
            const bool fits = d.w <= c.w && d.h <= c.h;
            EXPECT_EQ(r.err, fits ? "" : "Note: RINGTUBE_SCALE=auto: no scale fits the " + std::to_string(d.w) +
                                             " x " + std::to_string(d.h) + " picture on the " +
                                             std::to_string(c.w) + " x " + std::to_string(c.h) +
                                             " screen; running at scale 1, as without RINGTUBE_SCALE\n");
            expect_report(r.out, d.program, mode_at(rt(), d, n, c.w, c.h), bpp);
            // The scale the mode was opened at is the one the copies use.
            expect_widened(capture_of(dir, 1), capture_of(plain, 1), n, d.first_line);
        }
    }
}

// A scale past the screen is refused with a message, rather than shown
// partly off it or shrunk: tubewarp's window on both runtimes, and
// ringspin's full screen under the layer over SDL2, which would shrink it
// onto the desktop by a fraction. The classic library may switch the screen
// to a larger mode, so it is asked (its dummy driver gives any), and
// refuses when the display has none (AScaleTheFullScreenCannotHaveIsRefused).
TEST_P(WatchRuntime, AModeLargerThanTheScreenIsRefused)
{
    const bool compat = *rt().library_path != '\0';
    struct Case {
        const demo& d;
        const char* screen;
        int scale;
        const char* refusal;  // nullptr: runs
    } cases[] = {
        {kTube, "1024x768", 6,
         "Error: a 1536 x 1542 window for RINGTUBE_SCALE (scale 6) is larger than the 1024 x 768 screen: "
         "try a smaller scale, or auto\n"},
        {kTube, "1024x768", 3,
         "Error: a 768 x 771 window for RINGTUBE_SCALE (scale 3) is larger than the 1024 x 768 screen: "
         "try a smaller scale, or auto\n"},
        {kTube, "1024x768", 2, nullptr},
        {kTube, "512x514", 2, nullptr},
        {kTube, "511x514", 2,
         "Error: a 512 x 514 window for RINGTUBE_SCALE (scale 2) is larger than the 511 x 514 screen: "
         "try a smaller scale, or auto\n"},
        {kRing, "1024x768", 4,
         compat ? "Error: the display has no 1280 x 800 mode for RINGTUBE_SCALE (scale 4): try a smaller scale, "
                  "or auto\n"
                : nullptr},
        {kRing, "1280x800", 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.d.name) + " at scale " + std::to_string(c.scale) + " on " + c.screen);
        const int bpp = &c.d == &kRing ? 32 : 16;
        const run_result r = dummy_run(rt(), c.d, bpp, 1, c.d.scratch(), "",
                                       {{"RINGTUBE_SCALE", std::to_string(c.scale)}, {"SPY_SCREEN", c.screen}});
        if (c.refusal == nullptr) {
            EXPECT_EQ(r.status, 0) << r.err;
            expect_report(r.out, c.d.program, size_at(c.d, c.scale), bpp);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.refusal);
        }
    }
}

TEST_P(WatchRuntime, AutoScaleOnAnXServerFillsItsScreen)
{
    // 1024 x 768: ringspin 3 times (960 x 600), tubewarp 2 times (512 x 514).
    for (const demo& d : kDemos) {
        SCOPED_TRACE(d.name);
        xserver x(24, 1024, 768);
        ASSERT_TRUE(x.ok());
        const run_result r =
            run_until_key(x, d.program, d.window,
                          x_env(rt(), x.display(), {{"RINGTUBE_SCALE", "auto"}, {"RINGTUBE_FPS", "60"}}),
                          d.scratch());
        EXPECT_EQ(r.status, 0) << r.err;
        const double fps = expect_report(r.out, d.program, mode_at(rt(), d, &d == &kRing ? 3 : 2, 1024, 768),
                                         &d == &kRing ? 32 : 16);
        EXPECT_GT(fps, 0);
        EXPECT_LE(fps, 60 * 1.05);
    }
}

// A scaled tubewarp on a display shows the frames of a plain run: on a
// 16-bit display pixel for pixel, and on a 24-bit one (32-bit pixels),
// where the zoom widens the colours itself, in the colours SDL gives a plain
// run's 16-bit frame there.
TEST_P(WatchRuntime, ScaledTubeFramesOnXDisplaysAreThePlainFrames)
{
    for (int depth : {16, 24}) {
        xserver x(depth, 4096, 4112);  // room for the largest scale, 16
        ASSERT_TRUE(x.ok());
        const auto tube_run = [&](const std::string& dir, const std::string& scale) {
            return run({kTubewarp}, x_env(rt(), x.display(),
                                          {{"LD_PRELOAD", kSpy}, {"SPY_QUIT_AFTER", "3"},
                                           {"SPY_CAPTURE_FRAMES", "1,3"}, {"SPY_CAPTURE_DIR", dir},
                                           {"RINGTUBE_SCALE", scale}}),
                       dir);
        };
        const std::string plain = scratch_with_texture();
        const run_result p = tube_run(plain, "");
        ASSERT_EQ(p.status, 0) << p.err;
        for (int n : {2, 8, 16}) {
            SCOPED_TRACE("X at " + std::to_string(depth) + " bits, scale " + std::to_string(n));
            const std::string dir = scratch_with_texture();
            const run_result r = tube_run(dir, std::to_string(n));
            ASSERT_EQ(r.status, 0) << r.err;
            expect_report(r.out, kTubewarp, size_at(kTube, n), 16);
            for (int frame : {1, 3}) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                const captured_frame scaled = capture_of(dir, frame);
                // 32-bit pixels on a 24-bit display: SDL converts nothing more.
                EXPECT_EQ(scaled.bytes_per_pixel, depth == 16 ? 2 : 4);
                expect_widened(scaled, capture_of(plain, frame), n, kTube.first_line);
            }
        }
    }
}

// What users see on the screens of today, with RINGTUBE_SCALE=auto: every
// screen pixel of the picture is one pixel of the frame the program
// presented, whole: no stretch to the screen's size, no smoothing.
TEST_P(WatchRuntime, AScaledPictureReachesTheScreenPixelForPixel)
{
    struct Case {
        int w, h;
        int ring, tube;  // the scales auto takes
    } cases[] = {{1366, 768, 3, 2}, {1920, 1080, 5, 4}};
    for (const Case& c : cases)
        for (const demo& d : kDemos) {
            const std::string screen = std::to_string(c.w) + "x" + std::to_string(c.h);
            SCOPED_TRACE(std::string(d.name) + " on " + screen);
            xserver x(24, c.w, c.h);
            ASSERT_TRUE(x.ok());
            const std::string dir = d.scratch();
            constexpr int kShownFrame = 3;
            child prog({d.program}, x_env(rt(), x.display(),
                                          {{"LD_PRELOAD", kSpy}, {"RINGTUBE_SCALE", "auto"},
                                           {"RINGTUBE_FPS", "60"}, {"SPY_CAPTURE_DIR", dir},
                                           {"SPY_CAPTURE_FRAMES", std::to_string(kShownFrame)},
                                           {"SPY_HOLD_AFTER", std::to_string(kShownFrame)}}),
                       dir);
            bool held = false;
            for (int i = 0; i < 200 && !held && prog.running(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                held = access((dir + "/held").c_str(), F_OK) == 0;
            }
            ASSERT_TRUE(held) << "frame " << kShownFrame << " was never presented";
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // for the server to show it
            const std::string window = d.full_screen ? "" : x.wait_window(d.window);
            const screen_shot shot = take_screen_shot(x, window, dir + "/screen.xwd");
            prog.signal(SIGKILL);
            prog.wait(std::chrono::seconds(10));
            const int n = &d == &kRing ? c.ring : c.tube;
            expect_shown(shot, capture_of(dir, kShownFrame), d.w * n, d.h * n, d.first_line * n,
                         std::string(d.name) + "-" + rt().name + "-" + screen);
        }
}


// On an X server of 1024 x 768, ringspin at scale 8 would be 2560 x 1600:
// the classic library finds no such mode, and the layer over SDL2 would
// shrink one onto the desktop (8-pixel lines became 5 or 6). Both refuse
// it, in the same words.
TEST_P(WatchRuntime, AScaleTheFullScreenCannotHaveIsRefused)
{
    xserver x(24, 1024, 768);
    ASSERT_TRUE(x.ok());
    // Were it opened, the spy would end the run after two frames.
    const run_result r = run({kRingspin},
                             x_env(rt(), x.display(),
                                   {{"RINGTUBE_SCALE", "8"}, {"LD_PRELOAD", kSpy}, {"SPY_QUIT_AFTER", "2"}}),
                             scratch_with_picture());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: the display has no 2560 x 1600 mode for RINGTUBE_SCALE (scale 8): try a smaller "
                     "scale, or auto\n");
}

// The layer over SDL2 opens no mode at all on an 8-bit display, whatever
// the size: the message names the display's depth, not the scale, after the
// system's two lines at scale 1. The classic library opens one there, which
// ringspin refuses by its depth and tubewarp draws in at 16 bits.
TEST_P(WatchRuntime, AnEightBitDisplayIsBlamedNotTheScale)
{
    const bool compat = *rt().library_path != '\0';
    xserver x(8, 1024, 768);
    ASSERT_TRUE(x.ok());
    for (const demo& d : kDemos)
        for (const char* scale : {"", "2", "auto"}) {
            SCOPED_TRACE(std::string(d.name) + " at RINGTUBE_SCALE=" + scale);
            const run_result r = run({d.program},
                                     x_env(rt(), x.display(),
                                           {{"RINGTUBE_SCALE", scale}, {"LD_PRELOAD", kSpy}, {"SPY_QUIT_AFTER", "2"}}),
                                     d.scratch());
            if (compat) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, *scale == '\0' ? "Erreur :\n  Impossible de se connecter au Display\n" + kNoModeAtThisDepth
                                                : "Error: " + kNoModeAtThisDepth);
            } else if (&d == &kRing) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "Error: Not 16 or 32 bpp (depth = 8)\n");
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(lines_of(r.out).size(), 11u) << r.out;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(BothRuntimes, WatchRuntime, ::testing::Values(0, 1), runtime_name);
