// tubewarp: a flight through an endless textured tube, drawn 8 x 8 pixels at
// a time from rays cast through a coarse grid. Prints a run report at the end.
#include "camera.h"
#include "crc32.h"
#include "datafile.h"
#include "display_messages.h"
#include "fps.h"
#include "frame_limit.h"
#include "frame_pacing.h"
#include "output_check.h"
#include "report_extras.h"
#include "run_settings.h"
#include "texture.h"
#include "tube.h"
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

// The texture from texture.data; without it the run ends.
void load_data_file()
{
    data_file_error error;
    const std::string path = locate_data_file(kTextureFile, error);
    tube::texture = path.empty() ? nullptr : tube::load_texture(path.c_str(), error);
    if (tube::texture == nullptr)
        fail_opened(data_file_message(kTextureRole, error));
}

// Frames until a key, a quit request, a signal or the last frame of a
// fixed-length run.
void run_frames(x_mode& mode, const run_settings& settings)
{
    camera_state camera;
    frame_budget budget = limit_frames(settings.frames);
    frame_pacer pacer = start_pacing(settings.fps);
    while (event_x() && grant_frame(budget)) {
        const camera_view v = advance_camera(camera);
        tube::do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
        lock_x(mode);  // the camera and do_precalc ran while the last frame went out
        tube::refresh();
        if (!pace(pacer))
            break;  // a signal ends the run before this frame's turn
        update_x(mode);
        next_fps();
    }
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
    const run_settings settings = read_run_settings();
    x_mode mode = init_x(0, 0, tube::kScreenSide, tube::kScreenLines, kDepth, argv[0], settings.scale);
    if (mode.depth != kDepth)
        refuse_depth(mode.depth);
    load_data_file();

    init_fps();
    run_frames(mode, settings);

    aff_fps(argv[0]);
    print_extra_lines(stdout, settings.extras, settings.extras.checksum ? picture_checksum() : 0);
    close_x();
    std::exit(output_written("run report") ? 0 : 1);
}
