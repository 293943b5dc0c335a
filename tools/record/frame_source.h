// A demo's frames without a display: the engine driven as the demo's main
// drives it, each frame composed into the screen that a run shows at its
// own size, through the same functions the demo calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class demo_name { ringspin, tubewarp };

// What a recording starts from.
struct source_request {
    demo_name demo = demo_name::ringspin;
    int depth = 32;        // ringspin's bits per pixel, 16 or 32; tubewarp's is 16
    std::string picture;   // the data file, or a picture to convert; empty: the demo's own search
};

// A run's screen at its own size: ringspin's 320 x 200 (the even lines its
// frame, the odd ones the picture), or tubewarp's 256 x 257 (line 0 black),
// in the surface's pixels: 5-6-5 at 2 bytes, 0x00RRGGBB at 4.
struct demo_screen {
    const uint8_t* pixels;
    int width, height;
    size_t pitch;
    int bytes_per_pixel;
};

// Loads the demo's data as the demo does (the same search, the same
// loader), or from request.picture: a data file, or a picture the converter
// reads, converted as `ringtube-convert to-image` or `to-texture` converts
// it. Readies the engine at frame 1. On failure returns false and says why.
bool open_source(const source_request& request, std::string& error);

// Readies the open source's engine at frame 1 again, as a new run starts.
void rewind_source();

// The screen geometry of the open source, before any frame is drawn.
demo_screen source_screen();

// Passes over the next n frames: their engine state is stepped, nothing is
// drawn. The frames a run shows depend only on their number.
void skip_frames(int64_t n);

// Draws the next frame and returns the screen that shows it.
demo_screen draw_next_frame();
