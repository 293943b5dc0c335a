// The engine's time per frame, without Google Benchmark, so that the same
// program builds for the desktop and for WebAssembly (run under node): the
// browser build is held against the desktop's scalar path with it
// (scripts/bench-web). Both engines are linked in; the first argument picks one.
// Usage: frame_time DEMO PATH FRAMES, DEMO ringspin or tubewarp, PATH one of
// scalar, sse2, avx2, avx512 or best. Draws kWarmUp frames untimed (a
// JavaScript engine compiles the hot functions anew meanwhile), then FRAMES
// more, and prints "DEMO PATH NANOSECONDS" per frame of those.
#include "camera.h"
#include "cpu_path.h"
#include "driver.h"
#include "torus.h"
#include "trifill.h"
#include "tube.h"
#include "xutils.h"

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

// The 32-bit frame as the driver makes it: drawn, then its lines cleared.
std::vector<uint8_t> torus_frame(size_t{kBufferWidth} * kBufferHeight * 4);

torus::engine ringspin_engine;
point3d ringspin_points[kVertices];

void set_up_ringspin()
{
    torus::init_3d();
    torus::start_engine(ringspin_engine);
}

void draw_ringspin()
{
    const canvas c = torus_canvas(torus_frame.data(), 4);
    const buffer_region drawn =
        torus::draw_frame(ringspin_engine, c, torus::kernels_for(current_cpu_path()), ringspin_points);
    clear_even_lines(c.pixels, c.pitch, drawn);
}

std::vector<uint8_t> tube_surface(size_t{tube::kScreenSide} * tube::kScreenLines * 2);
std::vector<tube::word> texels(tube::kTexels);
camera_state camera;

void set_up_tubewarp()
{
    // Any texture will do for timing: the texel reads cost the same.
    for (int k = 0; k < tube::kTexels; ++k)
        texels[k] = static_cast<tube::word>(k * 2654435761u >> 16);
    tube::texture = texels.data();
    buffer = tube_surface.data();
    depth = 16;
}

void draw_tubewarp()
{
    const camera_view v = advance_camera(camera);
    tube::do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
    tube::refresh();
}

struct demo {
    const char* name;
    void (*set_up)();
    void (*draw_frame)();
};

constexpr demo kDemos[] = {
    {"ringspin", set_up_ringspin, draw_ringspin},
    {"tubewarp", set_up_tubewarp, draw_tubewarp},
};
}  // namespace

int main(int argc, char** argv)
{
    const demo* chosen = nullptr;
    for (const demo& d : kDemos)
        if (argc == 4 && std::strcmp(argv[1], d.name) == 0)
            chosen = &d;
    const long frames = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
    if (chosen == nullptr || frames < 1) {
        std::fprintf(stderr, "usage: %s ringspin|tubewarp scalar|sse2|avx2|avx512|best FRAMES\n", argv[0]);
        return 2;
    }
    if (!choose_path(argv[2])) {
        std::fprintf(stderr, "%s: no path '%s' here\n", argv[0], argv[2]);
        return 2;
    }
    chosen->set_up();
    for (long n = 0; n < kWarmUp; ++n)
        chosen->draw_frame();
    const auto begin = std::chrono::steady_clock::now();
    for (long n = 0; n < frames; ++n)
        chosen->draw_frame();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
    std::printf("%s %s %.0f\n", chosen->name, cpu_path_name(current_cpu_path()), spent.count() / double(frames));
    return 0;
}
