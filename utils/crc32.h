// CRC-32 with zlib's polynomial (the one of PNG, gzip and Ethernet), for the
// checksum of a run's last frame: a value anyone can recompute from the
// frame's bytes with zlib's crc32() or Python's zlib.crc32.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of size bytes at data, continued from crc (0 to start).
uint32_t crc32_bytes(const uint8_t* data, size_t size, uint32_t crc = 0);

// The CRC of a picture of w x h pixels of bytes_per_pixel bytes (2 or 4),
// each taken as the value it holds in the machine's own byte order and fed
// least significant byte first, rows top to bottom with no padding. Row y
// starts at first + y * row_step; pixel x of a row is its pixel x *
// column_step, so a picture scaled n times is read back at its own size
// with row_step n * pitch and column_step n.
uint32_t crc32_pixels(const uint8_t* first, size_t row_step, int w, int h, int bytes_per_pixel,
                      int column_step = 1);
