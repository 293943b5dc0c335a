// Reading runs and the machine for ringtube-bench.
#include "bench_facts.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

namespace {
// Splits at newlines only. A blank line inside the text keeps its place, which parse_run_output
// needs because it finds report lines by index; a final newline adds no empty entry, and empty
// text gives no lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool starts_with(const std::string& s, const std::string& prefix)
{
    // compare clamps the length to what s holds, so a string shorter than the prefix compares
    // unequal instead of throwing.
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string trimmed(const std::string& s)
{
    // Both searches give npos for a blank string; testing a alone is enough, since if one
    // character is found, both are.
    const size_t a = s.find_first_not_of(" \t");
    const size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The report's compiler line: "   GCC    : 12.2" (CLANG, EMCC alike).
bool read_compiler(const std::string& line, std::string& compiler)
{
    // The length test must come first: compare throws when its start lies past the end. The
    // columns are three blanks, six for the name, " : " at 9 to 11 and the version from 12 on, so
    // "   GCC    : 12.2" becomes "GCC 12.2".
    if (line.size() < 12 || line.compare(0, 3, "   ") != 0 || line.compare(9, 3, " : ") != 0)
        return false;
    compiler = trimmed(line.substr(3, 6)) + " " + line.substr(12);
    return true;
}

bool read_number(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    // The whole text must be a number: "60.5 fps" leaves end on the blank and fails. strtod also
    // takes "inf" and "nan", which parse_run_output sorts out itself. value is written even when
    // the answer is false.
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// These prefixes hold the exact padding and colon, because their size is also the offset at which
// the value starts.
const std::string kReportStart = "Please, mail us (";
const std::string kDepth = "   Depth  : ";
const std::string kFps = "   FPS    : ";
const std::string kCheck = "Check  : ";
const std::string kPath = "Path   : ";
const std::string kVideo = "Video  : ";
const std::string kSdl = "SDL    : ";
}  // namespace

run_output parse_run_output(const std::string& out)
{
    run_output r;
    const std::vector<std::string> l = lines_of(out);
    if (l.size() < 11 || !starts_with(l[0], kReportStart) || !starts_with(l[3], kDepth) ||
        !starts_with(l[10], kFps) || !read_compiler(l[8], r.compiler)) {
        r.problem = "it printed no run report";
        return r;
    }
    r.depth = std::atoi(l[3].c_str() + kDepth.size());
    // Written as !(fps > 0) rather than fps <= 0 so that a NaN, for which both comparisons are
    // false, is refused too.
    if (!read_number(l[10].substr(kFps.size()), r.fps) || !(r.fps > 0)) {
        r.problem = "its report shows no frame rate: " + l[10];
        return r;
    }
    // Infinity is greater than zero and so passes the test above; it would spoil every median and
    // spread made from it.
    if (std::isinf(r.fps)) {
        r.problem = "it ran too short to be timed (" + l[10].substr(kFps.size()) +
                    " frames a second): give it more frames";
        return r;
    }
    // The extra lines may come in any order, and others are ignored. A repeated Check, Path or
    // Video line replaces the earlier one, while SDL lines add up.
    for (size_t i = 11; i < l.size(); ++i) {
        const std::string& line = l[i];
        if (starts_with(line, kCheck))
            r.checksum = line.substr(kCheck.size());
        else if (starts_with(line, kPath))
            r.path = line.substr(kPath.size());
        else if (starts_with(line, kVideo))
            r.video = line.substr(kVideo.size());
        else if (starts_with(line, kSdl))
            r.sdl_libraries.push_back(line.substr(kSdl.size()));
    }
    if (r.checksum.size() != 8 || r.checksum.find_first_not_of("0123456789abcdef") != std::string::npos)
        r.problem = "it printed no checksum of its last frame";
    else if (r.path.empty() || r.video.empty())
        r.problem = "it did not say its vector path and video driver";
    return r;
}

figures figures_of(std::vector<double> fps)
{
    figures f;
    if (fps.empty())
        return f;
    // fps was passed by value, so sorting leaves the caller's order alone. With 50, 52, 54 and 60
    // the median is (52 + 54) / 2 = 53 and the spread (60 - 50) / 53, about 18.9 per cent.
    std::sort(fps.begin(), fps.end());
    const size_t n = fps.size();
    f.median = n % 2 == 1 ? fps[n / 2] : (fps[n / 2 - 1] + fps[n / 2]) / 2;
    f.least = fps.front();
    f.most = fps.back();
    f.spread_percent = f.median > 0 ? (f.most - f.least) / f.median * 100 : 0;
    return f;
}

bool is_compat_layer(const std::string& file)
{
    // Searches the raw bytes of the whole file for the settings' prefix. A file that cannot be
    // opened yields no bytes and so false.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find("SDL12COMPAT_") != std::string::npos;
}

sdl_stack stack_of(const std::vector<std::string>& libraries)
{
    // This answer stands when no SDL 1.2 library turns up; the other libraries are still listed in
    // files.
    sdl_stack s{"unknown", "no SDL 1.2 library found in the run", {}};
    std::string sdl12;
    bool sdl2 = false, sdl3 = false;
    for (const std::string& library : libraries) {
        std::error_code error;
        // canonical follows symbolic links to the real file. The overload with an error code does
        // not throw, and on failure the path is kept as given.
        const std::filesystem::path real = std::filesystem::canonical(library, error);
        const std::string file = error ? library : real.string();
        // The name is taken from the path as loaded, since a link's target may be named
        // differently.
        const std::string name = std::filesystem::path(library).filename().string();
        if (starts_with(name, "libSDL-1.2.so")) {
            sdl12 = file;
            s.files.insert(s.files.begin(), file);
            continue;
        }
        s.files.push_back(file);
        sdl2 = sdl2 || starts_with(name, "libSDL2-2.0.so");
        sdl3 = sdl3 || starts_with(name, "libSDL3.so");
    }
    if (sdl12.empty())
        return s;
    // The braces build a complete new sdl_stack, with its own copy of s.files, before the
    // assignment overwrites s.
    if (!is_compat_layer(sdl12))
        s = {"classic", "the classic SDL 1.2 library", s.files};
    else if (sdl2 && sdl3)
        s = {"compat-sdl2-sdl3", "the SDL 1.2 compatibility layer over SDL2's compatibility layer over SDL3",
             s.files};
    else if (sdl2)
        s = {"compat-sdl2", "the SDL 1.2 compatibility layer over SDL2", s.files};
    else
        s = {"compat", "the SDL 1.2 compatibility layer", s.files};
    return s;
}

machine_facts read_machine_facts(const std::string& cpuinfo)
{
    machine_facts m;
    std::ifstream in(cpuinfo);
    // Core ids repeat from one package to the next, so only the pair is unique; threads of one
    // core share a pair and count once. Two packages of four cores with two threads each give 16
    // cpus and 8 pairs.
    std::set<std::pair<std::string, std::string>> cores;  // (physical id, core id)
    // Carried over from line to line, so a "physical id" line has to come before the "core id"
    // line it belongs to.
    std::string physical;
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (key == "processor")
            ++m.cpus;
        else if (key == "model name" && m.cpu.empty())
            m.cpu = value;
        else if (key == "physical id")
            physical = value;
        else if (key == "core id")
            cores.insert({physical, value});
    }
    // Without core ids (some virtual machines, other architectures) each
    // processor counts as a core.
    m.cores = cores.empty() ? m.cpus : static_cast<int>(cores.size());
    if (m.cpu.empty())
        m.cpu = "unknown";
    utsname u{};
    m.kernel = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release + " " + u.machine : "unknown";
    return m;
}

double load_average()
{
    std::ifstream in("/proc/loadavg");
    double load = -1;
    // A failed extraction may set load to 0, which would read as an idle machine, hence the
    // explicit -1.
    if (!(in >> load))
        return -1;
    return load;
}
