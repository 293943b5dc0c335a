// tubewarp: a flight through an endless textured tube, drawn 8 x 8 pixels at
// a time from rays cast through a coarse grid. Prints a run report at the end.
#include "camera.h"
#include "crc32.h"
#include "datafile.h"
#include "display_open.h"
#include "fps.h"
#include "frame_limit.h"
#include "frame_pacing.h"
#include "output_check.h"
#include "report_extras.h"
#include "tube.h"
#include "texture.h"
#include "watch.h"
#include "xutils.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int kDepth = 16;

void refuse_depth(int got)
{
    std::fputs("Erreur :\n", stderr);
    std::fprintf(stderr, "  Vos couleurs sont codees sur %d bits\n", got);
    std::fputs("  La demo code les couleurs sur 16 bits\n", stderr);
    close_x();
    std::exit(1);
}

// The checksum of the last frame: lines 1 to 256 of what the engine drew,
// at its own size whatever the scale.
uint32_t picture_checksum()
{
    constexpr size_t kLineBytes = size_t{tube::kScreenSide} * sizeof(tube::word);
    return crc32_pixels(buffer + kLineBytes, kLineBytes, tube::kScreenSide, tube::kScreenSide,
                           sizeof(tube::word));
}
}  // namespace

int main(int /*argc*/, char** argv)
{
    const watch_request watch = read_watch_request();
    const int frames = read_frame_limit();
    const extra_lines extras = read_extra_lines();

    camera_state camera;
    const x_mode mode = init_x(0, 0, tube::kScreenSide, tube::kScreenLines, kDepth, argv[0], watch.scale);
    if (mode.depth != kDepth)
        refuse_depth(mode.depth);

    data_file_error error;
    const std::string path = locate_data_file(kTextureFile, error);
    tube::texture = path.empty() ? nullptr : tube::load_texture(path.c_str(), error);
    if (tube::texture == nullptr)
        fail_opened(data_file_message(kTextureRole, error));

    init_fps();
    limit_frames(frames);
    frame_pacer pacer = start_pacing(watch.fps);
    while (event_x()) {
        const camera_view v = advance_camera(camera);
        tube::do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz,
                   v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
        lock_x();  // the camera and do_precalc ran while the last frame went out
        tube::refresh();
        if (!pace(pacer))
            break;  // a signal ends the run before this frame's turn
        update_x();
        next_fps();
    }
    aff_fps(argv[0]);
    print_extra_lines(stdout, extras, extras.checksum ? picture_checksum() : 0);
    close_x();
    std::exit(output_written("run report") ? 0 : 1);
}
