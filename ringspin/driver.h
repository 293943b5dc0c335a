// The torus driver's work besides calling SDL: options, the background
// picture and the scan-line copies, in functions a test can call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SDL_PixelFormat;

enum class option_action { run, help, try_help };

// Reads the long options with getopt_long; sets optfps. Prints nothing.
option_action read_options(int argc, char** argv);

void print_usage(std::FILE* out, const char* argv0);
void print_try(std::FILE* out, const char* argv0);

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 100;
constexpr int kPicturePixels = kPictureWidth * kPictureHeight;
constexpr size_t kPictureBytes = size_t{kPicturePixels} * 4;  // room for 32-bit pixels

// The next big-endian 16-bit word of the file; a word the file does not hold
// completely reads as 0xFFFF.
uint16_t read_word(std::FILE* f);

// Converts the 320 x 100 picture of f to format's pixels, factor bytes each,
// into data (kPicturePixels * factor bytes).
void convert_picture(std::FILE* f, const SDL_PixelFormat* format, int factor, uint8_t* data);

// The interlace. Screen lines are pitch bytes apart, picture and buffer
// lines line_bytes apart.
// Picture line k goes to screen line 2k + 1 (lines 1, 3, ..., 199).
void copy_picture_lines(uint8_t* pixels, size_t pitch, const uint8_t* data, size_t line_bytes);
// Buffer line n goes to screen line n, for the even n only (0, 2, ..., 198).
void copy_even_lines(uint8_t* pixels, size_t pitch, const uint8_t* frame, size_t line_bytes);
