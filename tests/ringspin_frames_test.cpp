// Frame regression: checksums of the whole 320 x 200 canvas after given
// frames of the plain path, as the running demo draws them, at 16 and 32
// bits (the differential test holds every other path to the plain one). A
// frame that differs is written as a PNG into the artifact directory, with
// the frame the literal engine draws and their difference where it differs.
#include "frame_check.h"
#include "frame_image.h"
#include "torus.h"
#include "zsort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace torus;  // the engine this file is about

namespace {
constexpr int kPixels = kBufferWidth * kBufferHeight;
constexpr int kLastFrame = 10000;

uint32_t frame[kPixels];  // room for the 32-bit frame
uint32_t literal[kPixels];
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

// A frame of e's mesh at the angles a onto c by the letter of the
// description: the plain stages with the literal quadratic exchange sort in
// place of the fast one, each triangle through the walker. The picture that
// a failing frame is held against.
void literal_frame(const engine& e, turn_angles a, const canvas& c)
{
    static point3d points[kVertices];
    static turned_mesh turned;
    static shaded_faces shaded;
    static depth_order order;
    static fill_list list;
    const torus_kernels& k = kernels_for(cpu_path::scalar);
    std::memset(c.pixels, 0, c.pitch * size_t(c.height));
    k.turn(e.mesh, a, points, turned);
    k.shade(e.mesh, points, turned, shaded);
    std::memcpy(order.key, turned.key, sizeof order.key);
    std::memcpy(order.face, e.mesh.mesh_order, sizeof order.face);
    exchange_sort_literal(order.key, order.face, kFaces);
    order.pairs = false;
    k.list(e.mesh, turned, shaded, order, list);
    k.fill.walk[depth_slot(c)](c, list.faces, list.count);
}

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
        const turn_angles angles = plain.angles;
        draw_frame(plain, c, kernels_for(cpu_path::scalar), points);
        for (const recorded& r : kRecorded) {
            if (r.bits != bits || r.frame != n)
                continue;
            const uint64_t sum = checksum(c.pixels, frame_bytes);
            std::string where;
            if (sum != r.sum || (write_all != nullptr && *write_all == '1')) {
                const pixel_format format = bytes == 2 ? pixel_format::rgb565 : pixel_format::xrgb8888;
                const std::string name = "ringspin_frame" + std::to_string(n) + "_" + std::to_string(bits) + "bits";
                // Beside the literal engine's frame where the two differ:
                // then the pictures show where.
                literal_frame(plain, angles, torus_canvas(reinterpret_cast<uint8_t*>(literal), bytes));
                where = frame_difference(name, {literal, c.width, c.height, bytes, format}, c.pixels);
                if (where.empty())
                    where = write_obtained(name, {c.pixels, c.width, c.height, bytes, format}) +
                            " (the literal engine draws it the same)";
            }
            EXPECT_EQ(hex(sum), hex(r.sum)) << "frame " << n << " at " << bits
                                            << " bits; the frame: " << where;
        }
    }
}

TEST(TorusFrames, SixteenBits) { run_frames(16); }
TEST(TorusFrames, ThirtyTwoBits) { run_frames(32); }
}  // namespace
