// The off-screen frame's memory.
#include "frame_memory.h"
#include "display_messages.h"

#include <cstdlib>
#include <cstring>
#include <string>

uint8_t* alloc_frame(int W, int H, int bytes_per_pixel)
{
    // Lives until the process ends; nothing frees it. On a cache line's
    // start: the filler places its windows by the lines' bounds.
    constexpr size_t kAlignment = 64;
    const size_t bytes = static_cast<size_t>(W) * H * bytes_per_pixel;
    const size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    auto* frame = static_cast<uint8_t*>(std::aligned_alloc(kAlignment, rounded));
    if (frame == nullptr)
        fail_opened("Error: cannot allocate the " + std::to_string(W) + " x " + std::to_string(H) +
                    " frame buffer (" + std::to_string(bytes_per_pixel) + " bytes a pixel)");
    std::memset(frame, 0, rounded);
    return frame;
}
