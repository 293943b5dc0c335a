// The desktop build's frames as the browser page shows them: runs a demo's
// engine and driver steps frame by frame, without a display, and writes the
// surface of each frame asked for, turned into canvas RGBA by the page's own
// conversion, to standard output, one after another.
// Usage: canvas_frame DEMO DATA_FILE FRAME...  (DEMO ringspin or tubewarp,
// frames ascending)
#include "camera.h"
#include "canvas_pixels.h"
#include "driver.h"
#include "texture.h"
#include "torus.h"
#include "trifill.h"
#include "tube.h"
#include "xutils.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
std::vector<uint8_t> rgba;

void write_surface(const uint8_t* pixels, size_t count, int bytes_per_pixel)
{
    rgba.resize(count * 4);
    surface_to_rgba(pixels, count, bytes_per_pixel, rgba.data());
    std::fwrite(rgba.data(), 1, rgba.size(), stdout);
}

[[noreturn]] void fail(const char* what, const char* detail)
{
    std::fprintf(stderr, "canvas_frame: %s%s\n", what, detail);
    std::exit(1);
}

int run_ringspin(const char* data_path, const std::vector<long>& frames)
{
    // The surface of a 32-bit X display: red in bits 16-23.
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, kBufferWidth, kBufferHeight, 32,
                                                0xFF0000, 0x00FF00, 0x0000FF, 0);
    if (surface == nullptr)
        fail("no surface: ", SDL_GetError());
    std::FILE* picture = std::fopen(data_path, "r");
    if (picture == nullptr)
        fail("cannot open ", data_path);
    static uint8_t data[kPictureBytes];
    constexpr int kFactor = 4;
    constexpr size_t kLineBytes = size_t{kBufferWidth} * kFactor;
    convert_picture(picture, surface->format, kFactor, data);
    std::fclose(picture);
    auto* const pixels = static_cast<uint8_t*>(surface->pixels);
    copy_picture_lines(pixels, surface->pitch, data, kLineBytes);

    std::vector<uint8_t> frame(size_t{kBufferWidth} * kBufferHeight * kFactor);
    const canvas c = torus_canvas(frame.data(), kFactor);
    static torus::engine e;
    static point3d points[kVertices];
    torus::init_3d();
    torus::start_engine(e);
    long n = 0;
    for (const long wanted : frames) {
        while (n < wanted) {
            const buffer_region drawn = torus::draw_frame(e, c, torus::kernels_for(current_cpu_path()), points);
            copy_and_clear_even_lines(pixels, surface->pitch, c.pixels, kLineBytes, 1, drawn);
            ++n;
        }
        // The page's surface has no padding: lines of exactly 320 pixels.
        for (int y = 0; y < kBufferHeight; ++y)
            write_surface(pixels + y * surface->pitch, kBufferWidth, kFactor);
    }
    return 0;
}
int run_tubewarp(const char* data_path, const std::vector<long>& frames)
{
    data_file_error error;
    tube::texture = tube::load_texture(data_path, error);
    if (tube::texture == nullptr)
        fail(data_file_message(kTextureRole, error).c_str(), "");
    // Line 0 of the 256 x 257 surface is never drawn and stays black.
    std::vector<uint8_t> surface(size_t{tube::kScreenSide} * tube::kScreenLines * 2);
    buffer = surface.data();
    depth = 16;
    camera_state camera;
    long n = 0;
    for (const long wanted : frames) {
        while (n < wanted) {
            const camera_view v = advance_camera(camera);
            tube::do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2,
                       v.vy2, v.vz2);
            tube::refresh();
            ++n;
        }
        write_surface(surface.data(), size_t{tube::kScreenSide} * tube::kScreenLines, 2);
    }
    return 0;
}

struct demo {
    const char* name;
    int (*run)(const char* data_path, const std::vector<long>& frames);
};

constexpr demo kDemos[] = {
    {"ringspin", run_ringspin},
    {"tubewarp", run_tubewarp},
};
}  // namespace

int main(int argc, char** argv)
{
    const demo* chosen = nullptr;
    for (const demo& d : kDemos)
        if (argc >= 4 && std::strcmp(argv[1], d.name) == 0)
            chosen = &d;
    if (chosen == nullptr)
        fail("usage: canvas_frame ringspin|tubewarp DATA_FILE FRAME...", "");
    std::vector<long> frames;
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || n < 1 || (!frames.empty() && n < frames.back()))
            fail("frames are whole numbers from 1, ascending: ", argv[i]);
        frames.push_back(n);
    }
    return chosen->run(argv[2], frames);
}
