// SDL 1.2 in the browser: the video, event and clock calls that the demos
// make, on the page's canvas. The surface lives in our own memory in the
// desktop's pixel formats (5-6-5 at 16 bits, red in bits 16-23 at 32), so
// the drivers and engines run unchanged; each flip turns it into the
// canvas's RGBA, puts it on the canvas and waits until the page says the
// next frame is due, the way a flip waits for the screen. Only the page's
// "end" (a key, a tap) reaches the event queue, as a key press.
//
// The page talks to a run through its module object: `ringtubeCanvas` (the
// element to draw on), `ringtubeKey` (set to end the run), `ringtubeUnpaced`
// (a benchmark's run: no frame waits, only the last is shown), and the hooks
// `ringtubeNextFrame(paced)` (a promise of the next frame's turn),
// `ringtubePausedMs()` (time the run was paused, which its clock leaves out),
// `ringtubeShown(frame)` and `ringtubeDrawn(frame)` (frames drawn unshown on
// the way to the last). A run of a fixed length is asked as on the desktop,
// with RINGTUBE_FRAMES in the module's environment: the driver's event gate
// ends it after that frame, and this layer shows the last second of it. Each
// frame put on the canvas sets the page's globals `ringtubeWorkMs` and
// `ringtubePresentMs` to what a shown frame has cost so far. The page's
// screenshots and clips take the frame on show from the module's
// `_ringtube_shown_rgba()`: the engine's own pixels, not the canvas's.
#include "canvas_pixels.h"
#include "run_settings.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// The larger of the two demo surfaces: 256 x 257 and 320 x 200.
constexpr int kMostPixels = 256 * 257;
// On the way to a run's last frame only the last second's frames are
// shown (in a benchmark only the last); the earlier ones are drawn without
// waiting, the page getting a turn (and the count so far) after every
// kTurnMs of them. A key pressed in such a turn shows the frame drawn last,
// which the run then ends with.
constexpr uint32_t kShownBeforeStop = 60;
constexpr double kTurnMs = 10;

alignas(16) uint8_t surface_pixels[kMostPixels * 4];
alignas(16) uint8_t canvas_bytes[kMostPixels * 4];
// The surface as the frame on show left it (the engine may draw the next
// before the page asks), and that frame in the recorder's colours.
alignas(16) uint8_t shown_pixels[kMostPixels * 4];
alignas(16) uint8_t shot_bytes[kMostPixels * 4];
size_t shown_count = 0;
SDL_PixelFormat pixel_format;
SDL_Surface surface;

double start_ms = 0;
uint32_t frames_drawn = 0;
uint32_t stop_frame = 0;  // the run's last, 0 for none
bool unpaced = false;
double turn_ms = 0;  // when the page last had a turn
bool keys_ignored = false;
bool quit_ignored = false;
// What a shown frame costs, in milliseconds, for the benchmark: the
// program's own work between two flips (engine and driver), and the
// conversion and putting on the canvas.
double resumed_ms = 0;
double work_ms = 0;
double present_ms = 0;
uint32_t frames_shown = 0;

// Not Module['canvas']: that name makes emscripten's runtime hang listeners
// on the document that keep every finished run alive.
EM_JS(void, canvas_open, (int w, int h), {
    var canvas = Module['ringtubeCanvas'];
    canvas.width = w;
    canvas.height = h;
    Module['ringtubeImage'] = null;
});

EM_JS(void, canvas_put, (const uint8_t* rgba, int w, int h, uint32_t frame), {
    var image = Module['ringtubeImage'];
    if (!image) {
        // A view of our memory, which never grows: no copy per frame.
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h);
        Module['ringtubeImage'] = image;
        Module['ringtubeContext'] = Module['ringtubeCanvas'].getContext('2d');
    }
    Module['ringtubeContext'].putImageData(image, 0, 0);
    if (Module['ringtubeShown'])
        Module['ringtubeShown'](frame >>> 0);
});

// Milliseconds a shown frame takes on average, for the benchmark.
EM_JS(void, publish_times, (double work, double present), {
    globalThis['ringtubeWorkMs'] = work;
    globalThis['ringtubePresentMs'] = present;
});

EM_JS(void, note_drawn, (uint32_t frame), {
    if (Module['ringtubeDrawn'])
        Module['ringtubeDrawn'](frame >>> 0);
});

EM_JS(int, key_pending, (), { return Module['ringtubeKey'] ? 1 : 0; });
EM_JS(void, take_key, (), { Module['ringtubeKey'] = false; });
EM_JS(int, asked_unpaced, (), { return Module['ringtubeUnpaced'] ? 1 : 0; });

// paced: a frame to show at the run's pace; otherwise only a turn for the page.
EM_ASYNC_JS(void, next_animation_frame, (int paced), {
    if (Module['ringtubeNextFrame'])
        await Module['ringtubeNextFrame'](paced != 0);
    else
        await new Promise(function(resume) { requestAnimationFrame(resume); });
});

EM_JS(double, paused_ms, (), {
    return Module['ringtubePausedMs'] ? Module['ringtubePausedMs']() : 0;
});

void set_channel(Uint32& mask, Uint8& loss, Uint8& shift, int bits, int at)
{
    mask = ((Uint32{1} << bits) - 1) << at;
    loss = static_cast<Uint8>(8 - bits);
    shift = static_cast<Uint8>(at);
}

