// The SDL 1.2 interface as the browser build sees it: only the types,
// constants and calls that the demos use, which web/sdl_canvas.cpp provides
// on the page's canvas. emscripten's own system headers hold an SDL.h of
// their own (SDL 1.2 in some releases, a stand-in that stops the build in
// others); the build puts this directory before them, so every release
// compiles the demos against this one. The numbers are SDL 1.2's, so the
// programs' code means the same on the desktop and in the page.
#ifndef RINGTUBE_WEB_SDL_H
#define RINGTUBE_WEB_SDL_H

#include <stdint.h>

typedef uint8_t Uint8;
typedef uint16_t Uint16;
typedef uint32_t Uint32;
typedef int32_t Sint32;

#define SDL_INIT_VIDEO 0x00000020u
#define SDL_INIT_NOPARACHUTE 0x00100000u

#define SDL_SWSURFACE 0x00000000u
#define SDL_HWSURFACE 0x00000001u
#define SDL_ASYNCBLIT 0x00000004u
#define SDL_HWPALETTE 0x20000000u
#define SDL_FULLSCREEN 0x80000000u

// Event types, and the states of SDL_EventState.
#define SDL_KEYDOWN 2
#define SDL_QUIT 12
#define SDL_QUERY (-1)
#define SDL_IGNORE 0
#define SDL_ENABLE 1

typedef struct SDL_PixelFormat {
    Uint8 BitsPerPixel;
    Uint8 BytesPerPixel;
    Uint8 Rloss, Gloss, Bloss, Aloss;
    Uint8 Rshift, Gshift, Bshift, Ashift;
    Uint32 Rmask, Gmask, Bmask, Amask;
} SDL_PixelFormat;

typedef struct SDL_Surface {
    Uint32 flags;
    SDL_PixelFormat* format;
    int w, h;
    Uint16 pitch;
    void* pixels;
} SDL_Surface;

typedef struct SDL_VideoInfo {
    SDL_PixelFormat* vfmt;  // the display's pixel format
    int current_w, current_h;
} SDL_VideoInfo;

// Only the type is ever read.
typedef struct SDL_Event {
    Uint8 type;
} SDL_Event;

#ifdef __cplusplus
extern "C" {
#endif

int SDL_Init(Uint32 flags);
void SDL_Quit(void);
void SDL_QuitSubSystem(Uint32 flags);
const char* SDL_VideoDriverName(char* name, int size);
Uint32 SDL_GetTicks(void);
const SDL_VideoInfo* SDL_GetVideoInfo(void);
SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
void SDL_WM_SetCaption(const char* title, const char* icon);
Uint8 SDL_EventState(Uint32 type, int state);
int SDL_PollEvent(SDL_Event* event);
Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b);
int SDL_LockSurface(SDL_Surface* surface);
void SDL_UnlockSurface(SDL_Surface* surface);
int SDL_Flip(SDL_Surface* screen);
void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h);

#ifdef __cplusplus
}
#endif

#endif
