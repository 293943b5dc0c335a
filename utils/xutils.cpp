// Display layer, surface variant: the renderer draws straight into the
// surface's own pixels and update_x presents them.
#include "xutils.h"
#include "xevents.h"

#include <SDL.h>

int init_x(int /*X*/, int /*Y*/, int W, int H, int bpp, const char* Name)
{
    start_video();
    screen = SDL_SetVideoMode(W, H, bpp, SDL_HWPALETTE);
    if (screen == nullptr)
        fail_display();
    SDL_WM_SetCaption(Name, Name);
    filter_events();
    width = screen->w;
    height = screen->h;
    buffer = static_cast<uint8_t*>(screen->pixels);
    depth = screen->format->BitsPerPixel;
    return depth;
}

void update_x()
{
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}
