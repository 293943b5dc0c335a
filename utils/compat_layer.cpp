// The compatibility layer over SDL2, told by a function it exports, and the
// environment variables that set it and SDL2 up for a frame drawn by the
// processor.
#include "compat_layer.h"

#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <cstdlib>

namespace {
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
}  // namespace

bool compat_layer()
{
    // The browser's SDL is neither library, and a WebAssembly program links
    // nothing at run time to ask.
#if defined(__EMSCRIPTEN__)
    return false;
#else
    return dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow") != nullptr;
#endif
}

void apply_compat_settings()
{
    if (!compat_layer())
        return;
    for (const sdl_setting& s : kCompatSettings)
        setenv(s.name, s.value, 0);  // 0: the user's own value stays
}