// 5-6-5 at 16 bits; at 32, 8 bits a channel with red highest and the top
// byte unused, as an X display of depth 24 gives.
void set_format(int bpp)
{
    const bool rgb565 = bpp == 16;
    SDL_PixelFormat& f = pixel_format;
    f = SDL_PixelFormat{};
    f.BitsPerPixel = rgb565 ? 16 : 32;
    f.BytesPerPixel = rgb565 ? 2 : 4;
    set_channel(f.Rmask, f.Rloss, f.Rshift, rgb565 ? 5 : 8, rgb565 ? 11 : 16);
    set_channel(f.Gmask, f.Gloss, f.Gshift, rgb565 ? 6 : 8, rgb565 ? 5 : 8);
    set_channel(f.Bmask, f.Bloss, f.Bshift, rgb565 ? 5 : 8, 0);
    f.Aloss = 8;
}

// The frame the run ends on: RINGTUBE_FRAMES, as the driver reads it.
uint32_t last_frame()
{
    int frames = 0;
    return parse_frame_count(std::getenv("RINGTUBE_FRAMES"), frames) ? static_cast<uint32_t>(frames) : 0;
}

void present()
{
    ++frames_drawn;
    const bool last = frames_drawn == stop_frame;
    if (unpaced ? !last : stop_frame > kShownBeforeStop && frames_drawn < stop_frame - kShownBeforeStop) {
        if (emscripten_get_now() - turn_ms < kTurnMs)
            return;
        note_drawn(frames_drawn);
        next_animation_frame(0);
        turn_ms = emscripten_get_now();
        // A key pressed in the page's turn ends the run with this frame on show.
        if (key_pending() == 0)
            return;
    }
    const double begin = emscripten_get_now();
    if (frames_shown > 0)
        work_ms += begin - resumed_ms;
    const size_t count = size_t(surface.w) * surface.h;
    surface_to_rgba(surface_pixels, count, pixel_format.BytesPerPixel, canvas_bytes);
    // Kept before the page hears of the frame: it may take it at once.
    shown_count = count;
    std::memcpy(shown_pixels, surface_pixels, count * pixel_format.BytesPerPixel);
    canvas_put(canvas_bytes, surface.w, surface.h, frames_drawn);
    present_ms += emscripten_get_now() - begin;
    ++frames_shown;
    if (frames_shown > 1)
        publish_times(work_ms / (frames_shown - 1), present_ms / frames_shown);
    if (unpaced)
        return;  // the last frame, on show as the run ends
    next_animation_frame(1);
    resumed_ms = emscripten_get_now();
}
}  // namespace

extern "C" {

// The frame on show as RGBA, in the colours ringtube-record writes, for the
// page's screenshots and clips; valid until the next call.
EMSCRIPTEN_KEEPALIVE const uint8_t* ringtube_shown_rgba()
{
    surface_to_recorded_rgba(shown_pixels, shown_count, pixel_format.BytesPerPixel, shot_bytes);
    return shot_bytes;
}

int SDL_Init(Uint32 /*flags*/)
{
    start_ms = emscripten_get_now();
    return 0;
}

void SDL_Quit() {}

void SDL_QuitSubSystem(Uint32 /*flags*/) {}

// A driver that shows what it draws: the page's canvas.
const char* SDL_VideoDriverName(char* name, int size)
{
    if (name == nullptr || size <= 0)
        return nullptr;
    std::snprintf(name, size_t(size), "%s", "canvas");
    return name;
}

Uint32 SDL_GetTicks()
{
    return static_cast<Uint32>(emscripten_get_now() - start_ms - paused_ms());
}

// No screen to fit a scaled mode to: the page scales the canvas itself.
const SDL_VideoInfo* SDL_GetVideoInfo()
{
    return nullptr;
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    // The browser's depth is 32; only the 5-6-5 mode is asked for otherwise.
    if (width <= 0 || height <= 0 || width * height > kMostPixels)
        return nullptr;
    set_format(bpp == 16 ? 16 : 32);
    surface = SDL_Surface{};
    surface.flags = flags;
    surface.format = &pixel_format;
    surface.w = width;
    surface.h = height;
    surface.pitch = width * pixel_format.BytesPerPixel;
    surface.pixels = surface_pixels;
    frames_drawn = 0;
    frames_shown = 0;
    work_ms = 0;
    present_ms = 0;
    stop_frame = last_frame();
    unpaced = asked_unpaced() != 0;
    turn_ms = emscripten_get_now();
    canvas_open(width, height);
    return &surface;
}

void SDL_WM_SetCaption(const char* /*title*/, const char* /*icon*/) {}

Uint8 SDL_EventState(Uint32 type, int state)
{
    bool* ignored = type == SDL_KEYDOWN ? &keys_ignored : type == SDL_QUIT ? &quit_ignored : nullptr;
    if (ignored == nullptr)
        return SDL_IGNORE;  // nothing else is ever queued
    const Uint8 before = *ignored ? SDL_IGNORE : SDL_ENABLE;
    if (state != SDL_QUERY)
        *ignored = state == SDL_IGNORE;
    return before;
}

int SDL_PollEvent(SDL_Event* event)
{
    if (keys_ignored || key_pending() == 0)
        return 0;
    if (event != nullptr) {
        event->type = SDL_KEYDOWN;
        take_key();
    }
    return 1;
}

Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b)
{
    return (Uint32(r >> format->Rloss) << format->Rshift) |
           (Uint32(g >> format->Gloss) << format->Gshift) |
           (Uint32(b >> format->Bloss) << format->Bshift) | format->Amask;
}

int SDL_LockSurface(SDL_Surface* /*surface*/)
{
    return 0;  // our memory: nothing to read back
}

void SDL_UnlockSurface(SDL_Surface* /*surface*/) {}

int SDL_Flip(SDL_Surface* /*screen*/)
{
    present();
    return 0;
}

void SDL_UpdateRect(SDL_Surface* /*screen*/, Sint32 /*x*/, Sint32 /*y*/, Uint32 /*w*/, Uint32 /*h*/)
{
    present();
}
}
