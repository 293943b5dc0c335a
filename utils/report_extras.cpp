// The lines that RINGTUBE_CHECKSUM and RINGTUBE_DETAILS add to the report.
#include "report_extras.h"
#include "cpu_path.h"

#include <SDL.h>

#if !defined(__EMSCRIPTEN__)
#include <link.h>
#endif

#include <cstring>

namespace {
#if !defined(__EMSCRIPTEN__)
// The SDL libraries in the process, as the dynamic linker loaded them: SDL
// 1.2 (the classic library or the compatibility layer), and beneath the
// layer SDL2 (itself perhaps a layer over SDL3). Whoever reads the lines
// tells which each file is.
constexpr const char* kSdlLibraries[] = {"libSDL-1.2.so", "libSDL2-2.0.so", "libSDL3.so"};

int print_sdl_library(dl_phdr_info* info, size_t /*size*/, void* data)
{
    const char* path = info->dlpi_name;
    if (path == nullptr || *path == '\0')
        return 0;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    for (const char* library : kSdlLibraries)
        if (std::strncmp(name, library, std::strlen(library)) == 0)
            std::fprintf(static_cast<std::FILE*>(data), "SDL    : %s\n", path);
    return 0;
}
#endif
}  // namespace

void print_extra_lines(std::FILE* out, const extra_lines& asked, uint32_t crc)
{
    if (asked.checksum)
        std::fprintf(out, "Check  : %08x\n", static_cast<unsigned>(crc));
    if (!asked.details)
        return;
    std::fprintf(out, "Path   : %s\n", cpu_path_name(current_cpu_path()));
    char driver[32] = "";
    std::fprintf(out, "Video  : %s\n", SDL_VideoDriverName(driver, sizeof driver) != nullptr ? driver : "none");
#if !defined(__EMSCRIPTEN__)
    dl_iterate_phdr(print_sdl_library, out);
#endif
}
