// libFuzzer harness: the demos' data-file loaders and the converter's
// readers of the raw files, on files of any length and bytes, and the search
// for a data file from any program path.
// Input: one byte that picks the reader, then the file's bytes (for the
// search: the program's path, and which places exist).
#include "datafile.h"
#include "driver.h"
#include "fuzz_input.h"
#include "rawformats.h"
#include "texture.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The file the readers open: a file in memory, rewritten for each input.
const std::string& file_with(const std::vector<uint8_t>& bytes)
{
    static const int fd = memfd_create("fuzz-data-file", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    FUZZ_CHECK(fd >= 0 && ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    return path;
}

// ringspin's picture mapped to a screen of 2 or 4 bytes a pixel.
void ringspin_picture(const std::string& path, int factor)
{
    static SDL_Surface* screens[2] = {
        SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 16, 0xF800, 0x07E0, 0x001F, 0),
        SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0),
    };
    SDL_Surface* screen = screens[factor == 4];
    FUZZ_CHECK(screen != nullptr);
    static std::vector<uint8_t> data(kPictureBytes);
    data_file_error error;
    // A short file reads as words of 0xFFFF: every regular file loads.
    FUZZ_CHECK(load_picture(path, layout_of(screen->format), factor, data.data(), error));
}

void tubewarp_texture(const std::string& path, size_t size)
{
    data_file_error error;
    tube::word* texels = tube::load_texture(path.c_str(), error);
    FUZZ_CHECK((texels != nullptr) == (size >= static_cast<size_t>(tube::kTextureBytes)));
    std::free(texels);
}

// The converter's from-image and from-texture: exactly the format's bytes, or refused.
void raw_file(const std::string& path, const RawFormat& format)
{
    std::vector<uint8_t> bytes;
    std::string error;
    FUZZ_CHECK(read_file(path, bytes, error, byte_size(format) + 1));
    if (bytes.size() != byte_size(format))
        return;
    const Picture picture = decode_picture(format, bytes);
    FUZZ_CHECK(encode_picture(format, picture) == bytes);
}

void search(FuzzInput in)
{
    const uint8_t existing = in.byte();
    const std::vector<uint8_t> rest = in.rest();
    const std::string exe(rest.begin(), rest.end());
    const data_file_search found = find_data_file(kTextureFile, exe, [&, k = 0](const std::string&) mutable {
        return ((existing >> k++) & 1) != 0;
    });
    FUZZ_CHECK(!found.tried.empty() && found.tried.front() == std::string("./") + kTextureFile);
    FUZZ_CHECK(found.path.empty() || found.path == found.tried.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    const uint8_t reader = in.byte() % 6;
    if (reader == 5) {
        search(in);
        return 0;
    }
    const std::vector<uint8_t> bytes = in.rest();
    const std::string& path = file_with(bytes);
    switch (reader) {
    case 0:
        tubewarp_texture(path, bytes.size());
        break;
    case 1:
    case 2:
        ringspin_picture(path, reader == 1 ? 2 : 4);
        break;
    case 3:
        raw_file(path, kImageFormat);
        break;
    default:
        raw_file(path, kTextureFormat);
        break;
    }
    return 0;
}
