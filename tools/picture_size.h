// The largest picture the converter takes, and the size a picture file
// declares in its header, read before any decoder allocates for it.
#pragma once

#include <cstdint>
#include <string>

// At most this many pixels each way: a decoded picture is 256 MB at most.
constexpr int kMaxPictureSide = 8192;

// Whether a picture of this size is past the limit.
constexpr bool too_large(int64_t width, int64_t height)
{
    return width > kMaxPictureSide || height > kMaxPictureSide;
}

// "W x H pixels, more than the 8192 x 8192 this converter takes".
std::string too_large_message(int64_t width, int64_t height);

// The size declared by the header of a file in any of the formats SDL_image
// reads, recognised as SDL_image recognises them (TGA, which has no
// signature, by the name's extension). False for other files and headers cut
// short.
bool declared_size(const std::string& path, int64_t& width, int64_t& height);
