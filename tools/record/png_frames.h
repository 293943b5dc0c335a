// Frames as PNG: a still, or an animated PNG that loops. libpng filters and
// deflates each frame; this file wraps its image data into the animation's
// three chunks (acTL, fcTL, fdAT), which libpng does not write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A clip of frames of width x height pixels (0x00RRGGBB, at the demo's own
// size), each pixel written as a scale x scale square.
struct png_clip {
    int width = 0, height = 0;
    int scale = 1;
    int frames = 1;  // 1: a plain PNG; more: an animated PNG of that many
    int fps = 60;    // the animation's pace
    // The clip's colours, sorted, when there are at most 256 of them: the
    // frames are written with this palette. Empty: 8-bit RGB.
    std::vector<uint32_t> palette;
};

// The colours of a frame added to a set kept sorted; false once there are
// more than 256 (the set is then of no use and left as it is).
bool gather_colours(const uint32_t* pixels, int width, int height, std::vector<uint32_t>& colours);

// The writer's state between frames.
struct png_writer {
    std::FILE* out = nullptr;
    png_clip clip;
    int written = 0;                // frames so far
    uint32_t sequence = 0;          // of the animation's chunks
    int filters = 0;                // libpng's filters for RGB lines
    std::vector<uint32_t> last;     // the frame written last, to find what changed
    std::vector<uint8_t> encoded;   // libpng's output for one frame
    std::vector<uint8_t> row;       // a line as libpng takes it
    std::vector<uint32_t> zoomed;   // scale lines of the frame, as the zoom makes them
};

// Starts a clip on out, which takes the file from its first byte.
void begin_png(png_writer& w, std::FILE* out, const png_clip& clip);
// The next frame: clip.width x clip.height pixels, lines back to back.
// False, with error set, when it cannot be written.
bool add_png_frame(png_writer& w, const uint32_t* pixels, std::string& error);
// After the last frame: the end of the file. The stream is left open.
bool end_png(png_writer& w, std::string& error);
