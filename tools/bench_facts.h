// What ringtube-bench makes of a run and of the machine: the figures a run
// prints (its report and the lines after it), the median and spread of
// several runs, the SDL stack the libraries a run loaded make up, and the
// CPU, cores, kernel and load of the machine.
#pragma once

#include <string>
#include <vector>

// What one run of a demo printed on standard output.
struct run_output {
    std::string problem;  // empty when it is a whole report with its extra lines
    double fps = 0;
    int depth = 0;              // the report's Depth
    std::string compiler;       // "GCC 12.2", from the report's compiler line
    std::string checksum;       // 8 hex digits
    std::string path;           // the engines' vector path
    std::string video;          // SDL's video driver
    std::vector<std::string> sdl_libraries;  // as the program loaded them
};

// Reads the eleven report lines and the checksum and detail lines
// (RINGTUBE_CHECKSUM=1, RINGTUBE_DETAILS=1).
run_output parse_run_output(const std::string& out);

// The frame rates of several runs.
struct figures {
    double median = 0;  // of an even number of runs: the mean of the middle two
    double least = 0;
    double most = 0;
    double spread_percent = 0;  // (most - least) / median, in per cent
};
figures figures_of(std::vector<double> fps);

// The SDL 1.2 a run used: the classic library, or the compatibility layer
// over SDL2, itself perhaps the layer over SDL3.
struct sdl_stack {
    std::string id;           // "classic", "compat-sdl2", "compat-sdl2-sdl3", "compat" or "unknown"
    std::string description;  // in words
    std::vector<std::string> files;  // the libraries' real files, SDL 1.2 first
};
sdl_stack stack_of(const std::vector<std::string>& libraries);

// Whether a file is the compatibility layer over SDL2: it reads settings of
// its own, named SDL12COMPAT_*, which the classic library knows nothing of.
bool is_compat_layer(const std::string& file);

struct machine_facts {
    std::string cpu;  // the model name
    int cpus = 0;     // logical processors
    int cores = 0;    // physical cores
    std::string kernel;
};
// From cpuinfo (the format of /proc/cpuinfo) and uname.
machine_facts read_machine_facts(const std::string& cpuinfo = "/proc/cpuinfo");

// The system's load average over the last minute, or -1 when unknown.
double load_average();
