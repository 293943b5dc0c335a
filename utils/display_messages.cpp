// The messages of the display layer's failures.
#include "display_messages.h"
#include "xutils.h"

#include <cstdio>
#include <cstdlib>

namespace {
// What to do without a display, after the two lines that say there is none.
constexpr const char* kNoDisplayHint =
    "Set DISPLAY to an X display (DISPLAY=:0), or SDL_VIDEODRIVER=dummy on the compatibility runtime "
    "for a run with no screen (see the manual)";
}  // namespace

void fail_display()
{
    fail_display_because(kNoDisplayHint);
}

void fail_display_because(const std::string& why)
{
    std::fputs("Erreur :\n", stderr);
    std::fputs("  Impossible de se connecter au Display\n", stderr);
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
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
