// The run report, with SDL's millisecond clock replaced by the test's own.
#include "fps.h"
#include "xutils.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {
// The clock the replaced SDL_GetTicks returns. report_of moves it between init_fps and aff_fps, so
// a run lasts as long as a case says without any waiting.
Uint32 fake_ticks = 0;

// Plays a whole run, start, frames and report, and returns what aff_fps printed. The frames are
// all counted while the clock stands at begin; only the report sees end.
std::string report_of(uint32_t begin, uint32_t end, uint32_t frames)
{
    fake_ticks = begin;
    init_fps();
    for (uint32_t i = 0; i < frames; ++i)
        next_fps();
    fake_ticks = end;

    char* text = nullptr;
    size_t size = 0;
    // The stream allocates text itself and settles text and size at fclose, so the string is built
    // after that and the buffer is freed here.
    std::FILE* out = open_memstream(&text, &size);
    std::FILE* saved = stdout;
    stdout = out;  // aff_fps prints on standard output
    aff_fps("./tubewarp");
    // Put back before the stream is closed, or later output would go to a closed file.
    stdout = saved;
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

std::string fps_line(const std::string& report)
{
    // The label is 12 characters long, so the rest starts at the value and keeps its newline. A
    // report without the label gives an empty string.
    const auto at = report.find("   FPS    : ");
    return at == std::string::npos ? "" : report.substr(at + 12);
}

// Leaves the spelling of an infinite quotient to the C library, so the expected text isn't tied to
// one form.
std::string printed(double v)
{
    char s[64];
    std::snprintf(s, sizeof s, "%g\n", v);
    return s;
}
}  // namespace

// C linkage gives this definition the name SDL's callers link to.
extern "C" Uint32 SDL_GetTicks(void)
{
    return fake_ticks;
}

TEST(RunReport, ElevenLinesWordForWord)
{
    width = 256;
    height = 257;
    depth = 16;
    const std::string expected = std::string("Please, mail us (ringtube-demos@example.org) this info :\n") +
                                 "   Prog   : ./tubewarp (SDL)\n"
                                 "   Size   : 256x257\n"
                                 "   Depth  : 16\n"
                                 "   OS     : ??? ???\n"
                                 "   CPU    : Unknown\n"
                                 "   FREQ   : Unknown Mhz\n"
                                 "   MEM    : 0 MB\n"
                                 "   GCC    : " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "\n"
                                 "   GFX    : (write here the name of your graphic card)\n"
                                 "   FPS    : 50\n";
    // 250 frames in 5000 ms are 250 * 1000 / 5000 = 50 a second.
    EXPECT_EQ(report_of(1000, 6000, 250), expected);
}

TEST(RunReport, FrameRateCases)
{
    volatile double zero = 0.0;  // keeps the compiler from folding the quotients
    // Times are unsigned 32-bit milliseconds, so a wrapped clock still gives the right length:
    // 0x100 - 0xFFFFFF00 is 512 ms, and 512 frames in it make 1000 a second.
    struct Case {
        const char* what;
        uint32_t begin, end, frames;
        std::string fps;
    } cases[] = {
        {"plain average", 0, 3000, 1000, "333.333\n"},
        {"six significant digits", 0, 7, 1, "142.857\n"},
        {"no frame, time passed", 10, 20, 0, "0\n"},
        {"frames in no time", 5, 5, 3, printed(3000 / zero)},
        // No frame is no frame a second, never not-a-number.
        {"no frame in no time", 5, 5, 0, "0\n"},
        {"no frame, tick counter wraps", 0xFFFFFFF0u, 0x10u, 0, "0\n"},
        {"tick counter wraps", 0xFFFFFF00u, 0x100u, 512, "1000\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fps_line(report_of(c.begin, c.end, c.frames)), c.fps) << c.what;
}

// The manuals name the value a run shows when it draws no frame, even within
// the millisecond it started, as the program prints it.
TEST(RunReport, ManualsShowTheNoFrameValueAsPrinted)
{
    std::string value = fps_line(report_of(5, 5, 0));
    ASSERT_FALSE(value.empty());
    value.pop_back();  // the newline
    const std::string lead = "A run that draws no frame shows\n.B ";
    for (const char* manual : {"ringspin.6", "tubewarp.6"}) {
        std::ifstream in(std::string(RT_DOCS_DIR) + "/" + manual);
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        const auto at = source.find(lead);
        // A manual that can't be opened reads as empty text and stops here, before npos is used in
        // the offset below.
        ASSERT_NE(at, std::string::npos) << manual;
        std::string shown = source.substr(at + lead.size());
        shown.erase(shown.find('\n'));
        for (size_t k; (k = shown.find("\\-")) != std::string::npos;)
            shown.replace(k, 2, "-");  // troff's escaped minus
        EXPECT_EQ(shown, value) << manual;
    }
}
