// Frame counter and run report: average frames per second over the run.
#include "fps.h"
#include "project.h"
#include "xutils.h"

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#if defined(__EMSCRIPTEN__) && __has_include(<emscripten/version.h>)
#include <emscripten/version.h>  // newer emscripten no longer predefines its version
#endif

uint8_t optfps = 0;

namespace {
uint32_t time_begin = 0;
uint32_t time_end = 0;
uint32_t loops = 0;

constexpr int64_t kNanoseconds = 1000000000;
int64_t period = 0;     // of the frame rate limit; 0 for none
int64_t last_turn = 0;  // when the frame before was let through

int64_t monotonic_now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * kNanoseconds + t.tv_nsec;
}

// An absolute deadline: oversleeping one frame does not delay the next.
void sleep_until(int64_t when)
{
    timespec t{};
    t.tv_sec = static_cast<time_t>(when / kNanoseconds);
    t.tv_nsec = static_cast<long>(when % kNanoseconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}
}  // namespace

void set_fps_limit(int frames_per_second)
{
    period = frames_per_second > 0 ? kNanoseconds / frames_per_second : 0;
}

int64_t next_turn(int64_t last, int64_t step, int64_t now)
{
    const int64_t due = last + step;
    return due > now ? due : now;
}

void pace_fps()
{
    if (period == 0)
        return;
    const int64_t now = monotonic_now();
    last_turn = next_turn(last_turn, period, now);
    if (last_turn > now)
        sleep_until(last_turn);
}

void init_fps()
{
    time_begin = SDL_GetTicks();
    loops = 0;
    // Taken after the ticks, so that the first frame's turn is a whole
    // period after the start of the measurement.
    last_turn = monotonic_now();
}

void next_fps()
{
    ++loops;  // unsigned: wraps to 0 after 2^32 - 1
}

namespace {
// The compiler that built the program, as what it is: clang also claims to
// be GCC 4.2, which it is not.
void print_compiler(std::FILE* out)
{
#if defined(__EMSCRIPTEN__)
    std::fprintf(out, "   EMCC   : %d.%d.%d (clang %d.%d)\n", __EMSCRIPTEN_major__,
                 __EMSCRIPTEN_minor__, __EMSCRIPTEN_tiny__, __clang_major__, __clang_minor__);
#elif defined(__clang__)
    std::fprintf(out, "   CLANG  : %d.%d\n", __clang_major__, __clang_minor__);
#else
    std::fprintf(out, "   GCC    : %d.%d\n", __GNUC__, __GNUC_MINOR__);
#endif
}
}  // namespace

void print_report(std::FILE* out, const char* argv0, uint32_t frames, uint32_t duration)
{
    // No guard against a zero duration: the report shows inf or nan then.
    const double fps = static_cast<double>(frames) * 1000 / static_cast<double>(duration);

    char os_name[32];
    char os_vers[32];
    char cpu[64] = "Unknown\n";
    char freq[32] = "Unknown";
    std::strncpy(os_name, "???", sizeof os_name);
    std::strncpy(os_vers, "???", sizeof os_vers);

    std::fprintf(out, "Please, mail us (%s) this info :\n", kContactEmail);
    std::fprintf(out, "   Prog   : %s (SDL)\n", argv0);
    std::fprintf(out, "   Size   : %dx%d\n", width, height);
    std::fprintf(out, "   Depth  : %d\n", depth);
    std::fprintf(out, "   OS     : %s %s\n", os_name, os_vers);
    std::fprintf(out, "   CPU    : %s", cpu);  // the text carries the newline
    std::fprintf(out, "   FREQ   : %s Mhz\n", freq);
    std::fprintf(out, "   MEM    : %.0f MB\n", 0.0);
    print_compiler(out);
    std::fprintf(out, "   GFX    : (write here the name of your graphic card)\n");
    std::fprintf(out, "   FPS    : %g\n", fps);
}

void aff_fps(const char* argv0)
{
    time_end = SDL_GetTicks();
    print_report(stdout, argv0, loops, time_end - time_begin);
}

bool output_written(const char* what)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0)
        return true;
    // An earlier write failed if the flush did not: its errno is gone.
    std::fprintf(stderr, "Error: cannot write the %s to standard output (%s)\n", what,
                 flushed || error == 0 ? "write error" : std::strerror(error));
    return false;
}
