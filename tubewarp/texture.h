// Loading the tube texture from its raw file: 128 x 128 texels of 16 bits,
// least significant byte first, no header.
#pragma once

#include "datafile.h"
#include "tube.h"

#include <cstddef>

namespace tube {

// Takes a kTextureBytes buffer from the heap, fills it with the file's first
// kTextureBytes bytes and puts the texels in host order. Bytes past those are
// ignored. On failure returns nullptr with error set.
word* load_texture(const char* path, data_file_error& error);

}  // namespace tube
