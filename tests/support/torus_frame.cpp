// Draws one frame of the turning rings at 32 bits per pixel and saves it as a
// PNG, to look at what a long run shows: torus_frame FRAME OUT.png. Only the
// angles carry from frame to frame, so the frames before it are stepped, not
// drawn. The odd lines, where the demo shows its picture, stay black.
#include "frame_image.h"
#include "torus.h"
#include "trifill.h"
#include "xutils.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace torus;  // the engine this file is about

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FRAME OUT.png\n", argv[0]);
        return 2;
    }
    const long frame = std::strtol(argv[1], nullptr, 10);
    if (frame < 1) {
        std::fprintf(stderr, "%s: the first frame is 1\n", argv[0]);
        return 2;
    }
    constexpr int kBytes = 4;
    std::vector<uint8_t> pixels(size_t{kBufferWidth} * kBufferHeight * kBytes);
    const canvas c = torus_canvas(pixels.data(), kBytes);
    static engine e;
    init_3d();
    start_engine(e);
    for (long n = 1; n < frame; ++n)
        e.angles = advanced(e.angles);
    draw_frame(e, c, kernels_for(current_cpu_path()), rotated_point3d);
    if (!write_png(argv[2], c.pixels, c.width, c.height, c.pitch, kBytes)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
