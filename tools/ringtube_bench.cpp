// ringtube-bench: the figure to compare machines by. Runs each demo a fixed
// number of frames several times without a display, and prints the median
// frame rate of the runs and their spread, whether the last frame was the
// right picture, and what made the figure: the vector path, the SDL stack,
// the CPU, the kernel and the compiler. A wrong picture, a run that fails
// and a run that hangs are failures, never figures.
#include "bench_expected.h"
#include "bench_facts.h"
#include "bench_process.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
// The exit statuses the usage text promises to scripts. They are zero or more, so read_options can
// return -1 for "go on" without clashing with any of them.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr const char* kProgram = "ringtube-bench";

constexpr int kDefaultFrames = 20000;
// Also keeps the arithmetic in whole_number within bounds: the value still fits an int, and ten
// times it plus a digit fits the long long used while reading.
constexpr int kMostFrames = 1000000000;  // as RINGTUBE_FRAMES allows
constexpr int kDefaultRuns = 5;
constexpr int kMostRuns = 1000;
constexpr int kDefaultTimeLimit = 300;  // seconds a run may take
constexpr int kMostTimeLimit = 86400;

// These names serve as the accepted arguments, the default list in its order, and the file names
// of the programs started. bench_demo tests for "ringspin" by name, so a name added here would be
// run as a 16-bit demo on the dummy driver unless that test changes too.
constexpr const char* kDemoNames[] = {"ringspin", "tubewarp"};

// The defaults and limits are written out by hand here, as are the demo names, so a change to the
// constants above has to be repeated in this text.
constexpr const char* kUsage =
    "Usage: ringtube-bench [OPTION]... [DEMO]...\n"
    "Runs ringspin and tubewarp (or the DEMOs named) a fixed number of frames, several\n"
    "times each, unpaced, at their own size and without a display, and prints for each\n"
    "the median frame rate of the runs, the least and the most, their spread, and\n"
    "whether the last frame was the right picture, with what made the figure: the\n"
    "vector path, the SDL stack, the CPU, the kernel and the compiler.\n"
    "\n"
    "Options:\n"
    "  --frames=N       frames a run (default 20000; 1 to 1000000000)\n"
    "  --runs=K         runs of each demo (default 5; 1 to 1000)\n"
    "  --depth=16|32    the bits a pixel that ringspin draws (default 32); tubewarp\n"
    "                   always draws 16\n"
    "  --runtime=NAME   the SDL 1.2 to run on: compat (the compatibility layer over\n"
    "                   SDL2), classic (the classic library), or system (the one the\n"
    "                   demos load in this environment); by default compat where the\n"
    "                   system has it, else system\n"
    "  --time-limit=S   seconds a run may take before it counts as hung (default 300)\n"
    "  --json           print the results as one JSON document instead of text\n"
    "  --help           show this text\n"
    "\n"
    "The runs use SDL's dummy driver where it gives the depth asked. The classic\n"
    "library's dummy driver gives 8 bits, which ringspin cannot draw, and neither\n"
    "dummy driver gives ringspin 16: those runs go to a virtual X server (Xvfb) that\n"
    "ringtube-bench starts and stops itself. The demos run in an empty directory, so\n"
    "they draw their default data files, and the checksum of the last frame is held\n"
    "against the one expected for that many frames where one is known (20000, the\n"
    "default, among them). Figures compare between machines when they were made with\n"
    "the same frames, depth and SDL stack.\n"
    "\n"
    "Exit status: 0 when every demo ran and drew the right picture, 1 when a demo\n"
    "failed, hung or drew a wrong one, or the runtime asked for is missing, 2 on a\n"
    "usage error.\n";

// Returns the status as well as printing, so that a caller can report and leave in one return
// statement. It writes to standard error, which keeps standard output free for results.
int usage_error(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
    return kUsageError;
}

// --- Options ---------------------------------------------------------------

enum class runtime_choice { automatic, compat, classic, system };

// The initial values are what a run uses when an option is absent. After read_options succeeds,
// demos holds at least one name and no name twice, and frames, runs and time_limit are all at
// least 1; main and bench_demo rely on this.
struct options {
    int frames = kDefaultFrames;
    int runs = kDefaultRuns;
    int depth = 32;
    runtime_choice runtime = runtime_choice::automatic;
    int time_limit = kDefaultTimeLimit;
    bool json = false;
    std::vector<std::string> demos;
};

