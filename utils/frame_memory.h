// The frame the renderer draws into when it is not the surface itself, and
// whether a surface has room for the frame's copy.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether a surface of w x h pixels, its lines pitch bytes apart, has room
// for need_w x need_h pixels of bytes_per_pixel bytes. A surface with shorter
// lines than it claims would take copies past its end (seen with a 15-bit
// mode of a dummy driver).
constexpr bool surface_has_room(int w, int h, size_t pitch, int bytes_per_pixel, int need_w, int need_h)
{
    return w >= need_w && h >= need_h && pitch >= size_t(need_w) * bytes_per_pixel;
}

// A zero-filled frame of W x H pixels of bytes_per_pixel bytes, for the
// renderer, on a 64-byte boundary; it lives until the process ends. Without
// memory for it, fails as fail_opened does.
uint8_t* alloc_frame(int W, int H, int bytes_per_pixel);
