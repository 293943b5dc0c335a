// Shared pieces of the end-to-end tests: where the programs are, the
// environments they run in, and what a run report looks like.
#pragma once

#include "process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline const std::string kRingspin = RINGSPIN_BIN;
inline const std::string kTubewarp = TUBEWARP_BIN;
inline const std::string kSpy = SDLSPY_LIB;

// What a demo writes on standard error when it finds no display: the
// system's two lines, then what to do.
inline const std::string kNoDisplay =
    "Erreur :\n  Impossible de se connecter au Display\n"
    "Set DISPLAY to an X display (DISPLAY=:0), or SDL_VIDEODRIVER=dummy on the compatibility runtime for a "
    "run with no screen (see the manual)\n";

// Why the layer over SDL2 opens no mode on an 8-bit display, at any scale.
inline const std::string kNoModeAtThisDepth =
    "SDL opens no video mode on this display, whatever the scale: it has no pixel format for the display's "
    "depth (an 8-bit display, with a palette, has none); run the display at 16 or 24 bits per pixel\n";

// Skips the test, with the reason, when the system lacks the runtime: one
// runtime never stands in for the other.
#define SKIP_WITHOUT_RUNTIME(runtime)                      \
    do {                                                   \
        if (*(runtime).missing != '\0')                    \
            GTEST_SKIP() << (runtime).name << " runtime: " << (runtime).missing; \
    } while (false)

// A test run once under each SDL runtime, named after it; skipped under one
// the system lacks.
class runtime_test : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SKIP_WITHOUT_RUNTIME(rt()); }
    const sdl_runtime& rt() const { return kRuntimes[GetParam()]; }
};

inline std::string runtime_name(const ::testing::TestParamInfo<int>& info)
{
    return kRuntimes[info.param].name;
}

// The environment of a run on SDL's dummy driver under one runtime, with
// the test's SDL spy preloaded.
env_changes dummy_env(const sdl_runtime& rt, const env_changes& more = {});

// The environment of a run on an X server under one runtime.
env_changes x_env(const sdl_runtime& rt, const std::string& display, const env_changes& more = {});

// Checks the eleven lines of a run report; returns the FPS it shows.
double expect_report(const std::string& out, const std::string& prog, const std::string& size, int depth);

// Writes a 320 x 100 picture of big-endian words, word(x, y) for each pixel;
// a short file when bytes < 64000.
void write_picture(const std::string& path, uint16_t (*word)(int x, int y), size_t bytes = 64000);

// A texel that tells its row and column apart from every other.
uint16_t texel_of(int u, int v);
// A fresh directory holding a texture.data made of texel_of.
std::string scratch_with_texture();

// A frame the spy captured: the surface as SDL had it when it was presented.
struct captured_frame {
    int w = 0, h = 0, bytes_per_pixel = 0;
    uint32_t rmask = 0, gmask = 0, bmask = 0;
    std::vector<uint8_t> pixels;  // rows of w pixels, back to back
    uint32_t at(int x, int y) const;
    bool ok() const { return w > 0; }
};
captured_frame read_capture(const std::string& path);

// A pixel's colour as 0x00RRGGBB, from a pixel value and the masks of its
// format: channels of fewer than 8 bits are widened by shifting, the low bits
// zero, as classic SDL shows a 16-bit surface on a 24-bit display.
uint32_t rgb_of(uint32_t pixel, uint32_t rmask, uint32_t gmask, uint32_t bmask);
inline uint32_t rgb_of(const captured_frame& f, uint32_t pixel)
{
    return rgb_of(pixel, f.rmask, f.gmask, f.bmask);
}

// What an X server shows: its whole screen, or one window, as xwd takes it.
struct screen_shot {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows back to back
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
    bool ok() const { return w > 0; }
};
// The window with id `window`, or the whole screen when it is empty; the xwd
// file is left at path. Empty when xwd fails or writes what this cannot read.
screen_shot take_screen_shot(xserver& x, const std::string& window, const std::string& path);

// Runs program on x until a key press ends it, after checking that pointer
// motion, a button and a key release did not. window is the window's name.
run_result run_until_key(xserver& x, const std::string& program, const std::string& window,
                         const env_changes& env, const std::string& cwd);

// SIGINT ends a run on the dummy driver as a quit request would.
run_result run_until_sigint(const std::string& program, const env_changes& env,
                            const std::string& cwd);

// Waits until SDL in the child has taken over SIGINT (so that a SIGINT
// becomes a quit request).
bool wait_sigint_caught(int pid);
