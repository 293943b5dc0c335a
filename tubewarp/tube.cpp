// The tube renderer: do_precalc casts one ray per grid node against the tube
// wall, refresh fills each 8 x 8 block by interpolating between its corners.
// Each is one stage (stages.h) picked for the CPU path from one table; here
// the system's globals are read, and what the stages use is handed down.
#include "cpu_path.h"
#include "stages.h"
#include "xutils.h"

namespace tube {

word* texture = nullptr;

namespace detail {
namespace {
// Each path's ray and block stages. A path this build has no code for is
// never the current one (cpu_path_available).
struct path_stages {
    rays_stage rays;
    blocks_stage blocks;
};

path_stages stages_for(cpu_path path)
{
    switch (path) {
#if defined(RT_X86_PATHS)
    case cpu_path::avx512:
        return {rays_avx512, blocks_avx512};
    case cpu_path::avx2:
        return {rays_avx2, blocks_avx2};
#endif
#if defined(__SSE2__)
    case cpu_path::sse2:
        return {rays_sse2, blocks_sse2};
#endif
    default:
        return {rays_plain, blocks_plain};
    }
}
}  // namespace
}  // namespace detail

void do_precalc(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                float vx1, float vy1, float vz1, float vx2, float vy2, float vz2)
{
    const detail::ray_camera camera{Xd, Z, dalpha, cx, cy, cz, vx1, vy1, vz1, vx2, vy2, vz2};
    detail::stages_for(current_cpu_path()).rays(camera, {alpha, zede});
}

void refresh()
{
    // Lines of exactly kScreenSide 16-bit pixels, whatever the surface's
    // own pitch: the surface is opened for this picture.
    constexpr int kPixelBytes = sizeof(word);
    const detail::canvas picture{buffer, kScreenSide, kScreenLines, kScreenSide * kPixelBytes, kPixelBytes};
    detail::stages_for(current_cpu_path()).blocks(alpha, zede, texture, picture);
}

}  // namespace tube
