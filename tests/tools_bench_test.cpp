// ringtube-bench run as users run it: without a display, on each runtime,
// its text and its JSON (held against the schema in docs/), its expected
// checksums against the demos and the docs, and what it makes of a demo
// that draws a wrong picture, fails, hangs or prints no report.
#include "bench_expected.h"
#include "process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace std::chrono_literals;

namespace {
const std::string kBench = RT_BENCH;
// The demos and their data files lie here together. Tests that need other neighbours for the tool
// copy from here and leave this directory as it is.
const std::string kBinDir = RT_BIN_DIR;
// Preloaded in the last test alone, to set the depth a demo gets from SDL.
const std::string kSpy = SDLSPY_LIB;
const std::string kDocs = RT_DOCS_DIR;
const std::string kValidator = RT_VALIDATOR;

// Without a display whatever the test's environment has.
const env_changes kNoDisplay = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};

// Each call works in a fresh empty directory, so the tool cannot lean on files in the current one.
// The limit is the test's own guard around the whole tool, apart from the --time-limit the tool
// applies to a demo's run.
run_result bench(const std::vector<std::string>& args, const std::string& program = kBench,
                 std::chrono::milliseconds limit = 600s)
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, kNoDisplay, temp_dir(), limit);
}

// A file that cannot be opened gives "" and no error, so a missing document shows up in the check
// made on its text.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The schema's verdict on a document: "" when it holds, else every error.
std::string schema_errors(const std::string& json)
{
    // The stream is a temporary and is closed at the end of its statement, so the validator reads
    // a complete file.
    const std::string path = temp_dir() + "/results.json";
    std::ofstream(path) << json;
    const run_result r = run({"/usr/bin/python3", kValidator, kDocs + "/ringtube-bench.schema.json", path});
    // The status goes in front of the output so that a validator that fails without a word still
    // gives a non-empty string; "" alone means the document holds.
    return r.status == 0 ? "" : "status " + std::to_string(r.status) + ": " + r.out + r.err;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A copy of the tool in a directory of its own, with the demos it finds
// there: what the test puts beside it.
std::string bench_copy()
{
    // The copy has no demos beside it until the test adds them, and a test may change what it adds
    // without touching the built files.
    const std::string dir = temp_dir();
    std::filesystem::copy_file(kBench, dir + "/ringtube-bench");
    return dir;
}

void write_script(const std::string& path, const std::string& body)
{
    // The temporary stream closes here, so the script is complete before it is made executable.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
}

bool has_runtime(const char* name)
{
    // A runtime is there when its reason for being missing is empty. A name that is not in the
    // table counts as not installed.
    for (const sdl_runtime& rt : kRuntimes)
        if (std::string(rt.name) == name)
            return *rt.missing == '\0';
    return false;
}
}  // namespace

