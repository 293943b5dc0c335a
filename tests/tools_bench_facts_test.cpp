// What ringtube-bench reads: a run's report and the lines after it, the
// median and spread of runs, the SDL stack from the libraries a run loaded,
// and the CPU from /proc/cpuinfo.
#include "bench_facts.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {
// The report up to, but not including, its FPS line. Each test appends that line itself, so the
// same text serves good figures and bad ones, and on its own it stands for a run that ended before
// its figure.
const std::string kReport =
    "Please, mail us (ringtube-demos@example.org) this info :\n"
    "   Prog   : ./tubewarp (SDL)\n"
    "   Size   : 256x257\n"
    "   Depth  : 16\n"
    "   OS     : ??? ???\n"
    "   CPU    : Unknown\n"
    "   FREQ   : Unknown Mhz\n"
    "   MEM    : 0 MB\n"
    "   GCC    : 12.2\n"
    "   GFX    : (write here the name of your graphic card)\n";
// What follows the FPS line in a whole run. SDL comes twice, one line for each library loaded, and
// the parser has to keep both, in this order.
const std::string kExtras =
    "Check  : 6385e558\n"
    "Path   : avx2\n"
    "Video  : dummy\n"
    "SDL    : /usr/lib/sdl12-compat/libSDL-1.2.so.0\n"
    "SDL    : /usr/lib/libSDL2-2.0.so.0\n";

// Binary mode and a std::string keep zero bytes, which the fake libraries below contain. The
// stream is a temporary, so the file is closed and complete when the statement ends.
void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

// Reads one complete output field by field, then again with the other compiler label.
TEST(BenchFacts, AWholeRunIsRead)
{
    const run_output r = parse_run_output(kReport + "   FPS    : 14285.7\n" + kExtras);
    EXPECT_EQ(r.problem, "");
    EXPECT_DOUBLE_EQ(r.fps, 14285.7);
    EXPECT_EQ(r.depth, 16);
    // The name comes from the label of the line and the number from its value, joined by one
    // space.
    EXPECT_EQ(r.compiler, "GCC 12.2");
    EXPECT_EQ(r.checksum, "6385e558");
    EXPECT_EQ(r.path, "avx2");
    EXPECT_EQ(r.video, "dummy");
    EXPECT_EQ(r.sdl_libraries,
              (std::vector<std::string>{"/usr/lib/sdl12-compat/libSDL-1.2.so.0", "/usr/lib/libSDL2-2.0.so.0"}));

    std::string clang = kReport;
    // 16 is the length of the text searched for, its three leading spaces included. The newline
    // after it stays, so the FPS line appended next still starts a line of its own.
    clang.replace(clang.find("   GCC    : 12.2"), 16, "   CLANG  : 14.0");
    EXPECT_EQ(parse_run_output(clang + "   FPS    : 1\n" + kExtras).compiler, "CLANG 14.0");
}

