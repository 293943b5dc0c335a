// The torus demo's command line: its long options, the usage text and the
// line that points to it.
#pragma once

#include <cstdio>

enum class option_action { run, help, try_help };

// Reads the long options with getopt_long; sets optfps. Prints nothing.
option_action read_options(int argc, char** argv);

void print_usage(std::FILE* out, const char* argv0);
void print_try(std::FILE* out, const char* argv0);
