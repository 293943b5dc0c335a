// Frame regression of the tube flight: checksums of the grids and of the
// picture (lines 1 to 256) after chosen frames of the camera path, with a
// synthetic texture and with the project's texture.data, on every path. A
// wrong frame is written out as a PNG: on a vector path beside the plain
// path's frame and their difference, on the plain path alone.
#include "camera.h"
#include "every_path.h"
#include "frame_check.h"
#include "frame_image.h"
#include "tube.h"
#include "texture.h"
#include "xutils.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tube;  // the engine this file is about

namespace {
constexpr int kLine = kScreenSide;
constexpr size_t kLineBytes = kLine * sizeof(word);
constexpr size_t kPictureBytes = kLineBytes * kScreenSide;

struct frame_case {
    int frame;          // 1 is the first frame drawn
    uint64_t checksum;  // FNV-1a 64 of lines 1 to 256
};

// A picture that shows perspective: red across (around the tube), green down
// (along it), and a blue checker of 16 x 16 texels.
std::vector<word> synthetic_texture()
{
    std::vector<word> t(kTexels);
    for (int v = 0; v < kTextureSide; ++v)
        for (int u = 0; u < kTextureSide; ++u) {
            const int r = u * 31 / 127, g = v * 63 / 127, b = ((u / 16 + v / 16) & 1) * 31;
            t[v * kTextureSide + u] = static_cast<word>(r << 11 | g << 5 | b);
        }
    return t;
}

class TubeFrames : public on_every_path {
protected:
    void TearDown() override
    {
        on_every_path::TearDown();
        buffer = nullptr;
        texture = nullptr;
    }

    // Only the camera carries from frame to frame: the frames in between
    // need no drawing. Checks each listed frame in increasing order.
    void check_frames(const char* texture_name, const frame_case* rows, size_t n)
    {
        std::vector<word> surface(size_t{kLine} * kScreenLines), plain(size_t{kLine} * kScreenLines);
        camera_state st;
        int frame = 0;
        for (size_t k = 0; k < n; ++k) {
            camera_view v{};
            while (frame < rows[k].frame) {
                v = advance_camera(st);
                ++frame;
            }
            draw(v, surface);
            const word* picture = surface.data() + kLine;
            const uint64_t got = checksum(picture, kPictureBytes);
            if (got == rows[k].checksum)
                continue;
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%016" PRIx64, got);
            const std::string name = std::string("tubewarp_") + cpu_path_name(GetParam()) + "_" + texture_name +
                                     "_frame_" + std::to_string(rows[k].frame);
            const frame_pixels obtained{picture, kLine, kScreenSide, 2, pixel_format::rgb565};
            std::string pictures;
            if (GetParam() == cpu_path::scalar) {
                const std::string path = write_obtained(name, obtained);
                pictures = path.empty() ? "picture not written" : "obtained: " + path;
            } else {
                set_cpu_path(cpu_path::scalar);
                draw(v, plain);
                set_cpu_path(GetParam());
                const frame_pixels want{plain.data() + kLine, kLine, kScreenSide, 2, pixel_format::rgb565};
                pictures = "against the plain path: " + frame_difference(name, want, picture);
            }
            ADD_FAILURE() << texture_name << " frame " << rows[k].frame << ": checksum " << hex << "; " << pictures;
        }
    }

private:
    static void draw(const camera_view& v, std::vector<word>& surface)
    {
        buffer = reinterpret_cast<uint8_t*>(surface.data());
        do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
        refresh();
    }
};

const frame_case kSyntheticFrames[] = {
    {1, 0xd47a7be61eb791ad},
    {2, 0xe058a44ec2461c35},
    {300, 0xce4407799f7f213c},
    {80001, 0xe2343b16d77effe5},
    {80269, 0x43675f2ef2ee3bfe},   // the last frame with every alpha below 32768
    {80270, 0x1202e8da7c23d25d},   // the first past it: the fixed-point angle wraps
    {80300, 0x3fd398698082845a},
    {80500, 0xdfe30e0da67ef7c2},   // every node past 32768
    {100000, 0x5ea97823cbdc9a42},
    {1000000, 0xf1c253e8f8f8379a},
};

TEST_P(TubeFrames, SyntheticTexture)
{
    std::vector<word> texels = synthetic_texture();
    texture = texels.data();
    check_frames("synthetic", kSyntheticFrames, std::size(kSyntheticFrames));
}

// The grids hold every bit of the ray casting, including roundings that
// change no pixel of these frames.
const frame_case kGridFrames[] = {
    {1, 0xb74822377f4468de},
    {2, 0xc53adff4b74fb6e0},
    {300, 0x0742155649d495a7},
    {80001, 0x149019b464bfffb1},
    {80300, 0x635bc2139fc48c6e},
    {80500, 0x4252ff17f19eb840},
};

TEST_P(TubeFrames, Grids)
{
    camera_state st;
    int frame = 0;
    for (const frame_case& row : kGridFrames) {
        camera_view v{};
        while (frame < row.frame) {
            v = advance_camera(st);
            ++frame;
        }
        do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
        const uint64_t got = checksum(alpha, sizeof alpha) ^ checksum(zede, sizeof zede) * 3;
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016" PRIx64, got);
        EXPECT_EQ(got, row.checksum) << "frame " << row.frame << ": grids checksum " << hex;
    }
}

#ifdef TUBE_TEXTURE_DATA
const frame_case kProjectFrames[] = {
    {1, 0xe0a446c994c19627},
    {2, 0x7c16ccb172f4a4e4},
    {300, 0x87bdd46cdcbbe25f},
    {80001, 0xa07e8a4bdc56671a},
    {80269, 0xafd91db41ca186c5},
    {80270, 0x2174f40b08c1b11a},
    {80300, 0x7584089dcefaa012},
    {80500, 0x3861ce34f92b0c1b},
    {100000, 0xfad6f97a66df82b3},
    {1000000, 0x62ab900954be53ba},
};

TEST_P(TubeFrames, ProjectTexture)
{
    data_file_error error;
    word* const loaded = load_texture(TUBE_TEXTURE_DATA, error);
    ASSERT_NE(loaded, nullptr) << data_file_message(kTextureRole, error);
    texture = loaded;
    check_frames("project", kProjectFrames, std::size(kProjectFrames));
    std::free(loaded);
}
#endif

INSTANTIATE_TEST_SUITE_P(AllPaths, TubeFrames, ::testing::ValuesIn(kCpuPaths), path_name);
}  // namespace
