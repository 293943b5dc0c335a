// The torus demo's options and the texts that answer them.
#include "options.h"
#include "fps.h"
#include "project.h"

#include <getopt.h>

namespace {
// getopt_long returns these, so they must differ from each other, from -1, which ends the loop,
// and from '?', a bad option.
constexpr int kOptHelp = 1;
constexpr int kOptNoFps = 2;

// With a null third field getopt_long returns the fourth; the all-zero row ends the table and must
// stay last.
const option long_options[] = {
    {"help", no_argument, nullptr, kOptHelp},
    {"nofps", no_argument, nullptr, kOptNoFps},
    {nullptr, 0, nullptr, 0},
};
}  // namespace

option_action read_options(int argc, char** argv)
{
    optfps = 1;
    int c;
    while ((c = getopt_long(argc, argv, "", long_options, nullptr)) != -1) {
        switch (c) {
        // Later options stay unread: --nofps --help leaves optfps 0, --help --nofps leaves it 1.
        case kOptHelp:
            return option_action::help;
        case kOptNoFps:
            optfps = 0;
            break;
        case '?':
            return option_action::try_help;
        default:
            break;
        }
    }
    // Arguments that are not options are ignored.
    return option_action::run;
}

// The results of fprintf are dropped; main takes its exit status from output_written afterwards.
void print_usage(std::FILE* out, const char* argv0)
{
    std::fprintf(out, "USAGE:\n");
    std::fprintf(out, "  ./%s [options]\n", argv0);
    std::fprintf(out, "\n");
    std::fprintf(out, "OPTIONS:\n");
    std::fprintf(out, "  --help            : print help\n");
    std::fprintf(out, "  --nofps           : no fps window\n");
    std::fprintf(out, "\n");
    std::fprintf(out, "BUG REPORT:\n");
    std::fprintf(out, "  email: %s\n", kContactEmail);
    std::fprintf(out, "    url: %s\n", kWebsite);
    std::fprintf(out, "\n");
}

void print_try(std::FILE* out, const char* argv0)
{
    std::fprintf(out, "Try `./%s --help' for more options.\n", argv0);
}
