// ringspin: two interlocked flat-shaded rings turning in front of a still
// picture, interlaced by scan line. Prints a run report when a key ends it.
#include "3d.h"
#include "datafile.h"
#include "driver.h"
#include "fps.h"
#include "main.h"
#include "trifill.h"
#include "watch.h"
#include "xutils.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr const char* kTitle = "demo";

uint8_t data[kPictureBytes];  // the picture in the surface's format

// Where the scaled picture starts on the locked surface: a full-screen mode
// may be larger than the picture (see full_screen_mode).
uint8_t* picture_pixels()
{
    return centred_picture(screen, kBufferWidth * scale, kBufferHeight * scale);
}

// Ends the run before the first frame: the display is closed first, so the
// message is not hidden behind a full screen. The reason is taken before.
[[noreturn]] void fail_background(const char* what, const std::string& path, const std::string& why)
{
    close_x();
    std::fprintf(stderr, "Error: cannot %s the background picture '%s' (%s)\n", what, path.c_str(),
                 why.c_str());
    std::exit(1);
}

void load_background(int factor)
{
    const data_file_search found = find_data_file(kPictureFile);
    if (found.path.empty()) {
        close_x();
        std::fprintf(stderr, "Error: cannot open the background picture '%s': tried %s\n",
                     kPictureFile, tried_places(found).c_str());
        std::exit(1);
    }
    std::string why;
    std::FILE* fichier = open_data_file(found.path, why);
    if (fichier == nullptr)
        fail_background("open", found.path, why);
    if (!convert_picture(fichier, screen->format, factor, data))
        fail_background("read", found.path, std::strerror(errno));
    trifill = factor == 2 ? trifill16 : trifill32;
    const size_t line_bytes = size_t{kBufferWidth} * factor;
    if (SDL_LockSurface(screen) == 0) {
        copy_picture_lines(picture_pixels(), screen->pitch, data, line_bytes, scale);
        SDL_UnlockSurface(screen);
    }
    std::fclose(fichier);
}
}  // namespace

int main(int argc, char** argv)
{
    switch (read_options(argc, argv)) {
    case option_action::help:
        print_usage(stdout, argv[0]);
        std::exit(output_written("usage text") ? 0 : 1);
    case option_action::try_help:
        print_try(stdout, argv[0]);
        std::exit(output_written("usage hint") ? 0 : 1);
    case option_action::run:
        break;
    }

    const watch_request watch = read_watch_request();
    set_fps_limit(watch.fps);
    scale = watch.scale;

    init_3d();
    init_x(0, 0, kBufferWidth, kBufferHeight, 0, kTitle);
    const int factor = bytes_per_pixel(depth);
    if (!usable_factor(factor)) {
        std::printf("Error: Not 16 or 32 bpp (depth = %d)\n", depth);
        close_x();
        std::exit(1);
    }
    if (!surface_fits(screen->w, screen->h, screen->pitch, factor, scale))
        fail_surface_room(kBufferWidth * scale, kBufferHeight * scale);
    load_background(factor);

    init_fps();
    const size_t line_bytes = size_t{kBufferWidth} * factor;
    const size_t pitch = screen->pitch;
    // Every frame is drawn on cleared even lines: the buffer starts zeroed,
    // and each frame's lines are cleared as they are copied out.
    while (event_x()) {
        refresh();
        next_fps();
        if (SDL_LockSurface(screen) == 0) {
            copy_and_clear_even_lines(picture_pixels(), pitch, buffer, line_bytes, scale);
            SDL_UnlockSurface(screen);
        } else {
            clear_even_lines(buffer, line_bytes);
        }
        pace_fps();
        SDL_Flip(screen);
    }

    aff_fps(argv[0]);
    close_x();
    std::exit(output_written("run report") ? 0 : 1);
}
