// Reading pictures in the usual formats (through SDL_image) and writing PNG
// files (through libpng), for the converter.
#pragma once

#include "rawformats.h"

#include <string>

// Loads PNG, JPEG, BMP, GIF, TGA and whatever else SDL_image reads.
// Translucent pixels are laid over black. On failure returns false and says
// why, naming the file, in `error`.
bool load_picture(const std::string& path, Picture& picture, std::string& error);

// Writes an 8-bit RGB PNG through a temporary file, so a failure leaves no
// partial file. On failure returns false and says why in `error`.
bool save_png(const std::string& path, const Picture& picture, std::string& error);