// Whatever is not a whole run is a problem, never a figure.
TEST(BenchFacts, WhatIsNoRunIsAProblem)
{
    // The cases run in the order of the output: report, frame rate, checksum, then path and
    // driver. An output that lacks several of these is named by the first, so a report that ends
    // at FPS 100 complains of the checksum alone. Infinity has a message of its own because more
    // frames cure it. The checksum must be eight lower-case hex digits: capitals and a seven-digit
    // one count as none.
    struct Case {
        std::string out;
        std::string problem;
    } cases[] = {
        {"", "it printed no run report"},
        {"Error: Not 16 or 32 bpp (depth = 8)\n", "it printed no run report"},
        {kReport, "it printed no run report"},
        {kReport + "   FPS    : inf\n" + kExtras,
         "it ran too short to be timed (inf frames a second): give it more frames"},
        {kReport + "   FPS    : 0\n" + kExtras, "its report shows no frame rate:    FPS    : 0"},
        {kReport + "   FPS    : nan\n" + kExtras, "its report shows no frame rate:    FPS    : nan"},
        {kReport + "   FPS    : 12x\n" + kExtras, "its report shows no frame rate:    FPS    : 12x"},
        {kReport + "   FPS    : 100\n", "it printed no checksum of its last frame"},
        {kReport + "   FPS    : 100\nCheck  : 6385E558\n", "it printed no checksum of its last frame"},
        {kReport + "   FPS    : 100\nCheck  : 6385e55\n", "it printed no checksum of its last frame"},
        {kReport + "   FPS    : 100\nCheck  : 6385e558\n", "it did not say its vector path and video driver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(parse_run_output(c.out).problem, c.problem);
    }
}

TEST(BenchFacts, MedianLeastMostAndSpread)
{
    // The spread is most less least, as a percentage of the median. An even count takes the mean
    // of the middle two: 90, 100, 104, 110 give 102 and a spread of 20 / 102, about 19.6 %. The
    // inputs are out of order on purpose, so the figures cannot rest on the order of the runs; a
    // single run has spread 0.
    struct Case {
        std::vector<double> fps;
        double median, least, most, spread;
    } cases[] = {
        {{100}, 100, 100, 100, 0},
        {{103, 97, 100}, 100, 97, 103, 6},
        {{90, 110, 100, 104}, 102, 90, 110, 20.0 / 102 * 100},
        {{2000, 1950, 1900, 2050, 1980}, 1980, 1900, 2050, 150.0 / 1980 * 100},
    };
    for (const Case& c : cases) {
        const figures f = figures_of(c.fps);
        EXPECT_DOUBLE_EQ(f.median, c.median);
        EXPECT_DOUBLE_EQ(f.least, c.least);
        EXPECT_DOUBLE_EQ(f.most, c.most);
        EXPECT_DOUBLE_EQ(f.spread_percent, c.spread);
    }
}

// The stack is told from the files themselves: the layer over SDL2 holds
// settings of its own, the classic library none.
TEST(BenchFacts, TheSdlStackFromTheLibrariesLoaded)
{
    const std::string dir = temp_dir();
    std::filesystem::create_directories(dir + "/compat");
    // The length is given because a string built from the literal alone would stop at the zero
    // byte: 15 characters, the zero and three dots make 19.
    write_file(dir + "/libSDL-1.2.so.0.11.4", std::string("SDL 1.2 classic\0...", 19));
    // The target is relative and so resolves within dir. The first case names the link and expects
    // the versioned file behind it.
    std::filesystem::create_symlink("libSDL-1.2.so.0.11.4", dir + "/libSDL-1.2.so.0");
    // 3 dots, a zero, 24 characters and a final zero make 29. The setting's name inside is what
    // marks this file as the layer; its file name is the same as the classic library's link.
    write_file(dir + "/compat/libSDL-1.2.so.0", std::string("...\0SDL12COMPAT_SCALE_METHOD\0", 29));
    write_file(dir + "/libSDL2-2.0.so.0", "SDL2");
    write_file(dir + "/libSDL3.so.0", "SDL3");
    struct Case {
        // The third case lists SDL2 first and expects the SDL 1.2 library first, so the order of
        // loading does not show in the result. SDL2 without any SDL 1.2 library is unknown, yet
        // its file is still reported.
        std::vector<std::string> libraries;
        const char* stack;
        std::vector<std::string> files;
    } cases[] = {
        {{dir + "/libSDL-1.2.so.0"}, "classic", {dir + "/libSDL-1.2.so.0.11.4"}},
        {{dir + "/compat/libSDL-1.2.so.0", dir + "/libSDL2-2.0.so.0"},
         "compat-sdl2",
         {dir + "/compat/libSDL-1.2.so.0", dir + "/libSDL2-2.0.so.0"}},
        {{dir + "/libSDL2-2.0.so.0", dir + "/compat/libSDL-1.2.so.0", dir + "/libSDL3.so.0"},
         "compat-sdl2-sdl3",
         {dir + "/compat/libSDL-1.2.so.0", dir + "/libSDL2-2.0.so.0", dir + "/libSDL3.so.0"}},
        {{dir + "/compat/libSDL-1.2.so.0"}, "compat", {dir + "/compat/libSDL-1.2.so.0"}},
        {{dir + "/libSDL2-2.0.so.0"}, "unknown", {dir + "/libSDL2-2.0.so.0"}},
        {{}, "unknown", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack);
        const sdl_stack s = stack_of(c.libraries);
        EXPECT_EQ(s.id, c.stack);
        EXPECT_EQ(s.files, c.files);
    }
}

TEST(BenchFacts, TheCpuFromCpuinfo)
{
    const std::string dir = temp_dir();
    // Two sockets of two cores, each with two threads.
    std::string two_sockets;
    // cpu / 4 is the socket and cpu % 2 the core within it, so CPUs 1 and 3 are two threads of one
    // core, while CPU 5 has the same core id on the other socket. Cores must be counted by both
    // ids together: that gives 4, where core ids alone would give 2.
    for (int cpu = 0; cpu < 8; ++cpu)
        two_sockets += "processor\t: " + std::to_string(cpu) +
                       "\nmodel name\t: Example CPU 9000\nphysical id\t: " + std::to_string(cpu / 4) +
                       "\ncore id\t\t: " + std::to_string(cpu % 2) + "\n\n";
    write_file(dir + "/two", two_sockets);
    // A virtual machine's, without core ids.
    write_file(dir + "/vm", "processor\t: 0\nmodel name\t: Virtual CPU\n\nprocessor\t: 1\nmodel name\t: Virtual CPU\n\n");
    write_file(dir + "/empty", "");
    // Without core ids each logical CPU counts as a core, hence 2 and 2. An empty file yields
    // "unknown" and zeros rather than a failure.
    struct Case {
        const char* file;
        const char* cpu;
        int cpus, cores;
    } cases[] = {{"two", "Example CPU 9000", 8, 4}, {"vm", "Virtual CPU", 2, 2}, {"empty", "unknown", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const machine_facts m = read_machine_facts(dir + "/" + c.file);
        EXPECT_EQ(m.cpu, c.cpu);
        EXPECT_EQ(m.cpus, c.cpus);
        EXPECT_EQ(m.cores, c.cores);
        // The kernel does not come from the file, as even the empty one has it. rfind with
        // position 0 tests for a prefix: it gives 0 when the text starts with "Linux ".
        EXPECT_EQ(m.kernel.rfind("Linux ", 0), 0u) << m.kernel;
    }
}
