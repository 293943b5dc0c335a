// A demo surface as the bytes of a canvas: red, green, blue and an opaque
// alpha per pixel. The browser page and the tests that hold its frames
// against the desktop build convert through this same function.
#pragma once

#include <cstddef>
#include <cstdint>

// count pixels of bytes_per_pixel bytes, in the machine's byte order, to
// 4 * count bytes of RGBA:
// - 2: 5-6-5 (tubewarp's surface), each channel widened by repeating its
//   top bits, so that white stays 255;
// - 4: red, green and blue in bits 16-23, 8-15 and 0-7 (ringspin's surface
//   at 32 bits); bits 24-31 are ignored.
void surface_to_rgba(const uint8_t* pixels, size_t count, int bytes_per_pixel, uint8_t* rgba);

// The same pixels as ringtube-record writes them, the colours a desktop run
// shows on a 24-bit display: 5-6-5 widened by shifting, the low bits zero
// (widen_565, the display layer's own), 32-bit pixels as they are. The
// page's screenshots and clips are made of these.
void surface_to_recorded_rgba(const uint8_t* pixels, size_t count, int bytes_per_pixel, uint8_t* rgba);
