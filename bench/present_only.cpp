// The frame rate of presenting alone: opens the same video mode as one of the
// demos and shows an empty frame again and again, the way that demo shows its
// frames, until a key or quit; then prints its frames per second as the run
// report does. The ceiling that a demo's own rate can be held against.
// A size after the demo's name (1920x1080) opens the mode at that size
// instead, the way a scaled demo opens it, and presents all its lines.
#include "display_messages.h"
#include "video_driver.h"
#include "event_gate.h"
#include "xutils.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// ringspin: 320 x 200 full screen at the display's depth, 100 even lines
// copied from an off-screen buffer, then a flip.
constexpr int kRingWidth = 320;
constexpr int kRingHeight = 200;
constexpr Uint32 kRingFlags = SDL_FULLSCREEN | SDL_HWSURFACE | SDL_ASYNCBLIT;
// tubewarp: 256 x 257 at 16 bits, lines 1 to 256 written in place, then the
// whole surface updated.
constexpr int kTubeSide = 256;
constexpr int kTubeLines = 257;
constexpr int kTubeDepth = 16;

uint32_t start_ticks = 0;  // once the mode is open, as the demos start counting

void usage(const char* argv0)
{
    std::printf("Usage: %s --ringspin | --tubewarp [WxH]\n", argv0);
}

// A mode of w x h (the demo's own size when 0) at the demo's depth and flags;
// a scaled tubewarp opens at the display's depth.
uint32_t run_ringspin(int w, int h)
{
    const bool own = w == 0;
    screen = SDL_SetVideoMode(own ? kRingWidth : w, own ? kRingHeight : h, 0, kRingFlags);
    if (screen == nullptr)
        fail_display();
    filter_events();
    start_ticks = SDL_GetTicks();
    const int bytes = screen->format->BytesPerPixel;
    const size_t line_bytes = static_cast<size_t>(own ? kRingWidth : screen->w) * bytes;
    const int lines = own ? kRingHeight : screen->h;
    std::vector<uint8_t> frame(line_bytes * lines);
    uint32_t frames = 0;
    while (event_x()) {
        std::memset(frame.data(), 0, frame.size());
        if (SDL_LockSurface(screen) == 0) {
            auto* pixels = static_cast<uint8_t*>(screen->pixels);
            for (int y = 0; y < lines && y < screen->h; y += own ? 2 : 1)
                std::memcpy(pixels + static_cast<size_t>(y) * screen->pitch, frame.data() + y * line_bytes,
                            line_bytes);
            SDL_UnlockSurface(screen);
        }
        SDL_Flip(screen);
        ++frames;
    }
    return frames;
}

uint32_t run_tubewarp(int w, int h)
{
    const bool own = w == 0;
    screen = SDL_SetVideoMode(own ? kTubeSide : w, own ? kTubeLines : h, own ? kTubeDepth : 0,
                              SDL_HWPALETTE | SDL_ASYNCBLIT);
    if (screen == nullptr)
        fail_display();
    filter_events();
    start_ticks = SDL_GetTicks();
    auto* pixels = static_cast<uint8_t*>(screen->pixels);
    const size_t first = own ? size_t{kTubeSide} * 2 : 0;  // tubewarp never draws line 0
    const size_t bytes = own ? first * kTubeSide : size_t(screen->pitch) * screen->h;
    uint32_t frames = 0;
    uint8_t value = 0;
    while (event_x()) {
        const bool locked = SDL_LockSurface(screen) == 0;
        std::memset(pixels + first, value++, bytes);
        if (locked)
            SDL_UnlockSurface(screen);
        SDL_UpdateRect(screen, 0, 0, 0, 0);
        ++frames;
    }
    return frames;
}
}  // namespace

int main(int argc, char** argv)
{
    const bool ring = (argc == 2 || argc == 3) && std::strcmp(argv[1], "--ringspin") == 0;
    const bool tube = (argc == 2 || argc == 3) && std::strcmp(argv[1], "--tubewarp") == 0;
    int w = 0, h = 0;
    const bool sized = argc == 3 && std::sscanf(argv[2], "%dx%d", &w, &h) == 2 && w > 0 && h > 0;
    if ((!ring && !tube) || (argc == 3 && !sized)) {
        usage(argv[0]);
        return 2;
    }
    start_video();
    catch_ending_signals();  // as in the demos: SIGINT, SIGTERM and SIGQUIT end the run like a key
    SDL_WM_SetCaption(argv[0], argv[0]);
    const uint32_t frames = ring ? run_ringspin(w, h) : run_tubewarp(w, h);
    const uint32_t duration = SDL_GetTicks() - start_ticks;
    std::printf("   FPS    : %g\n", static_cast<double>(frames) * 1000 / static_cast<double>(duration));
    SDL_Quit();
    return 0;
}