TEST(Bench, BadOptionsAreRefusedWithStatusTwo)
{
    // The values sit just outside their ranges, 0 and 1000000001 for frames, or have the wrong
    // form, such as 2k. A value given as a separate argument is reported joined to its option, so
    // "--frames" "2k" reads --frames=2k in the message.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--frames=0"}, "--frames=0: give a whole number of frames from 1 to 1000000000"},
        {{"--frames=1000000001"}, "--frames=1000000001: give a whole number of frames from 1 to 1000000000"},
        {{"--frames", "2k"}, "--frames=2k: give a whole number of frames from 1 to 1000000000"},
        {{"--frames="}, "--frames=: give a whole number of frames from 1 to 1000000000"},
        {{"--runs=0"}, "--runs=0: give a whole number of runs from 1 to 1000"},
        {{"--runs=-3"}, "--runs=-3: give a whole number of runs from 1 to 1000"},
        {{"--depth=24"}, "--depth=24: give 16 or 32"},
        {{"--runtime=sdl2"}, "--runtime=sdl2: give compat, classic or system"},
        {{"--time-limit=0"}, "--time-limit=0: give a whole number of seconds from 1 to 86400"},
        {{"--runs"}, "option '--runs' needs a value"},
        {{"--fast"}, "unknown option '--fast'"},
        {{"-f"}, "unknown option '-f'"},
        {{"--json=yes"}, "option '--json' takes no value"},
        {{"--r=3"}, "unknown option '--r=3'"},  // --runs or --runtime
        {{"ringspin", "tube"}, "'tube' is no demo: give ringspin or tubewarp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const run_result r = bench(c.args);
        EXPECT_EQ(r.status, 2);
        // The complaint goes to standard error alone, so a caller that reads the results from
        // standard output gets nothing to mistake for them.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ringtube-bench: " + c.message + "\nTry 'ringtube-bench --help' for more information.\n");
    }
    // Help that was asked for is a success and goes to standard output, unlike the hint after a
    // bad option.
    const run_result help = bench({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* option : {"--frames=N", "--runs=K", "--depth=16|32", "--runtime=NAME", "--time-limit=S", "--json"})
        EXPECT_TRUE(contains(help.out, option)) << option;
}

// Both demos without a display, by default on the layer over SDL2, whose
// dummy driver gives ringspin its 32 bits: every figure the text promises.
TEST(Bench, RunsBothDemosWithoutADisplay)
{
    if (!has_runtime("compat"))
        GTEST_SKIP() << "the compatibility layer over SDL2 is not installed";
    // Neither runtime nor depth is given, so this also pins the defaults: the compat runtime, and
    // 32 bits for ringspin. tubewarp draws at 16 whatever the depth setting.
    const run_result r = bench({"--frames=1000", "--runs=3"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::string& out = r.out;
    EXPECT_TRUE(contains(out, "ringtube-bench: 3 runs of 1000 frames for each demo, on the compat runtime\n")) << out;
    for (const char* demo : {"ringspin", "tubewarp"}) {
        SCOPED_TRACE(demo);
        const int depth = std::string(demo) == "ringspin" ? 32 : 16;
        // The tool's table must have an entry for 1000 frames at this depth, since the lookup
        // returns a null pointer for what it does not know and a std::string cannot be made from
        // that. Changing the frame count here needs a matching entry.
        const std::string expected = expected_checksum_of(demo, depth, 1000);
        // The pattern is one run of consecutive lines, so a line added, dropped or moved within
        // the block fails it. The newline in front ties the demo's name to the start of a line.
        // The SDL line also requires the path of the layer's own library, which shows that the
        // runtime named is the one loaded.
        const std::regex block(std::string("\n") + demo +
                               ": [0-9]+\\.[0-9] FPS, the median of 3 runs\n"
                               "  least, most  : [0-9]+\\.[0-9], [0-9]+\\.[0-9] FPS \\(spread [0-9]+\\.[0-9] %\\)\n"
                               "  runs         : [0-9]+\\.[0-9], [0-9]+\\.[0-9], [0-9]+\\.[0-9] FPS\n"
                               "  frames       : 1000 a run, " + std::to_string(depth) + " bits a pixel\n"
                               "  checksum     : " + expected + ", the expected one\n"
                               "  vector path  : (scalar|sse2|avx2|avx512)\n"
                               "  display      : none: SDL's dummy driver\n"
                               "  SDL          : the SDL 1.2 compatibility layer over SDL2 \\(/[^,]*sdl12-compat/libSDL-1\\.2\\.so[^,]*, /[^)]*libSDL2-2\\.0\\.so[^)]*\\)\n"
                               "  compiler     : (GCC|CLANG) [0-9]+\\.[0-9]+\n");
        EXPECT_TRUE(std::regex_search(out, block)) << out;
    }
    const std::string cpuinfo = slurp("/proc/cpuinfo");
    std::smatch model;
    // ASSERT and not EXPECT, because the next check uses the captured name.
    ASSERT_TRUE(std::regex_search(cpuinfo, model, std::regex("model name\\s*: ([^\n]*)")));
    // The CPU's name goes into a pattern, so its special characters are escaped first: "$&" stands
    // for the character matched, and "CPU(R) 2.0" becomes "CPU\(R\) 2\.0". Unescaped, the brackets
    // would form a group and the name would not match itself.
    EXPECT_TRUE(std::regex_search(out, std::regex("\nmachine\n  CPU          : " + std::regex_replace(model[1].str(), std::regex("[()+.*?\\[\\]|^$\\\\]"), "\\$&") +
                                                  ", [0-9]+ logical CPUs, [0-9]+ cores\n  kernel       : Linux [^\n]+\n"
                                                  "  load         : [0-9]+\\.[0-9]{2} before, [0-9]+\\.[0-9]{2} after")))
        << out;
}

// The JSON holds to its schema, the settings and figures in it included.
TEST(Bench, TheJsonHoldsToItsSchema)
{
    if (!has_runtime("compat"))
        GTEST_SKIP() << "the compatibility layer over SDL2 is not installed";
    // tubewarp is named first, the reverse of the order the text test looks in, so that the order
    // check below can tell the order asked for from a fixed one.
    const run_result r = bench({"--json", "--frames=1000", "--runs=2", "tubewarp", "ringspin"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(schema_errors(r.out), "");
    // The depth here is the setting, 32 by default, and not what each demo drew at: tubewarp still
    // runs at 16.
    EXPECT_TRUE(contains(r.out, "\"settings\": {\"frames\": 1000, \"runs\": 2, \"depth\": 32, \"runtime\": \"compat\""))
        << r.out;
    EXPECT_LT(r.out.find("\"name\": \"tubewarp\""), r.out.find("\"name\": \"ringspin\"")) << "in the order named";
    // The checksum found, the one expected and the verdict are matched as one piece, so all three
    // belong to the same demo.
    EXPECT_TRUE(contains(r.out, "\"checksum\": \"" + std::string(expected_checksum_of("ringspin", 32, 1000)) +
                                    "\", \"expected_checksum\": \"" + expected_checksum_of("ringspin", 32, 1000) +
                                    "\", \"checksum_ok\": true"))
        << r.out;
    // This machine's results, which the README compares with.
    EXPECT_EQ(schema_errors(slurp(kDocs + "/ringtube-bench-example.json")), "");
    // The schema is no formality: a document that breaks it is caught.
    std::string broken = r.out;
    // 19 is the length of the text replaced, from its opening quote to the end of true. Only the
    // first demo's verdict changes, from a boolean to a string, which leaves the document
    // well-formed JSON that breaks the schema by type.
    broken.replace(broken.find("\"checksum_ok\": true"), 19, "\"checksum_ok\": \"yes\"");
    EXPECT_NE(schema_errors(broken), "");
}

// Each runtime, and ringspin at 16 bits: where no dummy driver gives the
// depth, a virtual X server that the tool starts and stops.
TEST(Bench, EveryRuntimeAndDepth)
{
    // compat at 32 bits is not listed, as the two tests before this one run it. For 32 bits the X
    // server has depth 24, which X commonly stores in 32 bits a pixel; for 16 bits it has 16.
    struct Case {
        const char* runtime;
        const char* depth;
        const char* stack;
        const char* ringspin_display;
    } cases[] = {
        {"classic", "32", "the classic SDL 1.2 library",
         "a virtual X server (Xvfb, 24 bits) that ringtube-bench started and stopped"},
        {"classic", "16", "the classic SDL 1.2 library",
         "a virtual X server (Xvfb, 16 bits) that ringtube-bench started and stopped"},
        {"compat", "16", "the SDL 1.2 compatibility layer over SDL2",
         "a virtual X server (Xvfb, 16 bits) that ringtube-bench started and stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runtime) + " at " + c.depth);
        // Passing over one case keeps the others, where GTEST_SKIP would leave the whole test.
        if (!has_runtime(c.runtime))
            continue;  // Debian 13 has no classic library
        // No demo is named, so both run, and one document must show both displays: the virtual
        // server for ringspin and the dummy driver for tubewarp.
        const run_result r = bench({std::string("--runtime=") + c.runtime, std::string("--depth=") + c.depth,
                                    "--frames=1000", "--runs=2", "--json"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(schema_errors(r.out), "");
        const bool x_depth16 = std::string(c.depth) == "16";
        EXPECT_TRUE(contains(r.out, std::string("\"display\": {\"kind\": \"xvfb\", \"x_depth\": ") +
                                        (x_depth16 ? "16" : "24") + ", \"video_driver\": \"x11\"}"))
            << r.out;
        EXPECT_TRUE(contains(r.out, "\"display\": {\"kind\": \"dummy\", \"x_depth\": null, \"video_driver\": \"dummy\"}"))
            << "tubewarp on the dummy driver\n" << r.out;
        EXPECT_TRUE(contains(r.out, std::string("\"description\": \"") + c.stack + "\"")) << r.out;
        // The run above printed JSON in place of the text, so the wording of the display line
        // takes a second run, kept short with 300 frames, one run and one demo.
        const run_result text = bench({std::string("--runtime=") + c.runtime, std::string("--depth=") + c.depth,
                                       "--frames=300", "--runs=1", "ringspin"});
        EXPECT_EQ(text.status, 0) << text.out << text.err;
        EXPECT_TRUE(contains(text.out, std::string("  display      : ") + c.ringspin_display + "\n")) << text.out;
    }
}

// A picture that is not the one expected fails the benchmark: here the
// demos beside the tool find other data files next to them.
TEST(Bench, AWrongPictureFailsTheBenchmark)
{
    const std::string dir = bench_copy();
    // The demos are copied along with their data because they look for it next to themselves; with
    // the built ones the changed files would not be seen.
    for (const char* file : {"ringspin", "tubewarp", "image.raw", "texture.data"})
        std::filesystem::copy_file(kBinDir + "/" + file, dir + "/" + file);
    // Red and blue swapped in every 5-6-5 word, whichever byte comes first.
    for (const char* file : {"image.raw", "texture.data"}) {
        // The two files store their words in opposite byte orders: image.raw has the high byte
        // first, texture.data the low byte.
        const bool big_endian = std::string(file) == "image.raw";
        std::string bytes = slurp(dir + "/" + file);
        // Steps through whole words; an odd last byte would be left as it is.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const size_t hi = big_endian ? i : i + 1, lo = big_endian ? i + 1 : i;
            // The casts keep a byte of 0x80 or more from turning negative and setting bits above
            // the word where char is signed.
            const unsigned w = uint8_t(bytes[hi]) << 8 | uint8_t(bytes[lo]);
            // Blue moves up to the top five bits, green stays, red moves down: 0xF800 becomes
            // 0x001F, and 0x1234 becomes 0xA000 | 0x0220 | 0x0002 = 0xA222.
            const unsigned swapped = (w & 0x1F) << 11 | (w & 0x07E0) | w >> 11;
            bytes[hi] = static_cast<char>(swapped >> 8);
            bytes[lo] = static_cast<char>(swapped & 0xFF);
        }
        // The length is unchanged and only colours differ, so the demos still have data to draw,
        // and it is the checksum that has to catch the picture.
        std::ofstream(dir + "/" + file, std::ios::binary) << bytes;
    }
    const run_result r = bench({"--frames=1000", "--runs=2"}, dir + "/ringtube-bench");
    // Status 1 is a benchmark that failed; bad options give 2.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (const char* demo : {"ringspin", "tubewarp"}) {
        SCOPED_TRACE(demo);
        const int depth = std::string(demo) == "ringspin" ? 32 : 16;
        EXPECT_TRUE(contains(r.out, std::string(demo) +
                                        ": FAILED: the last frame is not the right picture: checksum "))
            << r.out;
        // The checksum expected stays that of the right picture, so the line shows both it and the
        // one found.
        EXPECT_TRUE(contains(r.out, std::string(", expected ") + expected_checksum_of(demo, depth, 1000) + "\n"))
            << r.out;
        // The speed was measured, but a wrong picture makes it worthless, so the demo's headline
        // must not carry it.
        EXPECT_FALSE(std::regex_search(r.out, std::regex(std::string(demo) + ": [0-9.]+ FPS"))) << "no figure\n"
                                                                                                 << r.out;
    }
    EXPECT_TRUE(contains(r.out, "(not a valid figure)")) << r.out;
    const run_result j = bench({"--frames=1000", "--runs=1", "--json"}, dir + "/ringtube-bench");
    EXPECT_EQ(j.status, 1);
    // A failed benchmark still prints a complete document, so a reader of the JSON can parse it
    // whatever the status.
    EXPECT_EQ(schema_errors(j.out), "");
    EXPECT_TRUE(contains(j.out, "\"ok\": false")) << j.out;
    EXPECT_TRUE(contains(j.out, "\"checksum_ok\": false")) << j.out;
}

// A demo that fails, hangs or prints no report is reported as such, and
// never as a figure.
TEST(Bench, AFailingOrHangingDemoGivesNoFigure)
{
    // The scripts cover, in turn, an error status with a message, a hang, death by a signal, an
    // output with no report, and a report that breaks off after its frame rate. With exec, sleep
    // takes the place of the shell, so stopping the demo's process stops the sleep too and leaves
    // no child behind. In the third, $$ is the shell's own process id.
    struct Case {
        const char* script;  // tubewarp's stand-in
        std::string failure;
    } cases[] = {
        {"echo 'Error: cannot find the tube texture' >&2; exit 1",
         "run 1 of 2 ended with status 1: Error: cannot find the tube texture"},
        {"exec sleep 600", "run 1 of 2 did not end within the time limit of 2 s and was stopped"},
        {"kill -SEGV $$", "run 1 of 2 was ended by signal 11"},
        {"echo hello", "run 1 of 2 went wrong: it printed no run report"},
        // A report without the lines after it, as a demo of an older build prints.
        {"printf 'Please, mail us (x) this info :\\n   Prog   : t (SDL)\\n   Size   : 256x257\\n"
         "   Depth  : 16\\n   OS     : ??? ???\\n   CPU    : Unknown\\n   FREQ   : Unknown Mhz\\n"
         "   MEM    : 0 MB\\n   GCC    : 12.2\\n   GFX    : (x)\\n   FPS    : 100\\n'",
         "run 1 of 2 went wrong: it printed no checksum of its last frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A new directory for each case, so that no script is left over from the case before.
        const std::string dir = bench_copy();
        write_script(dir + "/tubewarp", c.script);
        std::filesystem::copy_file(kBinDir + "/ringspin", dir + "/ringspin");
        const auto start = std::chrono::steady_clock::now();
        const run_result r = bench({"--frames=100", "--runs=2", "--time-limit=2", "tubewarp", "--json"},
                                   dir + "/ringtube-bench", 60s);
        // Each run may take 2 s, so even two hanging runs end well within 30 s. The 60 s guard in
        // the call would end the tool much later; passing here means the tool itself stopped the
        // demo.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the time limit holds";
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(schema_errors(r.out), "");
        // The failure texts hold no quotes or backslashes, so they look the same in JSON as in the
        // text output and one string serves both checks. A new case that needs escaping would
        // break this.
        EXPECT_TRUE(contains(r.out, "\"name\": \"tubewarp\", \"ok\": false, \"failure\": \"" + c.failure + "\",\n"
                                    "     \"fps\": null,"))
            << r.out;
        const run_result text = bench({"--frames=100", "--runs=2", "--time-limit=2", "tubewarp"},
                                      dir + "/ringtube-bench", 60s);
        EXPECT_EQ(text.status, 1);
        // The failure is followed at once by the machine block, so none of the usual lines about a
        // demo may stand between them.
        EXPECT_TRUE(contains(text.out, "\ntubewarp: FAILED: " + c.failure + "\n\nmachine\n")) << text.out;
        // The last script does print an FPS of 100; this makes sure that the tool does not pass it
        // on.
        EXPECT_FALSE(contains(text.out, "FPS")) << text.out;
    }
}

// The expected checksums are those the demos end on, and the docs list them.
TEST(Bench, TheExpectedChecksumsAreTheDemosAndTheDocs)
{
    const std::string docs = slurp(kDocs + "/benchmark.md");
    // A row is matched from the newline before it and not to the one after it. Taking both would
    // use up the newline the next row starts with, and every second row of a table would be
    // missed.
    const std::regex row("\n\\| (ringspin|tubewarp) \\| (16|32) \\| ([0-9]+) \\| ([0-9a-f]{8}) \\|");
    size_t rows = 0;
    for (auto it = std::sregex_iterator(docs.begin(), docs.end(), row); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const char* known = expected_checksum_of(m[1].str().c_str(), std::stoi(m[2]), std::stoi(m[3]));
        // A row the tool has no entry for compares as "(none)", so it fails with the row shown and
        // no null pointer is turned into a string.
        EXPECT_EQ(known == nullptr ? "(none)" : known, m[4].str()) << m[0];
        ++rows;
    }
    // The loop goes from the docs to the table. The count covers the other way: it fails when the
    // docs leave out an entry, or when their table changes form and no row matches at all.
    EXPECT_EQ(rows, std::size(kExpectedChecksums)) << "every checksum the tool knows is in docs/benchmark.md";
    // Each on the classic library's dummy driver, whose depth the spy sets:
    // the fastest way through 100000 frames.
    const bool classic = has_runtime("classic");
    for (const expected_checksum& e : kExpectedChecksums) {
        SCOPED_TRACE(std::string(e.demo) + " at " + std::to_string(e.depth) + " bits, " + std::to_string(e.frames) +
                     " frames");
        // The demo is run directly, without the tool, so the table is held against what the demo
        // itself prints. Without the classic library the layer takes its place through its library
        // path; an empty path removes the variable and leaves the system's own library. The limit
        // is raised to 300 s from the default 30 for the long runs.
        const run_result r = run({kBinDir + "/" + e.demo},
                                 {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "dummy"}, {"LD_PRELOAD", kSpy},
                                  {"LD_LIBRARY_PATH", classic ? "" : kRuntimes[1].library_path},
                                  {"SPY_FORCE_BPP", std::to_string(e.depth)},
                                  {"RINGTUBE_FRAMES", std::to_string(e.frames)},
                                  {"RINGTUBE_CHECKSUM", "1"}},
                                 temp_dir(), 300s);
        EXPECT_EQ(r.status, 0) << r.err;
        // The newlines on both sides make it a whole line, so a longer checksum that merely begins
        // with the right digits does not pass.
        EXPECT_TRUE(contains(r.out, std::string("\nCheck  : ") + e.checksum + "\n")) << r.out;
    }
}
