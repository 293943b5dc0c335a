// Parts of the display layer that do not depend on the variant.
#include "xevents.h"
#include "watch.h"
#include "xutils.h"

#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kEventTypes = 32;  // SDL 1.2 event type numbers 0..31

// Drivers that SDL may pick by itself when no display can be reached, and
// that show nothing on one: a text terminal (classic SDL's aalib and caca),
// or no output at all (the compatibility layer's offscreen, and dummy).
constexpr const char* kNoDisplayDrivers[] = {"aalib", "caca", "offscreen", "dummy"};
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
constexpr sdl_setting kCompatSettings[] = {
    {"SDL_RENDER_DRIVER", "software"},
    {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
    {"SDL12COMPAT_SCALE_METHOD", "nearest"},
};

volatile std::sig_atomic_t quit_signalled = 0;

extern "C" void note_quit_signal(int)
{
    quit_signalled = 1;
}

// SDL's own handler for fatal signals shuts SDL down inside the handler,
// which deadlocks when the signal comes while the main loop is inside Xlib.
// So SDL installs none (SDL_INIT_NOPARACHUTE), and SIGQUIT, the one of them a
// user sends, only raises a flag that event_x reads: the run ends as on a key
// press, and the display is given back by close_x on the main thread. A
// second SIGQUIT takes the default action, should the loop never ask again.
// A SIGQUIT ignored by whoever started the program stays ignored.
void catch_quit_signal()
{
    struct sigaction old {};
    if (sigaction(SIGQUIT, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
        return;
    struct sigaction sa {};
    sa.sa_handler = note_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGQUIT, &sa, nullptr);
}

// A driver the user asked for by name is used, whatever it shows.
bool driver_asked_for()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked != nullptr && *asked != '\0';
}

// Whether the driver SDL picked by itself shows nothing on a display.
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

bool driver_shows_nothing()
{
    char name[kDriverNameSize] = "";
    if (SDL_VideoDriverName(name, sizeof name) == nullptr)
        return true;
    for (const char* none : kNoDisplayDrivers)
        if (std::strcmp(name, none) == 0)
            return true;
    return false;
}
}  // namespace

void fail_display()
{
    std::fputs("Erreur :\n", stderr);
    std::fputs("  Impossible de se connecter au Display\n", stderr);
    std::exit(1);
}

void start_video()
{
    catch_quit_signal();
    if (compat_layer())
        for (const sdl_setting& s : kCompatSettings)
            setenv(s.name, s.value, 0);  // 0: the user's own value stays
    if (driver_asked_for()) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0)
            fail_display();
        return;
    }
    // A text-terminal driver takes the terminal over as SDL starts it, before
    // its name can be known: while SDL picks, standard output goes nowhere.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = saved < 0 ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    const bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) >= 0;
    const bool shown = started && !driver_shows_nothing();
    if (started && !shown)
        SDL_Quit();  // gives the terminal back, still out of sight
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    if (!shown)
        fail_display();
}

void fail_video_mode(int w, int h)
{
    if (scale == 1)
        fail_display();
    SDL_Quit();
    std::fprintf(stderr,
                 "Error: the display has no %d x %d mode for RINGTUBE_SCALE (scale %d): try a smaller scale\n",
                 w, h, scale);
    std::exit(1);
}

void fail_surface_room(int w, int h)
{
    close_x();
    std::fprintf(stderr, "Error: the video surface has no room for %d x %d pixels\n", w, h);
    std::exit(1);
}

void filter_events()
{
    for (int type = 0; type < kEventTypes; ++type)
        if (type != SDL_KEYDOWN && type != SDL_QUIT)
            SDL_EventState(static_cast<Uint8>(type), SDL_IGNORE);
}

int event_x()
{
    if (quit_signalled)
        return 0;
    // Peek only: the pending event stays queued, so every later call says stop too.
    return SDL_PollEvent(nullptr) == 0 ? 1 : 0;
}

void close_x()
{
    SDL_Quit();
}

int mode_scale(int W, int H)
{
    if (scale == kAutoScale) {
        const SDL_VideoInfo* info = SDL_GetVideoInfo();
        scale = info != nullptr ? fitting_scale(info->current_w, info->current_h, W, H) : 1;
    }
    return scale;
}

mode_size full_screen_mode(int w, int h)
{
    const SDL_VideoInfo* info = compat_layer() ? SDL_GetVideoInfo() : nullptr;
    if (info != nullptr && info->current_w >= w && info->current_h >= h)
        return {info->current_w, info->current_h};
    return {w, h};
}

uint8_t* centred_picture(SDL_Surface* s, int w, int h)
{
    const size_t x = size_t(s->w - w) / 2, y = size_t(s->h - h) / 2;
    return static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

uint8_t* alloc_frame(int W, int H, int bytes_per_pixel)
{
    // Lives until the process ends; nothing frees it.
    auto* frame = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(W) * H, bytes_per_pixel));
    if (frame == nullptr) {
        SDL_Quit();
        std::fprintf(stderr, "Error: cannot allocate the %d x %d frame buffer (%d bytes a pixel)\n",
                     W, H, bytes_per_pixel);
        std::exit(1);
    }
    return frame;
}
