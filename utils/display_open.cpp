// Opening the display for both display-layer variants.
#include "display_open.h"
#include "watch.h"
#include "xutils.h"
#include "zoom.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {
constexpr const char* kDriverVariable = "SDL_VIDEODRIVER";

// The drivers tried, in SDL's own order, when the user names none: those
// that show on a display, under the classic library or the layer over
// SDL2. Left to choose, SDL would go on to a text-terminal driver (aalib,
// caca), which may end the process itself when there is no terminal, or to
// one that shows nothing (offscreen, dummy). A driver that reaches its
// display through a variable is tried only when it is set: SDL2's Wayland
// probe complains on standard error without it.
struct display_driver {
    const char* name;
    const char* needs;  // the variable that names its display, or null
};
constexpr display_driver kDisplayDrivers[] = {
    {"x11", "DISPLAY"},  {"wayland", "WAYLAND_DISPLAY"}, {"dga", "DISPLAY"},
    {"fbcon", nullptr},  {"kmsdrm", nullptr},
};

constexpr size_t kDriverNameSize = 32;

// Settings of the compatibility layer over SDL2 and of SDL2 beneath it, each
// taken only where the user has not set it. By default SDL2 draws every
// frame through OpenGL, which on a machine without a graphics card is a
// software rasteriser: 10 ms and more a frame at the size of a screen.
// Its own renderer, on a plain X framebuffer, copies the frame a few times
// instead. Nearest keeps every pixel whole wherever the layer still scales
// (a window the user has it scale).
struct sdl_setting {
    const char* name;
    const char* value;
};
// SDL2 also takes over SIGINT and SIGTERM at the start of SDL_Init, before
// it reaches the display, and only queues a quit request for them: on a
// display that does not answer, the program waited there for good, deaf to
// Ctrl-C. Without its handlers they end the program until the mode is open
// (catch_ending_signals).
constexpr sdl_setting kCompatSettings[] = {
    {"SDL_RENDER_DRIVER", "software"},
    {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
    {"SDL12COMPAT_SCALE_METHOD", "nearest"},
    {"SDL_NO_SIGNAL_HANDLERS", "1"},
};

// The compatibility layer over SDL2 exports a function of its own. The
// browser's SDL is neither, and a WebAssembly program links nothing at run
// time to ask.
bool compat_layer()
{
#if defined(__EMSCRIPTEN__)
    return false;
#else
    return dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow") != nullptr;
#endif
}

#ifndef __EMSCRIPTEN__
// How long a video mode may take. The classic library waits for the
// keyboard and pointer of a full-screen mode as long as another program
// holds them, deaf to signals.
constexpr unsigned kModeWaitSeconds = 5;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
#endif

bool set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool start_sdl()
{
    return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) >= 0;
}

#ifndef __EMSCRIPTEN__
// The message of a mode that took too long, written from a signal handler.
char mode_wait_message[160];
size_t mode_wait_length = 0;

extern "C" void give_up_mode(int)
{
    // Only calls that are safe in a signal handler.
    (void)!write(STDERR_FILENO, mode_wait_message, mode_wait_length);
    _exit(1);
}

extern "C" void end_by_signal(int sig)
{
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Around SDL_SetVideoMode: an alarm that gives up, and signals that end the
// program at once, where SDL's own handlers would only queue a quit request
// nobody reads yet.
struct mode_wait {
    struct sigaction before[std::size(kEndingSignals)] {};
    struct sigaction alarm_before {};

    mode_wait(int w, int h)
    {
        const int n = std::snprintf(mode_wait_message, sizeof mode_wait_message,
                                    "Error: the display gave no %d x %d mode within %u seconds "
                                    "(another program may hold its keyboard and pointer)\n",
                                    w, h, kModeWaitSeconds);
        mode_wait_length = n > 0 ? std::min(size_t(n), sizeof mode_wait_message - 1) : 0;
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = end_by_signal;
        for (size_t k = 0; k < std::size(kEndingSignals); ++k) {
            sigaction(kEndingSignals[k], nullptr, &before[k]);
            if (before[k].sa_handler != SIG_IGN)  // what the caller ignores stays ignored
                sigaction(kEndingSignals[k], &sa, nullptr);
        }
        sa.sa_handler = give_up_mode;
        sigaction(SIGALRM, &sa, &alarm_before);
        alarm(kModeWaitSeconds);
    }
    ~mode_wait()
    {
        alarm(0);
        sigaction(SIGALRM, &alarm_before, nullptr);
        for (size_t k = 0; k < std::size(kEndingSignals); ++k)
            sigaction(kEndingSignals[k], &before[k], nullptr);
    }
    mode_wait(const mode_wait&) = delete;
    mode_wait& operator=(const mode_wait&) = delete;
};
#endif

// The size of the screen as SDL reports it before any mode is set; 0 x 0
// when it does not know.
void screen_size(int& w, int& h)
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    w = info != nullptr ? info->current_w : 0;
    h = info != nullptr ? info->current_h : 0;
}

