// tubewarp: a flight through an endless textured tube, drawn 8 x 8 pixels at
// a time from rays cast through a coarse grid. Prints a run report at the end.
#include "camera.h"
#include "datafile.h"
#include "fps.h"
#include "tube.h"
#include "texture.h"
#include "watch.h"
#include "xutils.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kDepth = 16;
constexpr size_t kReasonSize = 256;

void refuse_depth()
{
    std::fputs("Erreur :\n", stderr);
    std::fprintf(stderr, "  Vos couleurs sont codees sur %d bits\n", depth);
    std::fputs("  La demo code les couleurs sur 16 bits\n", stderr);
    close_x();
    std::exit(1);
}
}  // namespace

int main(int /*argc*/, char** argv)
{
    const watch_request watch = read_watch_request();
    set_fps_limit(watch.fps);
    scale = watch.scale;

    camera_state camera;
    init_x(0, 0, tube::kScreenSide, tube::kScreenLines, kDepth, argv[0]);
    if (depth != kDepth)
        refuse_depth();

    const data_file_search found = find_data_file(kTextureFile);
    if (found.path.empty()) {
        close_x();
        std::fprintf(stderr, "Error: cannot open '%s', %d bytes expected: tried %s\n",
                     kTextureFile, tube::kTextureBytes, tried_places(found).c_str());
        std::exit(1);
    }
    char why[kReasonSize];
    tube::texture = tube::load_texture(found.path.c_str(), why, sizeof why);
    if (tube::texture == nullptr) {
        close_x();
        std::fprintf(stderr, "%s\n", why);
        std::exit(1);
    }

    init_fps();
    while (event_x()) {
        const camera_view v = advance_camera(camera);
        tube::do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz,
                   v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
        lock_x();  // the camera and do_precalc ran while the last frame went out
        tube::refresh();
        pace_fps();
        update_x();
        next_fps();
    }
    aff_fps(argv[0]);
    close_x();
    std::exit(output_written("run report") ? 0 : 1);
}
