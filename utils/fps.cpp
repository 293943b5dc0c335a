// Frame counter and run report: average frames per second over the run.
#include "fps.h"
#include "project.h"
#include "xutils.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#if defined(__EMSCRIPTEN__) && __has_include(<emscripten/version.h>)
#include <emscripten/version.h>  // newer emscripten no longer predefines its version
#endif

uint8_t optfps = 0;

namespace {
uint32_t time_begin = 0;
uint32_t time_end = 0;
uint32_t loops = 0;
}  // namespace

void init_fps()
{
    time_begin = SDL_GetTicks();
    loops = 0;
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

// The display's size and depth as the report shows them.
struct report_mode {
    int width, height, depth;
};

void print_report(std::FILE* out, const char* argv0, report_mode mode, uint32_t frames, uint32_t duration)
{
    // No frame is no frame a second, however short the run: a run stopped
    // before its first frame (a quit already pending) would otherwise show
    // not-a-number. Frames in no time at all still show inf.
    const double fps = frames == 0 ? 0.0 : static_cast<double>(frames) * 1000 / static_cast<double>(duration);

    char os_name[32];
    char os_vers[32];
    char cpu[64] = "Unknown\n";
    char freq[32] = "Unknown";
    std::strncpy(os_name, "???", sizeof os_name);
    std::strncpy(os_vers, "???", sizeof os_vers);

    std::fprintf(out, "Please, mail us (%s) this info :\n", kContactEmail);
    std::fprintf(out, "   Prog   : %s (SDL)\n", argv0);
    std::fprintf(out, "   Size   : %dx%d\n", mode.width, mode.height);
    std::fprintf(out, "   Depth  : %d\n", mode.depth);
    std::fprintf(out, "   OS     : %s %s\n", os_name, os_vers);
    std::fprintf(out, "   CPU    : %s", cpu);  // the text carries the newline
    std::fprintf(out, "   FREQ   : %s Mhz\n", freq);
    std::fprintf(out, "   MEM    : %.0f MB\n", 0.0);
    print_compiler(out);
    std::fprintf(out, "   GFX    : (write here the name of your graphic card)\n");
    std::fprintf(out, "   FPS    : %g\n", fps);
}
}  // namespace

void aff_fps(const char* argv0)
{
    time_end = SDL_GetTicks();
    print_report(stdout, argv0, {width, height, depth}, loops, time_end - time_begin);
}
