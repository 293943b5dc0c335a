// A library the tests preload into the real programs to watch and steer their
// SDL calls: it captures presented frames, logs when each is presented, ends
// a run after a number of frames, forces the depth asked of SDL, makes up the
// size of the screen, fails chosen allocations and the surface lock of a
// chosen frame, can make the surface read-only from each present to the
// program's next lock, and can hold the program still once a frame is shown,
// so that a test can look at the screen.
// Settings come from SPY_* environment variables of the test.
#include <SDL.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {
long frame_count = 0;
// Presents made inside SDL itself are not frames of the program: classic
// SDL flips once in SDL_SetVideoMode, and SDL_Flip may call SDL_UpdateRect.
bool inside_sdl = false;

long env_long(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

template <typename Fn>
Fn real(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// SPY_GUARD_SURFACE=1: presents are asynchronous, so the display may still
// be reading the surface until the program locks it again. The whole pages
// of its pixels are read-only from each present to the program's next lock,
// and a write there in between ends the run with SIGSEGV.
void guard_surface(const SDL_Surface* s, bool on)
{
    static const bool wanted = env_long("SPY_GUARD_SURFACE", 0) != 0;
    if (!wanted || s == nullptr || s->pixels == nullptr)
        return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(s->pixels);
    const uintptr_t first = (start + page - 1) / page * page;
    const uintptr_t end = (start + static_cast<uintptr_t>(s->pitch) * s->h) / page * page;
    if (end > first)
        mprotect(reinterpret_cast<void*>(first), end - first, on ? PROT_READ : PROT_READ | PROT_WRITE);
}

bool wanted(long n)
{
    const char* list = std::getenv("SPY_CAPTURE_FRAMES");
    if (list == nullptr)
        return false;
    const std::string s = std::string(",") + list + ",";
    return s.find("," + std::to_string(n) + ",") != std::string::npos;
}

// Writes "RTF w h bytes_per_pixel Rmask Gmask Bmask\n" and the rows.
void capture(SDL_Surface* s, long n)
{
    const char* dir = std::getenv("SPY_CAPTURE_DIR");
    if (dir == nullptr || !wanted(n))
        return;
    const std::string path = std::string(dir) + "/frame-" + std::to_string(n) + ".raw";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    const SDL_PixelFormat* fmt = s->format;
    std::fprintf(f, "RTF %d %d %d %u %u %u\n", s->w, s->h, fmt->BytesPerPixel, fmt->Rmask,
                 fmt->Gmask, fmt->Bmask);
    const bool locked = real<int (*)(SDL_Surface*)>("SDL_LockSurface")(s) == 0;
    const auto* pixels = static_cast<const uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y)
        std::fwrite(pixels + y * s->pitch, fmt->BytesPerPixel, s->w, f);
    if (locked)
        real<void (*)(SDL_Surface*)>("SDL_UnlockSurface")(s);
    std::fclose(f);
}

// Appends the monotonic time of the present, in nanoseconds, to the file
// SPY_FRAME_TIMES: one line a frame.
void log_time()
{
    static std::FILE* times = [] {
        const char* path = std::getenv("SPY_FRAME_TIMES");
        return path != nullptr ? std::fopen(path, "w") : nullptr;
    }();
    if (times == nullptr)
        return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(times, "%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    std::fflush(times);
}

// SPY_HOLD_AFTER=n: once present n has returned, the program stops for
// good, its frame left on the display, and the file "held" appears in
// SPY_CAPTURE_DIR. The test looks at the screen and then kills it.
void hold_if_asked()
{
    static const long hold_after = env_long("SPY_HOLD_AFTER", 0);
    const char* dir = std::getenv("SPY_CAPTURE_DIR");
    if (hold_after <= 0 || frame_count != hold_after || dir == nullptr)
        return;
    if (std::FILE* f = std::fopen((std::string(dir) + "/held").c_str(), "w"))
        std::fclose(f);
    for (;;)
        pause();
}

void presented(SDL_Surface* s)
{
    log_time();
    ++frame_count;
    capture(s, frame_count);
    const long quit_after = env_long("SPY_QUIT_AFTER", 0);
    if (quit_after > 0 && frame_count == quit_after) {
        SDL_Event quit;
        std::memset(&quit, 0, sizeof quit);
        quit.type = SDL_QUIT;
        real<int (*)(SDL_Event*)>("SDL_PushEvent")(&quit);
    }
}
}  // namespace

extern "C" {

SDL_Surface* SDL_SetVideoMode(int w, int h, int bpp, Uint32 flags)
{
    inside_sdl = true;
    SDL_Surface* s = real<SDL_Surface* (*)(int, int, int, Uint32)>("SDL_SetVideoMode")(
        w, h, static_cast<int>(env_long("SPY_FORCE_BPP", bpp)), flags);
    inside_sdl = false;
    return s;
}

// The screen's size as SPY_SCREEN ("1024x768") has it, instead of the
// display's.
const SDL_VideoInfo* SDL_GetVideoInfo()
{
    const SDL_VideoInfo* info = real<const SDL_VideoInfo* (*)()>("SDL_GetVideoInfo")();
    const char* size = std::getenv("SPY_SCREEN");
    int w = 0, h = 0;
    if (info == nullptr || size == nullptr || std::sscanf(size, "%dx%d", &w, &h) != 2)
        return info;
    static SDL_VideoInfo made_up;
    made_up = *info;
    made_up.current_w = w;
    made_up.current_h = h;
    return &made_up;
}

int SDL_Flip(SDL_Surface* s)
{
    if (inside_sdl)
        return real<int (*)(SDL_Surface*)>("SDL_Flip")(s);
    presented(s);
    inside_sdl = true;
    const int result = real<int (*)(SDL_Surface*)>("SDL_Flip")(s);
    inside_sdl = false;
    guard_surface(s, true);
    hold_if_asked();
    return result;
}

void SDL_UpdateRect(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    const bool whole = x == 0 && y == 0 && w == 0 && h == 0;
    if (whole && !inside_sdl)
        presented(s);
    const bool outer = !inside_sdl;
    inside_sdl = true;
    real<void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect")(s, x, y, w, h);
    if (outer) {
        inside_sdl = false;
        guard_surface(s, true);
        if (whole)
            hold_if_asked();
    }
}

// Refuses the program's lock of the surface while it makes frame
// SPY_FAIL_LOCK_FRAME (counted as the captures are).
int SDL_LockSurface(SDL_Surface* s)
{
    static const long fail_frame = env_long("SPY_FAIL_LOCK_FRAME", 0);
    if (!inside_sdl && fail_frame > 0 && frame_count + 1 == fail_frame)
        return -1;
    guard_surface(s, false);  // SDL may write it while locking (its cursor)
    return real<int (*)(SDL_Surface*)>("SDL_LockSurface")(s);
}

void SDL_Quit()
{
    guard_surface(SDL_GetVideoSurface(), false);  // SDL frees what it made
    real<void (*)()>("SDL_Quit")();
}

// Fails the one aligned allocation of exactly SPY_FAIL_ALIGNED_ALLOC bytes
// (the programs' frame buffers).
void* aligned_alloc(size_t alignment, size_t size)
{
    static const long fail_bytes = env_long("SPY_FAIL_ALIGNED_ALLOC", -1);
    if (static_cast<long>(size) == fail_bytes)
        return nullptr;
    return real<void* (*)(size_t, size_t)>("aligned_alloc")(alignment, size);
}
}
