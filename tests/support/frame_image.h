// Test support: checksums of frames and PNG pictures of them, so that a
// failing frame test leaves a picture to look at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// 64-bit FNV-1a over a block of bytes.
uint64_t checksum(const void* data, size_t size);

// Writes width x height pixels as an 8-bit RGB PNG. Pixels are 16-bit RGB565
// (bytes_per_pixel 2) or 32-bit 0x00RRGGBB (bytes_per_pixel 4), rows
// stride bytes apart, in the machine's byte order. Returns false on failure.
bool write_png(const std::string& path, const void* pixels, int width, int height,
               size_t stride, int bytes_per_pixel);

// Where tests put the pictures they write (created on demand).
std::string artifact_dir();
