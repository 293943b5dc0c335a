// Both demos as users watch them: RINGTUBE_FPS holds the frames to a rate
// and RINGTUBE_SCALE widens them, under both SDL runtimes; the frames stay
// those of a plain run, and bad values stop a demo before it opens anything.
#include "e2e_support.h"

#include <cstring>

namespace {
const std::string kNoDisplay = "Erreur :\n  Impossible de se connecter au Display\n";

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
};
const demo kDemos[] = {
    {"ringspin", kRingspin, 320, 200, scratch_with_picture, "^demo$", 0},
    {"tubewarp", kTubewarp, 256, 257, scratch_with_texture, "tubewarp", 1},
};
const demo& kRing = kDemos[0];
const demo& kTube = kDemos[1];

std::string size_at(const demo& d, int n)
{
    return std::to_string(d.w * n) + "x" + std::to_string(d.h * n);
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
// line first_line on. (The line a demo never draws holds what SDL left there:
// classic SDL's dummy driver draws its mouse pointer into the surface.)
void expect_widened(const captured_frame& scaled, const captured_frame& plain, int n, int first_line)
{
    ASSERT_TRUE(plain.ok() && scaled.ok());
    ASSERT_EQ(scaled.w, plain.w * n);
    ASSERT_EQ(scaled.h, plain.h * n);
    ASSERT_EQ(scaled.bytes_per_pixel, plain.bytes_per_pixel);
    for (int y = first_line * n; y < scaled.h; ++y)
        for (int x = 0; x < scaled.w; ++x)
            ASSERT_EQ(scaled.at(x, y), plain.at(x / n, y / n)) << "screen pixel (" << x << ", " << y << ")";
}

class WatchRuntime : public runtime_test {};
}  // namespace

TEST(WatchVariables, BadValuesStopBeforeTheDisplayOpens)
{
    const std::string fps_allowed = "give a whole number of frames a second from 1 to 1000\n";
    const std::string scale_allowed = "give a whole number from 1 to 8, or auto\n";
    struct Case {
        const char* variable;
        const char* value;
        bool allowed;
    } cases[] = {
        {"RINGTUBE_FPS", "0", false},      {"RINGTUBE_FPS", "1001", false},
        {"RINGTUBE_FPS", "-60", false},    {"RINGTUBE_FPS", "59.94", false},
        {"RINGTUBE_FPS", "60fps", false},  {"RINGTUBE_FPS", "auto", false},
        {"RINGTUBE_FPS", " 60", false},    {"RINGTUBE_FPS", "4294967356", false},
        {"RINGTUBE_SCALE", "0", false},    {"RINGTUBE_SCALE", "9", false},
        {"RINGTUBE_SCALE", "2x", false},   {"RINGTUBE_SCALE", "Auto", false},
        {"RINGTUBE_SCALE", "1.5", false},  {"RINGTUBE_SCALE", "-2", false},
        // Allowed values go on to open the display, which is not there.
        {"RINGTUBE_FPS", "1", true},       {"RINGTUBE_FPS", "1000", true},
        {"RINGTUBE_FPS", "", true},        {"RINGTUBE_SCALE", "8", true},
        {"RINGTUBE_SCALE", "auto", true},  {"RINGTUBE_SCALE", "", true},
    };
    for (const demo& d : kDemos)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d.name) + " " + c.variable + "=" + c.value);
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
            const run_result r = dummy_run(rt(), c.d, c.bpp, 3, dir, "1,3",
                                           {{"RINGTUBE_FPS", "100"}, {"RINGTUBE_SCALE", std::to_string(n)}});
            ASSERT_EQ(r.status, 0) << r.err;
            expect_report(r.out, c.d.program, size_at(c.d, n), c.bpp);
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
            expect_report(r.out, c.d.program, size_at(c.d, n), c.bpp);
        }
}

TEST_P(WatchRuntime, APacedReportNeverShowsMoreThanTheLimit)
{
    struct Case {
        int fps, frames;  // runs of a quarter of a second or more
    } cases[] = {{4, 1}, {25, 8}, {60, 20}, {1000, 250}};
    for (const demo& d : kDemos)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(c.fps));
            const std::string dir = d.scratch();
            const int bpp = &d == &kRing ? 32 : 16;
            const run_result r = dummy_run(rt(), d, bpp, c.frames, dir, "",
                                           {{"RINGTUBE_FPS", std::to_string(c.fps)}});
            ASSERT_EQ(r.status, 0) << r.err;
            const double fps = expect_report(r.out, d.program, size_at(d, 1), bpp);
            EXPECT_GT(fps, 0);
            EXPECT_LE(fps, c.fps * 1.05);
        }
}

TEST_P(WatchRuntime, AutoScaleIsTheLargestThatFitsTheScreen)
{
    struct Case {
        const char* screen;
        int ring, tube;  // the scales expected
    } cases[] = {{"1024x768", 3, 2}, {"1920x1080", 5, 4}, {"300x200", 1, 1}, {"7680x4320", 8, 8}};
    for (const Case& c : cases)
        for (const demo& d : kDemos) {
            SCOPED_TRACE(std::string(d.name) + " on " + c.screen);
            const std::string dir = d.scratch();
            const int bpp = &d == &kRing ? 32 : 16;
            const run_result r = dummy_run(rt(), d, bpp, 1, dir, "",
                                           {{"RINGTUBE_SCALE", "auto"}, {"SPY_SCREEN", c.screen}});
            ASSERT_EQ(r.status, 0) << r.err;
            expect_report(r.out, d.program, size_at(d, &d == &kRing ? c.ring : c.tube), bpp);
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
        const double fps = expect_report(r.out, d.program, size_at(d, &d == &kRing ? 3 : 2),
                                         &d == &kRing ? 32 : 16);
        EXPECT_GT(fps, 0);
        EXPECT_LE(fps, 60 * 1.05);
    }
}

INSTANTIATE_TEST_SUITE_P(BothRuntimes, WatchRuntime, ::testing::Values(0, 1), runtime_name);

TEST(WatchVariables, AScaleTheFullScreenCannotHaveIsNamed)
{
    // The classic library opens no full-screen mode larger than the screen;
    // the layer over SDL2 opens a window of that size instead.
    SKIP_WITHOUT_RUNTIME(kRuntimes[0]);
    xserver x(24, 1024, 768);
    ASSERT_TRUE(x.ok());
    const run_result r = run({kRingspin}, x_env(kRuntimes[0], x.display(), {{"RINGTUBE_SCALE", "8"}}),
                             scratch_with_picture());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: the display has no 2560 x 1600 mode for RINGTUBE_SCALE (scale 8): try a smaller scale\n");
}
