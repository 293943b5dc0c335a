// Draws one frame of the tube flight and saves it as a PNG, to look at what
// a long run shows: tube_frame FRAME TEXTURE OUT.png. Only the camera carries
// from frame to frame, so the frames before it are stepped, not drawn.
#include "camera.h"
#include "frame_image.h"
#include "tube.h"
#include "texture.h"
#include "xutils.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tube;  // the engine this file is about

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FRAME TEXTURE OUT.png\n", argv[0]);
        return 2;
    }
    const long frame = std::strtol(argv[1], nullptr, 10);
    if (frame < 1) {
        std::fprintf(stderr, "%s: the first frame is 1\n", argv[0]);
        return 2;
    }
    data_file_error error;
    texture = load_texture(argv[2], error);
    if (texture == nullptr) {
        std::fprintf(stderr, "%s\n", data_file_message(kTextureRole, error).c_str());
        return 1;
    }
    std::vector<word> surface(size_t{kScreenSide} * kScreenLines);
    buffer = reinterpret_cast<uint8_t*>(surface.data());
    camera_state state;
    camera_view v{};
    for (long n = 0; n < frame; ++n)
        v = advance_camera(state);
    do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
    refresh();
    constexpr size_t kLineBytes = kScreenSide * sizeof(word);
    if (!write_png(argv[3], buffer + kLineBytes, kScreenSide, kScreenSide, kLineBytes, 2)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
