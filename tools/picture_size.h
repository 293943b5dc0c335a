// The largest picture the converter takes, and the size a picture file
// declares in its header, read before any decoder allocates for it.
#pragma once

#include "rawformats.h"

#include <cstdint>
#include <string>
#include <vector>

// The size declared by the header of a file in any of the formats SDL_image
// reads, recognised as SDL_image recognises them (TGA, which has no
// signature, by the name's extension). False for other files and headers cut
// short.
bool declared_size(const std::string& path, int64_t& width, int64_t& height);

// The same for a file's first bytes (as many as it has, up to the 256 kB read
// from a file), named .tga or not.
bool header_declared_size(std::vector<uint8_t> bytes, bool named_tga, int64_t& width, int64_t& height);
