// Reading pictures in the usual formats (through SDL_image) and writing PNG
// files (through libpng), for the converter.
#pragma once

#include "rawformats.h"

#include <string>

// The converter's name, which starts its messages.
constexpr const char* kConverterName = "ringtube-convert";

// How long the decoder may take on one file by default: this many seconds of
// processor time, and twice as many on the clock.
constexpr int kDecoderSeconds = 30;
// The most one may give it: a day.
constexpr int kMaxDecoderSeconds = 86400;
// Of what the decoder writes (libpng's warnings, say), the user sees the
// first lines; a file that makes it warn without end cannot fill a log.
constexpr int kDecoderMessageLines = 10;

// Loads PNG, JPEG, BMP, GIF, TGA and whatever else SDL_image reads.
// Translucent pixels are laid over black. The decoder runs in a process of
// its own, within `seconds` of processor time and twice that on the clock;
// the first lines of what it writes go to standard error, the rest is left
// out. On failure returns false and says why, naming the file, in `error`.
bool load_picture(const std::string& path, Picture& picture, std::string& error,
                  int seconds = kDecoderSeconds);

// Writes an 8-bit RGB PNG through a temporary file, so a failure leaves no
// partial file. On failure returns false and says why in `error`.
bool save_png(const std::string& path, const Picture& picture, std::string& error);
