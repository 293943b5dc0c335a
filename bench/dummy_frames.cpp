// Whole frames the way each demo makes them on SDL's dummy driver: the
// engine, the copy into a screen surface of the mode's real size and pitch
// (ringspin's interlace; tubewarp draws on the surface itself), and the
// present, under whichever SDL 1.2 runs it (LD_LIBRARY_PATH picks the
// compatibility layer). Its frame is what the run report's FPS turns into,
// to be held against the engine benchmarks' (docs/performance.md).
// Usage: dummy_frames [FRAMES] (default 20000), where the demos find their
// data files (build/bin). Prints, per demo, the depth
// the dummy driver gave, and the least and the median of the whole frame
// and of its present; a depth the demo cannot draw is said and skipped.
#include "camera.h"
#include "compat_layer.h"
#include "cpu_path.h"
#include "datafile.h"
#include "driver.h"
#include "texture.h"
#include "torus.h"
#include "trifill.h"
#include "tube.h"
#include "xutils.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
using clock_type = std::chrono::steady_clock;

// The demos' modes, as their display variants ask for them.
constexpr Uint32 kRingFlags = SDL_FULLSCREEN | SDL_HWSURFACE | SDL_ASYNCBLIT;
constexpr Uint32 kTubeFlags = SDL_HWPALETTE | SDL_ASYNCBLIT;
constexpr int kTubeDepth = 16;

double us_since(clock_type::time_point t)
{
    return std::chrono::duration<double, std::micro>(clock_type::now() - t).count();
}

struct frame_times {
    std::vector<double> whole, present;
    clock_type::time_point begin;
    explicit frame_times(long frames)
    {
        whole.reserve(size_t(frames));
        present.reserve(size_t(frames));
        begin = clock_type::now();
    }
};

void print_times(const char* demo, frame_times& t)
{
    // The mean, as the run report counts (frames over the run's time).
    const double mean = us_since(t.begin) / double(t.whole.size());
    std::sort(t.whole.begin(), t.whole.end());
    std::sort(t.present.begin(), t.present.end());
    std::printf("%s, %d bits, %s path: frame mean %.2f us (%.0f FPS), least %.2f us, median %.2f us; present "
                "least %.2f us, median %.2f us\n",
                demo, depth, cpu_path_name(current_cpu_path()), mean, 1e6 / mean, t.whole.front(),
                t.whole[t.whole.size() / 2], t.present.front(), t.present[t.present.size() / 2]);
}

void fail(const std::string& why)
{
    std::fprintf(stderr, "dummy_frames: %s\n", why.c_str());
    std::exit(1);
}

// ringspin's loop: refresh, the even lines onto the surface under its lock,
// the flip.
void run_ringspin(long frames)
{
    screen = SDL_SetVideoMode(kBufferWidth, kBufferHeight, 0, kRingFlags);
    if (screen == nullptr)
        fail(std::string("no ringspin mode: ") + SDL_GetError());
    depth = screen->format->BitsPerPixel;
    const int factor = bytes_per_pixel(depth);
    if (!usable_factor(factor) || !surface_fits(screen->w, screen->h, screen->pitch, factor)) {
        std::printf("ringspin: the dummy driver gives %d bits a pixel, which it cannot draw\n", depth);
        return;
    }
    std::vector<uint8_t> frame(size_t{kBufferWidth} * kBufferHeight * 4 + 64);
    buffer = frame.data() + (64 - reinterpret_cast<uintptr_t>(frame.data()) % 64) % 64;
    trifill = factor == 2 ? trifill16 : trifill32;
    torus::init_3d();
    const size_t line_bytes = size_t{kBufferWidth} * factor;
    const zoom_store how = store_for_screen(size_t(screen->pitch) * size_t(screen->h));
    buffer_region shown = kWholeBuffer;
    frame_times t(frames);
    for (long n = 0; n < frames; ++n) {
        const auto start = clock_type::now();
        const buffer_region drawn = torus::refresh();
        if (SDL_LockSurface(screen) == 0) {
            copy_and_clear_even_lines(static_cast<uint8_t*>(screen->pixels), screen->pitch, buffer, line_bytes, 1,
                                      drawn, shown, how);
            shown = drawn;
            SDL_UnlockSurface(screen);
        } else {
            clear_even_lines(buffer, line_bytes, drawn);
        }
        const auto flip = clock_type::now();
        SDL_Flip(screen);
        t.present.push_back(us_since(flip));
        t.whole.push_back(us_since(start));
    }
    print_times("ringspin", t);
}

// tubewarp's loop: the camera and the grid, the frame drawn on the locked
// surface, the update.
void run_tubewarp(long frames)
{
    screen = SDL_SetVideoMode(tube::kScreenSide, tube::kScreenLines, kTubeDepth, kTubeFlags);
    if (screen == nullptr)
        fail(std::string("no tubewarp mode: ") + SDL_GetError());
    depth = screen->format->BitsPerPixel;
    if (depth != kTubeDepth) {
        std::printf("tubewarp: the dummy driver gives %d bits a pixel, not 16\n", depth);
        return;
    }
    buffer = static_cast<uint8_t*>(screen->pixels);
    data_file_error error;
    const std::string path = locate_data_file(kTextureFile, error);
    tube::texture = path.empty() ? nullptr : tube::load_texture(path.c_str(), error);
    if (tube::texture == nullptr)
        fail(data_file_message(kTextureRole, error));
    camera_state camera;
    frame_times t(frames);
    for (long n = 0; n < frames; ++n) {
        const auto start = clock_type::now();
        const camera_view v = advance_camera(camera);
        tube::do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
        const bool locked = SDL_LockSurface(screen) == 0;
        tube::refresh();
        if (locked)
            SDL_UnlockSurface(screen);
        const auto update = clock_type::now();
        SDL_UpdateRect(screen, 0, 0, 0, 0);
        t.present.push_back(us_since(update));
        t.whole.push_back(us_since(start));
    }
    print_times("tubewarp", t);
}
}  // namespace

int main(int argc, char** argv)
{
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
    if (argc > 2 || frames < 1) {
        std::fprintf(stderr, "usage: %s [FRAMES]\n", argv[0]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    apply_compat_settings();  // as the demos start SDL
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0)
        fail(std::string("no dummy driver: ") + SDL_GetError());
    run_ringspin(frames);
    run_tubewarp(frames);
    SDL_Quit();
    return 0;
}
