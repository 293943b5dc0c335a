// ringspin: two interlocked flat-shaded rings turning in front of a still
// picture, interlaced by scan line. Prints a run report when a key ends it.
#include "3d.h"
#include "datafile.h"
#include "display_messages.h"
#include "driver.h"
#include "fps.h"
#include "frame_limit.h"
#include "frame_pacing.h"
#include "output_check.h"
#include "report_extras.h"
#include "run_settings.h"
#include "torus.h"
#include "trifill.h"
#include "video_mode.h"
#include "xutils.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr const char* kTitle = "demo";

uint8_t data[kPictureBytes];  // the picture in the surface's format

// --help and a bad option end the run here, with the usage text or the
// line that points to it.
void handle_options(int argc, char** argv)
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
}

// The bytes a pixel of the mode's depth; a depth the filler cannot draw at,
// or a surface too small for the scaled copies, ends the run.
int check_depth(const x_mode& mode)
{
    const int factor = bytes_per_pixel(mode.depth);
    if (!usable_factor(factor)) {
        std::printf("Error: Not 16 or 32 bpp (depth = %d)\n", mode.depth);
        close_x();
        std::exit(1);
    }
    if (!surface_fits(screen->w, screen->h, screen->pitch, factor, mode.scale))
        fail_surface_room(kBufferWidth * mode.scale, kBufferHeight * mode.scale);
    return factor;
}

// Where the picture scaled n times starts on the locked surface: a scaled
// full-screen mode may be larger than the picture (see open_mode).
uint8_t* picture_pixels(int n)
{
    return centred_picture(screen, kBufferWidth * n, kBufferHeight * n);
}

// The picture onto the odd lines of the screen.
void load_background(const x_mode& mode, int factor)
{
    data_file_error error;
    const std::string path = locate_data_file(kPictureFile, error);
    if (path.empty() || !load_picture(path, layout_of(screen->format), factor, data, error))
        fail_opened(data_file_message(kPictureRole, error));
    const size_t line_bytes = size_t{kBufferWidth} * factor;
    if (SDL_LockSurface(screen) == 0) {
        copy_picture_lines(picture_pixels(mode.scale), screen->pitch, data, line_bytes, mode.scale, mode.store);
        SDL_UnlockSurface(screen);
    }
}

// Frames until a key, a quit request, a signal or the last frame of a
// fixed-length run. Every frame is drawn on cleared even lines: the buffer
// starts zeroed, and each frame's lines are cleared as they are copied out.
// Nothing but the copy writes the screen's even lines, so after a copy they
// are zero outside the region it drew, and the next copy leaves those
// pixels alone. Before the first they may hold anything.
void run_frames(const x_mode& mode, int factor, const run_settings& settings)
{
    frame_budget budget = limit_frames(settings.frames);
    frame_pacer pacer = start_pacing(settings.fps);
    const size_t line_bytes = size_t{kBufferWidth} * factor;
    const size_t pitch = screen->pitch;
    buffer_region shown = kWholeBuffer;
    while (event_x() && grant_frame(budget)) {
        const buffer_region drawn = torus::refresh();
        if (SDL_LockSurface(screen) == 0) {
            copy_and_clear_even_lines(picture_pixels(mode.scale), pitch, buffer, line_bytes, mode.scale, drawn,
                                      shown, mode.store);
            shown = drawn;
            SDL_UnlockSurface(screen);
        } else {
            clear_even_lines(buffer, line_bytes, drawn);
        }
        if (!pace(pacer))
            break;  // a signal ends the run before this frame's turn
        next_fps();
        SDL_Flip(screen);
    }
}

// The checksum of the screen as shown last, at its own size; 0, which no
// run's frame is expected to give, when the screen cannot be read.
uint32_t shown_checksum(int factor, int n)
{
    if (SDL_LockSurface(screen) != 0)
        return 0;
    const uint32_t crc = screen_checksum(picture_pixels(n), screen->pitch, factor, n);
    SDL_UnlockSurface(screen);
    return crc;
}
}  // namespace

int main(int argc, char** argv)
{
    handle_options(argc, argv);
    const run_settings settings = read_run_settings();
    torus::init_3d();
    const x_mode mode = init_x(0, 0, kBufferWidth, kBufferHeight, 0, kTitle, settings.scale);
    const int factor = check_depth(mode);
    trifill = factor == 2 ? trifill16 : trifill32;
    load_background(mode, factor);

    init_fps();
    run_frames(mode, factor, settings);

    aff_fps(argv[0]);
    print_extra_lines(stdout, settings.extras, settings.extras.checksum ? shown_checksum(factor, mode.scale) : 0);
    close_x();
    std::exit(output_written("run report") ? 0 : 1);
}
