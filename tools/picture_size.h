// The largest picture the converter takes, and the size a picture file
// declares in its header, read before any decoder allocates for it.
#pragma once

#include "rawformats.h"

#include <cstdint>
#include <string>

// The size declared by the header of a file in any of the formats SDL_image
// reads, recognised as SDL_image recognises them (TGA, which has no
// signature, by the name's extension). False for other files and headers cut
// short.
bool declared_size(const std::string& path, int64_t& width, int64_t& height);
