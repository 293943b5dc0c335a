// The engine's time per frame, without Google Benchmark, so that the same
// program builds for the desktop and for WebAssembly (run under node): the
// browser build is held against the desktop's scalar path with it
// (scripts/bench-web). Built once per demo, as frame_time_ringspin and
// frame_time_tubewarp, each with its own engine.
// Usage: frame_time_DEMO PATH FRAMES, PATH one of scalar, sse2, avx2, avx512
// or best. Draws kWarmUp frames untimed (a JavaScript engine compiles the
// hot functions anew meanwhile), then FRAMES more, and prints
// "DEMO PATH NANOSECONDS" per frame of those.
#include "cpu_path.h"
#include "main.h"
#include "xutils.h"
#if RT_DEMO_RINGSPIN
#include "driver.h"
#include "trifill.h"
#else
#include "camera.h"
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr long kWarmUp = 2000;

bool choose_path(const char* name)
{
    for (const cpu_path p : kCpuPaths)
        if (std::strcmp(name, cpu_path_name(p)) == 0)
            return set_cpu_path(p);
    return std::strcmp(name, "best") == 0 && set_cpu_path(best_cpu_path());
}

#if RT_DEMO_RINGSPIN
constexpr const char* kDemo = "ringspin";

// The 32-bit frame as the driver makes it: drawn, then its lines cleared.
std::vector<uint8_t> frame(size_t{kBufferWidth} * kBufferHeight * 4);

void set_up()
{
    buffer = frame.data();
    depth = 32;
    trifill = trifill32;
    init_3d();
}

void draw_frame()
{
    refresh();
    clear_even_lines(buffer, size_t{kBufferWidth} * 4);
}
#else
constexpr const char* kDemo = "tubewarp";

std::vector<uint8_t> surface(size_t{kScreenSide} * kScreenLines * 2);
std::vector<word> texels(kTexels);
camera_state camera;

void set_up()
{
    // Any texture will do for timing: the texel reads cost the same.
    for (int k = 0; k < kTexels; ++k)
        texels[k] = static_cast<word>(k * 2654435761u >> 16);
    texture = texels.data();
    buffer = surface.data();
    depth = 16;
}

void draw_frame()
{
    const camera_view v = advance_camera(camera);
    do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
    refresh();
}
#endif
}  // namespace

int main(int argc, char** argv)
{
    const long frames = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (frames < 1) {
        std::fprintf(stderr, "usage: %s scalar|sse2|avx2|avx512|best FRAMES\n", argv[0]);
        return 2;
    }
    if (!choose_path(argv[1])) {
        std::fprintf(stderr, "%s: no path '%s' here\n", argv[0], argv[1]);
        return 2;
    }
    set_up();
    for (long n = 0; n < kWarmUp; ++n)
        draw_frame();
    const auto begin = std::chrono::steady_clock::now();
    for (long n = 0; n < frames; ++n)
        draw_frame();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
    std::printf("%s %s %.0f\n", kDemo, cpu_path_name(current_cpu_path()), spent.count() / double(frames));
    return 0;
}
