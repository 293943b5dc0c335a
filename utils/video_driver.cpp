// The video driver: the user's, or the first of those that show on a
// display that starts.
#include "video_driver.h"
#include "compat_layer.h"
#include "display_messages.h"

#include <SDL.h>

#include <cstddef>
#include <cstdlib>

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

bool set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool start_sdl()
{
    return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) >= 0;
}
}  // namespace

void start_video()
{
    apply_compat_settings();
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
