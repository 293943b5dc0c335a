// The texture loader. The file is read as raw bytes, so every byte is texel
// data; SDL's byte-order helper then puts each little-endian word in host order.
#include "texture.h"
#include "datafile.h"

#include <SDL_endian.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tube {

word* load_texture(const char* name, char* why, size_t why_size)
{
    auto* texels = static_cast<word*>(std::malloc(kTextureBytes));
    if (texels == nullptr) {
        std::snprintf(why, why_size, "Error: cannot allocate %d bytes for the texture",
                      kTextureBytes);
        return nullptr;
    }
    std::string reason;
    std::FILE* fichier = open_data_file(name, reason);
    if (fichier == nullptr) {
        std::snprintf(why, why_size, "Error: cannot open '%s' (%s), %d bytes expected", name,
                      reason.c_str(), kTextureBytes);
        std::free(texels);
        return nullptr;
    }
    const size_t got = std::fread(texels, 1, kTextureBytes, fichier);
    const bool failed = std::ferror(fichier) != 0;
    const int read_errno = errno;
    std::fclose(fichier);
    if (failed) {
        std::snprintf(why, why_size, "Error: cannot read '%s' (%s)", name,
                      std::strerror(read_errno));
        std::free(texels);
        return nullptr;
    }
    if (got < static_cast<size_t>(kTextureBytes)) {
        std::snprintf(why, why_size, "Error: '%s' holds %zu bytes, %d expected", name, got,
                      kTextureBytes);
        std::free(texels);
        return nullptr;
    }
    for (int k = 0; k < kTexels; ++k)
        texels[k] = SDL_SwapLE16(texels[k]);
    return texels;
}

}  // namespace tube
