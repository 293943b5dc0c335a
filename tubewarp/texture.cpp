// The texture loader. The file is read as raw bytes, so every byte is texel
// data; SDL's byte-order helper then puts each little-endian word in host order.
#include "texture.h"

#include <SDL_endian.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tube {

word* load_texture(const char* path, data_file_error& error)
{
    auto* texels = static_cast<word*>(std::malloc(kTextureBytes));
    if (texels == nullptr) {
        error = {"read", path, "no memory for " + std::to_string(kTextureBytes) + " bytes"};
        return nullptr;
    }
    std::FILE* fichier = open_data_file(path, error);
    if (fichier == nullptr) {
        std::free(texels);
        return nullptr;
    }
    const size_t got = std::fread(texels, 1, kTextureBytes, fichier);
    const bool failed = std::ferror(fichier) != 0;
    const int read_errno = errno;
    std::fclose(fichier);
    if (failed || got < static_cast<size_t>(kTextureBytes)) {
        error = {"read", path,
                 failed ? std::strerror(read_errno)
                        : "it holds " + std::to_string(got) + " bytes, " + std::to_string(kTextureBytes) +
                              " expected"};
        std::free(texels);
        return nullptr;
    }
    for (int k = 0; k < kTexels; ++k)
        texels[k] = SDL_SwapLE16(texels[k]);
    return texels;
}

}  // namespace tube