// Decimal digits only, lo to hi.
bool whole_number(const char* text, int lo, int hi, int& value)
{
    // Signs, spaces and an empty text are refused, while leading zeros pass: "007" gives 7. The
    // caller's variable is written only on success, so a refused text leaves the default in place.
    long long v = 0;
    if (*text == '\0')
        return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        // Tested after each digit, not at the end, so a very long number stops the loop before v
        // can overflow. With hi = 1000, "10000" is refused at its fifth digit.
        if (v > hi)
            return false;
    }
    if (v < lo)
        return false;
    value = static_cast<int>(v);
    return true;
}

// The name is later joined to this program's directory and started as a program, so only exact
// matches from the list may pass; a path or a different case does not.
bool known_demo(const std::string& name)
{
    for (const char* d : kDemoNames)
        if (name == d)
            return true;
    return false;
}

// Starts at 1 because getopt_long leaves optopt at 0 for an unknown long option. The values stay
// small, well clear of the characters ':' and '?' that share the switch in read_options.
enum option_id { kFrames = 1, kRuns, kDepth, kRuntime, kTimeLimit, kJson, kHelp };

// Returns -1 to go on, or the exit status.
int read_options(int argc, char** argv, options& o)
{
    static const option long_options[] = {
        {"frames", required_argument, nullptr, kFrames},    {"runs", required_argument, nullptr, kRuns},
        {"depth", required_argument, nullptr, kDepth},      {"runtime", required_argument, nullptr, kRuntime},
        {"time-limit", required_argument, nullptr, kTimeLimit}, {"json", no_argument, nullptr, kJson},
        {"help", no_argument, nullptr, kHelp},              {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // our own messages
    int c;
    // The leading colon in the short option string makes getopt_long return ':' for a missing
    // value and '?' for other errors, which lets the two get different messages. No short options
    // are defined.
    while ((c = getopt_long(argc, argv, ":", long_options, nullptr)) != -1) {
        const std::string value = optarg != nullptr ? optarg : "";
        switch (c) {
        case kFrames:
            if (!whole_number(optarg, 1, kMostFrames, o.frames))
                return usage_error("--frames=" + value + ": give a whole number of frames from 1 to " +
                                   std::to_string(kMostFrames));
            break;
        case kRuns:
            if (!whole_number(optarg, 1, kMostRuns, o.runs))
                return usage_error("--runs=" + value + ": give a whole number of runs from 1 to " +
                                   std::to_string(kMostRuns));
            break;
        case kDepth:
            if (value != "16" && value != "32")
                return usage_error("--depth=" + value + ": give 16 or 32");
            // The exact comparison above has already limited the text to two spellings, so atoi
            // cannot meet anything it would misread, such as "16x".
            o.depth = std::atoi(optarg);
            break;
        case kRuntime:
            if (value == "compat")
                o.runtime = runtime_choice::compat;
            else if (value == "classic")
                o.runtime = runtime_choice::classic;
            else if (value == "system")
                o.runtime = runtime_choice::system;
            else
                return usage_error("--runtime=" + value + ": give compat, classic or system");
            break;
        case kTimeLimit:
            if (!whole_number(optarg, 1, kMostTimeLimit, o.time_limit))
                return usage_error("--time-limit=" + value + ": give a whole number of seconds from 1 to " +
                                   std::to_string(kMostTimeLimit));
            break;
        case kJson:
            o.json = true;
            break;
        case kHelp:
            std::fputs(kUsage, stdout);
            // Help that could not be written counts as a failure: the flush forces buffered text
            // out, so an error such as a full disk shows here and not after the status has been
            // chosen.
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kOk : kFailed;
        case ':':
            return usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
        case '?':
            // For a known option that was given a value it does not take, as in --json=1,
            // getopt_long puts that option's id in optopt. Only the two options without arguments
            // can get here this way; a new one of that kind needs adding to this test.
            if (optopt == kJson || optopt == kHelp)
                return usage_error(std::string("option '--") + (optopt == kJson ? "json" : "help") +
                                   "' takes no value");
            return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        default:
            return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // getopt_long has left optind at the first argument that is not an option, so the rest are
    // demo names.
    for (int i = optind; i < argc; ++i) {
        const std::string name = argv[i];
        if (!known_demo(name))
            return usage_error("'" + name + "' is no demo: give ringspin or tubewarp");
        // A repeated name is dropped and the first place kept: "tubewarp ringspin tubewarp" runs
        // tubewarp, then ringspin, once each.
        bool named = false;
        for (const std::string& d : o.demos)
            named = named || d == name;
        if (!named)
            o.demos.push_back(name);
    }
    if (o.demos.empty())
        o.demos.assign(std::begin(kDemoNames), std::end(kDemoNames));
    return -1;
}

// --- The runtime -----------------------------------------------------------

// Where the demos are: beside this program.
std::string own_directory()
{
    // The link gives the path of the running program itself, so the demos are found whether it was
    // started through PATH, a symbolic link or a relative path.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "." : self.parent_path().string();
}

// The SDL 1.2 library that program would load with env, as the dynamic
// linker resolves it; empty when it cannot be told.
std::string sdl12_resolved(const std::string& program, const env_changes& env)
{
    // With this variable set, glibc's dynamic linker lists the libraries it resolves and exits
    // without running the program, which is how ldd works. The setting goes into a copy, so the
    // environment meant for the real runs does not carry it.
    env_changes trace = env;
    trace["LD_TRACE_LOADED_OBJECTS"] = "1";
    const process_result r = run_process({program}, trace, "", 30);
    const std::string key = "libSDL-1.2.so.0 => ";
    const size_t at = r.out.find(key);
    if (at == std::string::npos)
        return "";
    // Takes the text between the arrow and the next space, so a line "libSDL-1.2.so.0 =>
    // /usr/lib/libSDL-1.2.so.0 (...)" yields "/usr/lib/libSDL-1.2.so.0".
    const size_t start = at + key.size();
    const size_t end = r.out.find_first_of(" \n", start);
    return r.out.substr(start, end - start);
}

std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// The directory of the compatibility layer's own package (libsdl1.2-compat),
// as dpkg knows it; empty without it.
std::string compat_directory()
{
    const process_result arch = run_process({"dpkg", "--print-architecture"}, {}, "", 30);
    if (arch.status != 0)
        return "";
    // The architecture is added to the package name, giving "libsdl1.2-compat:amd64" on amd64, so
    // that a system with several architectures is asked about its native package. first_line drops
    // the newline that dpkg prints.
    const process_result files =
        run_process({"dpkg-query", "-L", "libsdl1.2-compat:" + first_line(arch.out)}, {}, "", 30);
    // The directory is part of the suffix, so a libSDL-1.2.so.0 that the package lists anywhere
    // else is passed over.
    const std::string suffix = "/sdl12-compat/libSDL-1.2.so.0";
    size_t from = 0;
    while (from < files.out.size()) {
        const size_t end = files.out.find('\n', from);
        const std::string line = files.out.substr(from, end - from);
        // Moved on before the line is examined. A last line without a newline sets from to the
        // full size, which ends the loop instead of wrapping round from npos.
        from = end == std::string::npos ? files.out.size() : end + 1;
        // The strict size test comes first because it keeps the subtraction from going below zero
        // on short lines. is_compat_layer then checks the file itself, so a matching name alone is
        // not enough. For "/usr/lib/sdl12-compat/libSDL-1.2.so.0" the result is
        // "/usr/lib/sdl12-compat", ready for LD_LIBRARY_PATH.
        if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            is_compat_layer(line))
            return line.substr(0, line.size() - std::strlen("/libSDL-1.2.so.0"));
    }
    return "";
}

// How the demos' SDL 1.2 is chosen: the library path to give them, and
// whether the library is the compatibility layer (whose dummy driver gives
// 32 bits) or the classic one (8).
struct runtime_setup {
    std::string name;  // compat, classic, system
    env_changes env;
    bool compat = false;
    // Empty means usable. main stops on any other text before a demo is run, so bench_demo never
    // sees a setup with a problem.
    std::string problem;  // why it cannot be had
};

// Settles one setup for all the demos by asking what a single one of them, the probe, would load.
// A named choice that cannot be met comes back with a problem and is never replaced by another
// library; only the automatic choice falls back.
runtime_setup choose_runtime(runtime_choice choice, const std::string& probe)
{
    runtime_setup s;
    if (choice == runtime_choice::system) {
        s.name = "system";
        // The environment is left as the user has it, so a library path they set decides the
        // library. What it resolves to is still looked up, because bench_demo picks the display by
        // whether it is the compatibility layer.
        s.compat = is_compat_layer(sdl12_resolved(probe, s.env));
        return s;
    }
    // The system's own SDL 1.2, whatever LD_LIBRARY_PATH says.
    const env_changes plain = {{"LD_LIBRARY_PATH", ""}};
    const std::string system_sdl = sdl12_resolved(probe, plain);
    const bool system_compat = is_compat_layer(system_sdl);
    if (choice == runtime_choice::classic) {
        s = {"classic", plain, false, ""};
        if (system_sdl.empty())
            s.problem = "no SDL 1.2 library found for " + probe;
        else if (system_compat)
            s.problem = "no classic SDL 1.2 on this system: its libSDL-1.2.so.0 (" + system_sdl +
                        ") is the compatibility layer over SDL2";
        return s;
    }
    // Reached for compat and for the automatic choice. The library found by default is tried
    // first; the package's own directory is searched only when that one is not the layer, and then
    // has to be named in the library path.
    if (system_compat)
        return {"compat", plain, true, ""};
    const std::string dir = compat_directory();
    if (!dir.empty())
        return {"compat", {{"LD_LIBRARY_PATH", dir}}, true, ""};
    if (choice == runtime_choice::compat)
        return {"compat", plain, true,
                "the compatibility layer over SDL2 is not installed (Debian package libsdl1.2-compat)"};
    // Left to choose, without the layer: the classic library.
    return {"classic", plain, false, system_sdl.empty() ? "no SDL 1.2 library found for " + probe : ""};
}

// --- Runs ------------------------------------------------------------------

struct demo_result {
    std::string name;
    int depth = 16;  // the bits a pixel it draws
    std::string display;  // "dummy" or "xvfb"
    int x_depth = 0;      // of the virtual X server
    // Doubles as the verdict: main and both printers take a demo as good exactly when this is
    // empty.
    std::string failure;  // empty when every run went right
    std::vector<double> fps;
    figures f;
    std::string checksum, expected;
    bool checksum_right = false;
    std::string path, video, compiler;
    sdl_stack stack;
};

std::string status_text(const process_result& r)
{
    // Follows the shell's custom of reporting a signal as 128 plus its number, so 139 reads as
    // signal 11.
    if (r.status >= 128)
        return "was ended by signal " + std::to_string(r.status - 128);
    return "ended with status " + std::to_string(r.status);
}

// The last line a failing run said on standard error.
std::string last_words(const process_result& r)
{
    std::string err = r.err;
    // Trailing newlines go first, otherwise the text after the last newline would be empty.
    // "a\nb\n\n" gives ": b".
    while (!err.empty() && err.back() == '\n')
        err.pop_back();
    const size_t nl = err.rfind('\n');
    const std::string last = nl == std::string::npos ? err : err.substr(nl + 1);
    if (!last.empty())
        return ": " + last;
    // A program that said nothing on standard error may have explained itself on standard output,
    // so its first line is used. When both are empty nothing is added to the message.
    const std::string out = first_line(r.out);
    return out.empty() ? "" : ": " + out;
}

// Runs one demo o.runs times and stops at the first run that cannot count, with the reason in
// failure. Rates collected before that stay in fps, so they can still be shown, but figures_of is
// reached only after every run has passed.
demo_result bench_demo(const std::string& name, const options& o, const runtime_setup& rt, const std::string& dir)
{
    demo_result d;
    d.name = name;
    const bool ring = name == "ringspin";
    d.depth = ring ? o.depth : 16;
    // tubewarp asks SDL for 16 bits, which both dummy drivers give; ringspin
    // takes the display's depth: the layer's dummy driver gives 32.
    const bool dummy = !ring || (rt.compat && o.depth == 32);
    // Starts from the runtime's changes so that the library path chosen there reaches the demo,
    // then adds the settings for this demo and its display.
    env_changes env = rt.env;
    env["RINGTUBE_FRAMES"] = std::to_string(o.frames);
    env["RINGTUBE_CHECKSUM"] = "1";
    env["RINGTUBE_DETAILS"] = "1";
    env["RINGTUBE_FPS"] = "";
    env["RINGTUBE_SCALE"] = "";
    env["WAYLAND_DISPLAY"] = "";
    // Declared outside the branch so that one server lives through all the runs, and every return
    // from this function destroys the object.
    std::unique_ptr<virtual_x> x;
    if (dummy) {
        d.display = "dummy";
        env["SDL_VIDEODRIVER"] = "dummy";
        env["DISPLAY"] = "";
    } else {
        d.display = "xvfb";
        // An X screen of depth 24 normally stores 32 bits a pixel, which is how a request for 32
        // is met. The depth check after each run confirms what the demo really drew.
        d.x_depth = o.depth == 16 ? 16 : 24;
        x = std::make_unique<virtual_x>(d.x_depth);
        if (!x->ok()) {
            d.failure = "needs a virtual X server, and " + x->why();
            return d;
        }
        env["SDL_VIDEODRIVER"] = "x11";
        env["DISPLAY"] = x->display();
    }
    // Looked up by demo, depth and frame count together, since the last picture depends on all
    // three. With no entry the expected text stays empty, which later means "nothing to compare
    // with".
    const char* expected = expected_checksum_of(name.c_str(), d.depth, o.frames);
    d.expected = expected != nullptr ? expected : "";
    const std::string program = dir + "/" + name;
    for (int k = 1; k <= o.runs; ++k) {
        const std::string where = "run " + std::to_string(k) + " of " + std::to_string(o.runs);
        // An empty directory: the demo reads its default data files.
        const std::string cwd = make_temp_dir();
        const process_result r = run_process({program}, env, cwd, o.time_limit);
        remove_tree(cwd);
        // The order of these checks matters: the status means something only for a run that
        // started and ended by itself, and the output is worth parsing only after a status of 0.
        if (!r.started) {
            d.failure = where + " could not start" + (r.err.empty() ? "" : ": " + r.err);
            return d;
        }
        if (r.timed_out) {
            d.failure = where + " did not end within the time limit of " + std::to_string(o.time_limit) +
                        " s and was stopped";
            return d;
        }
        if (r.status != 0) {
            d.failure = where + " " + status_text(r) + last_words(r);
            return d;
        }
        const run_output out = parse_run_output(r.out);
        if (!out.problem.empty()) {
            d.failure = where + " went wrong: " + out.problem;
            return d;
        }
        // A rate at another depth measures different work, so a display that gave a different one
        // makes the run a failure, not a figure.
        if (out.depth != d.depth) {
            d.failure = where + " drew " + std::to_string(out.depth) + " bits a pixel, not " +
                        std::to_string(d.depth);
            return d;
        }
        // Holds the runs against each other even when no expected checksum is known. Since every
        // accepted run matched the one before, d.checksum is still that of run 1.
        if (k > 1 && out.checksum != d.checksum) {
            d.failure = where + " ended on another picture than run 1 (checksum " + out.checksum + ", not " +
                        d.checksum + ")";
            return d;
        }
        d.fps.push_back(out.fps);
        d.checksum = out.checksum;
        d.path = out.path;
        d.video = out.video;
        d.compiler = out.compiler;
        // Kept from the first run alone, as all the runs share one environment and so load the
        // same libraries.
        if (k == 1)
            d.stack = stack_of(out.sdl_libraries);
    }
    // fps holds at least one rate here, because o.runs is at least 1 and each pass either added a
    // rate or returned.
    d.f = figures_of(d.fps);
    // An unknown checksum is let through as right, so an unusual frame count can still give a
    // figure; the printers say separately that none was known.
    d.checksum_right = d.expected.empty() || d.checksum == d.expected;
    if (!d.checksum_right)
        d.failure = "the last frame is not the right picture: checksum " + d.checksum + ", expected " + d.expected;
    return d;
}

// --- Output ----------------------------------------------------------------

std::string fixed(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string display_words(const demo_result& d)
{
    if (d.display == "dummy")
        return "none: SDL's dummy driver";
    return "a virtual X server (Xvfb, " + std::to_string(d.x_depth) +
           " bits) that ringtube-bench started and stopped";
}

void print_text(const options& o, const runtime_setup& rt, const std::vector<demo_result>& results,
                const machine_facts& m, double load_before, double load_after)
{
    std::printf("ringtube-bench: %d run%s of %d frames for each demo, on the %s runtime\n", o.runs,
                o.runs == 1 ? "" : "s", o.frames, rt.name.c_str());
    for (const demo_result& d : results) {
        std::printf("\n");
        // d.f is filled only when all the runs passed, so the median and spread may be printed
        // only under this condition. Without it the single rates still appear, marked as no valid
        // figure.
        const bool figures_valid = !d.fps.empty() && d.checksum_right && d.failure.empty();
        if (!d.failure.empty())
            std::printf("%s: FAILED: %s\n", d.name.c_str(), d.failure.c_str());
        if (figures_valid)
            std::printf("%s: %s FPS, the median of %zu runs\n", d.name.c_str(), fixed(d.f.median, 1).c_str(),
                        d.fps.size());
        // Without a finished run there is no checksum, path or library to report, so the FAILED
        // line stands alone.
        if (d.fps.empty())
            continue;
        std::string runs;
        for (double v : d.fps)
            runs += (runs.empty() ? "" : ", ") + fixed(v, 1);
        if (figures_valid)
            std::printf("  least, most  : %s, %s FPS (spread %s %%)\n", fixed(d.f.least, 1).c_str(),
                        fixed(d.f.most, 1).c_str(), fixed(d.f.spread_percent, 1).c_str());
        std::printf("  runs         : %s FPS%s\n", runs.c_str(), figures_valid ? "" : " (not a valid figure)");
        std::printf("  frames       : %d a run, %d bits a pixel\n", o.frames, d.depth);
        if (d.expected.empty())
            std::printf("  checksum     : %s (none is known for %d frames)\n", d.checksum.c_str(), o.frames);
        else
            std::printf("  checksum     : %s, %s\n", d.checksum.c_str(),
                        d.checksum_right ? "the expected one" : ("WRONG: expected " + d.expected).c_str());
        std::printf("  vector path  : %s\n", d.path.c_str());
        std::printf("  display      : %s\n", display_words(d).c_str());
        std::string files;
        for (const std::string& f : d.stack.files)
            files += (files.empty() ? "" : ", ") + f;
        std::printf("  SDL          : %s (%s)\n", d.stack.description.c_str(), files.c_str());
        std::printf("  compiler     : %s\n", d.compiler.c_str());
    }
    std::printf("\nmachine\n");
    std::printf("  CPU          : %s, %d logical CPUs, %d cores\n", m.cpu.c_str(), m.cpus, m.cores);
    std::printf("  kernel       : %s\n", m.kernel.c_str());
    std::printf("  load         : %s before, %s after (the load average over a minute)\n",
                fixed(load_before, 2).c_str(), fixed(load_after, 2).c_str());
}

std::string json_string(const std::string& s)
{
    std::string out = "\"";
    for (const char ch : s) {
        // Made unsigned so that bytes of UTF-8 text, negative where char is signed, are not taken
        // for control characters below 0x20; they are copied as they are.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string json_number(double v)
{
    // Six significant digits, without trailing zeros: 1234.5678 becomes 1234.57 and 60 stays 60.
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string json_or_null(const std::string& s)
{
    return s.empty() ? "null" : json_string(s);
}

std::string utc_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
    return text;
}

void print_json(const options& o, const runtime_setup& rt, const std::vector<demo_result>& results,
                const machine_facts& m, double load_before, double load_after, const std::string& date, bool ok)
{
    // The document is built whole and written by one call at the end. Texts that come from the
    // machine, the demos or error messages go through json_string or json_or_null, since a stray
    // quote or newline would make it unreadable to a parser.
    std::string j = "{\n";
    j += "  \"format\": \"ringtube-bench 1\",\n";
    j += "  \"version\": " + json_string(RT_VERSION) + ",\n";
    j += "  \"date\": " + json_string(date) + ",\n";
    j += "  \"ok\": " + std::string(ok ? "true" : "false") + ",\n";
    j += "  \"settings\": {\"frames\": " + std::to_string(o.frames) + ", \"runs\": " + std::to_string(o.runs) +
         ", \"depth\": " + std::to_string(o.depth) + ", \"runtime\": " + json_string(rt.name) +
         ", \"time_limit_seconds\": " + std::to_string(o.time_limit) + "},\n";
    // A load below zero is no real load, so it is written as null where a reader would otherwise
    // take it for a measurement.
    j += "  \"machine\": {\"cpu\": " + json_string(m.cpu) + ", \"cpus\": " + std::to_string(m.cpus) +
         ", \"cores\": " + std::to_string(m.cores) + ", \"kernel\": " + json_string(m.kernel) +
         ", \"load_before\": " + (load_before < 0 ? "null" : json_number(load_before)) +
         ", \"load_after\": " + (load_after < 0 ? "null" : json_number(load_after)) + "},\n";
    j += "  \"demos\": [";
    for (size_t i = 0; i < results.size(); ++i) {
        const demo_result& d = results[i];
        // The comma goes before each entry but the first, because JSON allows none after the last.
        j += i == 0 ? "\n" : ",\n";
        j += "    {\"name\": " + json_string(d.name) + ", \"ok\": " + (d.failure.empty() ? "true" : "false") +
             ", \"failure\": " + json_or_null(d.failure) + ",\n";
        if (d.fps.empty()) {
            j += "     \"fps\": null,\n";
        } else {
            std::string runs;
            for (double v : d.fps)
                runs += (runs.empty() ? "" : ", ") + json_number(v);
            j += "     \"fps\": {\"median\": " + json_number(d.f.median) + ", \"least\": " + json_number(d.f.least) +
                 ", \"most\": " + json_number(d.f.most) + ", \"spread_percent\": " +
                 fixed(d.f.spread_percent, 2) + ", \"runs\": [" + runs + "]},\n";
        }
        // checksum_ok has three states: null when there is nothing to compare, so a reader can
        // tell an unchecked picture from one that matched.
        j += "     \"frames\": " + std::to_string(o.frames) + ", \"depth\": " + std::to_string(d.depth) +
             ", \"checksum\": " + json_or_null(d.checksum) + ", \"expected_checksum\": " + json_or_null(d.expected) +
             ", \"checksum_ok\": " +
             (d.checksum.empty() || d.expected.empty() ? "null" : d.checksum_right ? "true" : "false") + ",\n";
        j += "     \"path\": " + json_or_null(d.path) + ", \"display\": {\"kind\": " + json_string(d.display) +
             ", \"x_depth\": " + (d.x_depth == 0 ? "null" : std::to_string(d.x_depth)) +
             ", \"video_driver\": " + json_or_null(d.video) + "},\n";
        std::string files;
        for (const std::string& f : d.stack.files)
            files += (files.empty() ? "" : ", ") + json_string(f);
        j += "     \"sdl\": " +
             (d.fps.empty() ? std::string("null")
                            : "{\"stack\": " + json_string(d.stack.id) + ", \"description\": " +
                                  json_string(d.stack.description) + ", \"libraries\": [" + files + "]}") +
             ", \"compiler\": " + json_or_null(d.compiler) + "}";
    }
    j += "\n  ]\n}\n";
    std::fputs(j.c_str(), stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    options o;
    const int status = read_options(argc, argv, o);
    if (status >= 0)
        return status;

    const std::string dir = own_directory();
    // Only the first demo is used to find the library; the setup that results is applied to all of
    // them.
    const runtime_setup rt = choose_runtime(o.runtime, dir + "/" + o.demos.front());
    if (!rt.problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, rt.problem.c_str());
        return kFailed;
    }
    // Taken before the first run, so the date marks the start of the benchmark and not its end,
    // which may be hours later.
    const std::string date = utc_now();
    const machine_facts m = read_machine_facts();
    // Read right before the demos, and again right after them, so that other work on the machine
    // during the runs can be seen beside the figures.
    const double load_before = load_average();
    std::vector<demo_result> results;
    // A demo that fails does not stop the others; its failure is kept in its result and counts in
    // the status at the end.
    for (const std::string& name : o.demos)
        results.push_back(bench_demo(name, o, rt, dir));
    const double load_after = load_average();

    bool ok = true;
    for (const demo_result& d : results)
        ok = ok && d.failure.empty();
    if (o.json)
        print_json(o, rt, results, m, load_before, load_after, date, ok);
    else
        print_text(o, rt, results, m, load_before, load_after);
    // Output is buffered, so a full disk or closed pipe may show only at this flush. Lost results
    // give status 1 even when every demo passed.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: the results could not be written: %s\n", kProgram, std::strerror(errno));
        return kFailed;
    }
    return ok ? kOk : kFailed;
}
