// Frame regression: checksums of the whole 320 x 200 canvas after given
// frames of the plain path, as the running demo draws them, at 16 and 32
// bits (the differential test holds every other path to the plain one). A
// frame that differs is written as a PNG into the artifact directory.
#include "frame_check.h"
#include "frame_image.h"
#include "torus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace torus;  // the engine this file is about

namespace {
constexpr int kPixels = kBufferWidth * kBufferHeight;
constexpr int kLastFrame = 10000;

uint32_t frame[kPixels];  // room for the 32-bit frame
engine plain;

struct recorded {
    int bits;
    int frame;
    uint64_t sum;
};

// Checked against the mesh, filler and renderer cases, and looked at.
const recorded kRecorded[] = {
    {16, 1, 0x79059cf350071170},     {16, 2, 0x58f52af89cb1a6ba},
    {16, 3, 0x99329caf43c07d2d},     {16, 100, 0x2525663bda5089c8},
    {16, 10000, 0xee9b7b7be3ddd706},
    {32, 1, 0x2452e2b95d1ffd50},     {32, 2, 0x06bcd02df1c4576c},
    {32, 3, 0xd77a2966386238df},     {32, 100, 0x4f4e2fa08c210826},
    {32, 10000, 0xce2f189bf7ac177c},
};

std::string hex(uint64_t v)
{
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Runs the demo's frames 1 to kLastFrame as the driver does (clear, draw)
// and compares the recorded ones. RINGSPIN_WRITE_FRAMES=1 writes every
// recorded frame as a PNG, not only those that differ.
void run_frames(int bits)
{
    const int bytes = bits / 8;
    const size_t frame_bytes = size_t(kPixels) * bytes;
    const char* write_all = std::getenv("RINGSPIN_WRITE_FRAMES");
    const canvas c = torus_canvas(reinterpret_cast<uint8_t*>(frame), bytes);
    static point3d points[kVertices];
    init_3d();
    start_engine(plain);
    for (int n = 1; n <= kLastFrame; ++n) {
        std::memset(frame, 0, frame_bytes);
        draw_frame(plain, c, kernels_for(cpu_path::scalar), points);
        for (const recorded& r : kRecorded) {
            if (r.bits != bits || r.frame != n)
                continue;
            const uint64_t sum = checksum(c.pixels, frame_bytes);
            std::string where;
            if (sum != r.sum || (write_all != nullptr && *write_all == '1')) {
                const frame_pixels obtained{c.pixels, c.width, c.height, bytes,
                                            bytes == 2 ? pixel_format::rgb565 : pixel_format::xrgb8888};
                where = write_obtained("ringspin_frame" + std::to_string(n) + "_" + std::to_string(bits) + "bits",
                                       obtained);
                if (where.empty())
                    where = "(none: it could not be written)";
            }
            EXPECT_EQ(hex(sum), hex(r.sum)) << "frame " << n << " at " << bits
                                            << " bits; the frame is in " << where;
        }
    }
}

TEST(TorusFrames, SixteenBits) { run_frames(16); }
TEST(TorusFrames, ThirtyTwoBits) { run_frames(32); }
}  // namespace