// What to do without a display, after the two lines that say there is none.
constexpr const char* kNoDisplayHint =
    "Set DISPLAY to an X display (DISPLAY=:0), or SDL_VIDEODRIVER=dummy on the compatibility runtime "
    "for a run with no screen (see the manual)";

// The two lines, then one that says why or what to do, and status 1.
[[noreturn]] void fail_display_because(const std::string& why)
{
    std::fputs("Erreur :\n", stderr);
    std::fputs("  Impossible de se connecter au Display\n", stderr);
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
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

void fail_display()
{
    fail_display_because(kNoDisplayHint);
}

void start_video()
{
    if (compat_layer())
        for (const sdl_setting& s : kCompatSettings)
            setenv(s.name, s.value, 0);  // 0: the user's own value stays
    // The classic library hands the screen to the X server, which reads it
    // from another core: its lines go past the cache. The layer over SDL2
    // first copies it into a texture in this process, which reads a frame
    // that fits a cache faster from there (scaled tubewarp: 6 % more frames).
    set_zoom_store(compat_layer() ? zoom_store::by_size : zoom_store::streamed);
    if (set(kDriverVariable)) {  // a driver the user names is used, whatever it shows
        if (!start_sdl())
            fail_display();
        return;
    }
    for (const display_driver& driver : kDisplayDrivers) {
        if (driver.needs != nullptr && !set(driver.needs))
            continue;
        setenv(kDriverVariable, driver.name, 1);
        const bool started = start_sdl();
        unsetenv(kDriverVariable);
        char name[kDriverNameSize] = "";
        if (started && SDL_VideoDriverName(name, sizeof name) != nullptr && name[0] != '\0')
            return;
        // Not SDL_Quit: after it the layer over SDL2 claims that the next
        // start succeeded when no driver did.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    fail_display();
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
    SDL_Surface* surface = nullptr;
    {
#ifndef __EMSCRIPTEN__
        // A canvas gives its mode at once. In the browser an alarm is a timer
        // that nothing cancels, which would keep each run's whole module alive.
        const mode_wait wait(mode_w, mode_h);
#endif
        surface = SDL_SetVideoMode(mode_w, mode_h, bpp, flags);
    }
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

void fail_opened(const std::string& message)
{
    close_x();
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

void fail_surface_room(int w, int h)
{
    fail_opened("Error: the video surface has no room for " + std::to_string(w) + " x " + std::to_string(h) +
                " pixels");
}

uint8_t* alloc_frame(int W, int H, int bytes_per_pixel)
{
    // Lives until the process ends; nothing frees it. On a cache line's
    // start: the filler places its windows by the lines' bounds.
    constexpr size_t kAlignment = 64;
    const size_t bytes = static_cast<size_t>(W) * H * bytes_per_pixel;
    const size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    auto* frame = static_cast<uint8_t*>(std::aligned_alloc(kAlignment, rounded));
    if (frame == nullptr)
        fail_opened("Error: cannot allocate the " + std::to_string(W) + " x " + std::to_string(H) +
                    " frame buffer (" + std::to_string(bytes_per_pixel) + " bytes a pixel)");
    std::memset(frame, 0, rounded);
    return frame;
}
