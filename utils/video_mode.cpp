// Opening the video mode for a frame at a scale, and saying why when the
// display has none.
#include "video_mode.h"
#include "compat_layer.h"
#include "display_messages.h"
#include "event_gate.h"
#include "mode_wait.h"
#include "run_settings.h"
#include "video_driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// The size of the screen as SDL reports it before any mode is set; 0 x 0
// when it does not know.
void screen_size(int& w, int& h)
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    w = info != nullptr ? info->current_w : 0;
    h = info != nullptr ? info->current_h : 0;
}

// The layer over SDL2 opens no mode at all, at any size, on a display whose
// depth SDL2 has no pixel format for: one of 8 bits, with a palette, which
// it reports as 0 bits per pixel. The scale is not to blame then. (A 30-bit
// display is reported as 0 too, and opens its modes.)
bool depth_refused()
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    return compat_layer() && info != nullptr && info->vfmt != nullptr && info->vfmt->BitsPerPixel < 15;
}

std::string depth_refusal()
{
    const int bits = SDL_GetVideoInfo()->vfmt->BitsPerPixel;
    const std::string why = bits > 0 ? "it cannot draw at the display's depth of " + std::to_string(bits) +
                                           " bits per pixel"
                                     : "it has no pixel format for the display's depth (an 8-bit display, "
                                       "with a palette, has none)";
    return "SDL opens no video mode on this display, whatever the scale: " + why +
           "; run the display at 16 or 24 bits per pixel";
}

// What SDL said of its last failure; the browser's SDL keeps no such text.
std::string sdl_error()
{
#if defined(__EMSCRIPTEN__)
    return "";
#else
    return SDL_GetError();
#endif
}

// A scaled mode the display cannot show: status 1.
[[noreturn]] void refuse_scaled_mode(int w, int h, int n)
{
    SDL_Quit();
    std::fprintf(stderr,
                 "Error: the display has no %d x %d mode for RINGTUBE_SCALE (scale %d): try a smaller scale, "
                 "or auto\n",
                 w, h, n);
    std::exit(1);
}
}  // namespace

x_mode start_mode(int W, int H, int asked_scale)
{
    start_video();
    x_mode mode;
    mode.scale = mode_scale(asked_scale, W, H);
    mode.frame_w = W;
    mode.frame_h = H;
    return mode;
}

void finish_mode(x_mode& mode, const char* Name)
{
    mode.store = store_for_screen(size_t(screen->pitch) * size_t(screen->h));
    catch_ending_signals();
    SDL_WM_SetCaption(Name, Name);
    filter_events();
}

int mode_scale(int asked, int W, int H)
{
    if (asked != kAutoScale)
        return asked;
    int screen_w = 0;
    int screen_h = 0;
    screen_size(screen_w, screen_h);
    // The picture at its own size is what a run without the variable shows,
    // which is what a user who asked for the best fit would rather have
    // than nothing: it still runs, and says so.
    if (screen_w > 0 && screen_h > 0 && (W > screen_w || H > screen_h))
        std::fprintf(stderr,
                     "Note: RINGTUBE_SCALE=auto: no scale fits the %d x %d picture on the %d x %d screen; "
                     "running at scale 1, as without RINGTUBE_SCALE\n",
                     W, H, screen_w, screen_h);
    return fitting_scale(screen_w, screen_h, W, H);
}

SDL_Surface* open_mode(int W, int H, int n, int bpp, Uint32 flags)
{
    const int w = W * n;
    const int h = H * n;
    int screen_w = 0;
    int screen_h = 0;
    screen_size(screen_w, screen_h);
    const bool screen_known = screen_w > 0 && screen_h > 0;
    const bool fits = w <= screen_w && h <= screen_h;
    const bool full_screen = (flags & SDL_FULLSCREEN) != 0;
    // A window may not be larger than the desktop. Nor may a full-screen
    // mode under the layer over SDL2, which shrinks such a mode onto the
    // desktop, by a fraction and smoothed; the classic library may switch
    // the screen to a larger mode, so it is asked.
    if (n > 1 && screen_known && !fits && (!full_screen || compat_layer())) {
        if (full_screen)
            refuse_scaled_mode(w, h, n);
        SDL_Quit();
        std::fprintf(stderr,
                     "Error: a %d x %d window for RINGTUBE_SCALE (scale %d) is larger than the "
                     "%d x %d screen: try a smaller scale, or auto\n",
                     w, h, n, screen_w, screen_h);
        std::exit(1);
    }
    // That layer stretches a full-screen mode over the whole desktop, but
    // shows one of the desktop's own size pixel for pixel.
    const bool desktop_sized = n > 1 && full_screen && compat_layer() && screen_known && fits;
    const int mode_w = desktop_sized ? screen_w : w;
    const int mode_h = desktop_sized ? screen_h : h;
    SDL_Surface* surface = set_mode_within_wait(mode_w, mode_h, bpp, flags);
    if (surface != nullptr)
        return surface;
    const std::string sdl_says = sdl_error();
    // At scale 1 the display is taken to be missing, as ever; the last line
    // says why.
    if (n == 1)
        fail_display_because(depth_refused() ? depth_refusal()
                                             : "The display has no " + std::to_string(w) + " x " +
                                                   std::to_string(h) + " mode" +
                                                   (sdl_says.empty() ? "" : ": " + sdl_says));
    if (depth_refused()) {
        const std::string why = depth_refusal();
        SDL_Quit();
        std::fprintf(stderr, "Error: %s\n", why.c_str());
        std::exit(1);
    }
    refuse_scaled_mode(w, h, n);
}

uint8_t* centred_picture(SDL_Surface* s, int w, int h)
{
    const size_t x = size_t(s->w - w) / 2;
    const size_t y = size_t(s->h - h) / 2;
    return static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}
