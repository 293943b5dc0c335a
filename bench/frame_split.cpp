// Where a frame's time goes inside a real run: a library preloaded into a
// demo or into present_only (LD_PRELOAD) that times each present (SDL_Flip,
// SDL_UpdateRect), each event poll, and the work between two presents
// (everything else: the engine, the copy into the surface). When the program
// ends it prints, on standard error, the least, the quartile and the median of
// each per frame, which a busy machine disturbs far less than an average.
// SPLIT_FRAMES=n ends the run after n frames, as a key press would.
#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {
constexpr size_t kMostFrames = 1 << 20;

template <typename Fn>
Fn real(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

double now_us()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct split {
    std::vector<double> present, poll, work;
    double last_present_end = 0;  // 0 before the first present
    double poll_this_frame = 0;
    long frames = 0;
    bool inside_sdl = false;  // SDL_Flip may present through SDL_UpdateRect
    split()
    {
        present.reserve(kMostFrames);
        poll.reserve(kMostFrames);
        work.reserve(kMostFrames);
    }
    ~split();
} times;

long frame_limit()
{
    static const long limit = [] {
        const char* v = std::getenv("SPLIT_FRAMES");
        return v != nullptr ? std::strtol(v, nullptr, 10) : 0L;
    }();
    return limit;
}

void note_present(double start, double end)
{
    if (times.present.size() < kMostFrames) {
        if (times.last_present_end > 0) {
            times.work.push_back(start - times.last_present_end - times.poll_this_frame);
            times.poll.push_back(times.poll_this_frame);
        }
        times.present.push_back(end - start);
    }
    times.last_present_end = end;
    times.poll_this_frame = 0;
    ++times.frames;
}

void print_line(const char* what, std::vector<double>& v)
{
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    std::fprintf(stderr, "  %-8s least %8.1f us   quartile %8.1f us   median %8.1f us\n", what, v.front(),
                 v[v.size() / 4], v[v.size() / 2]);
}

split::~split()
{
    if (frames == 0)
        return;
    std::fprintf(stderr, "frame split, %ld frames:\n", frames);
    print_line("present", present);
    print_line("poll", poll);
    print_line("work", work);
}
}  // namespace

extern "C" {
void SDL_UpdateRect(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    static const auto next = real<void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect");
    if (times.inside_sdl) {
        next(s, x, y, w, h);
        return;
    }
    times.inside_sdl = true;
    const double start = now_us();
    next(s, x, y, w, h);
    const double end = now_us();
    times.inside_sdl = false;
    note_present(start, end);
}

int SDL_Flip(SDL_Surface* s)
{
    static const auto next = real<int (*)(SDL_Surface*)>("SDL_Flip");
    times.inside_sdl = true;
    const double start = now_us();
    const int result = next(s);
    const double end = now_us();
    times.inside_sdl = false;
    note_present(start, end);
    return result;
}

int SDL_PollEvent(SDL_Event* event)
{
    static const auto next = real<int (*)(SDL_Event*)>("SDL_PollEvent");
    if (frame_limit() > 0 && times.frames >= frame_limit())
        return 1;  // as if a key were pending
    const double start = now_us();
    const int result = next(event);
    times.poll_this_frame += now_us() - start;
    return result;
}
}
