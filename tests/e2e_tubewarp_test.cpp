// tubewarp as a user runs it: on an X server and on the dummy driver under
// both SDL runtimes, refusing other depths and unusable texture files, and
// the frames it presents checked against the engine.
#include "e2e_support.h"

#include "camera.h"
#include "tube.h"
#include "xutils.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tube;  // the engine this file is about

using namespace std::chrono_literals;

namespace {

// Lines 1 to 256 of frame n as the engine draws them with that texture.
std::vector<uint16_t> engine_picture(int frames)
{
    static std::vector<word> texels;
    texels.resize(128 * 128);
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u)
            texels[v * 128 + u] = texel_of(u, v);
    texture = texels.data();
    std::vector<uint16_t> surface(256 * 257);
    buffer = reinterpret_cast<uint8_t*>(surface.data());
    camera_state camera;
    for (int i = 0; i < frames; ++i) {
        const camera_view c = advance_camera(camera);
        do_precalc(c.Xd, c.Z, c.dalpha, c.cx, c.cy, c.cz, c.vx1, c.vy1, c.vz1, c.vx2, c.vy2, c.vz2);
        refresh();
    }
    buffer = nullptr;
    texture = nullptr;
    return surface;
}

class TubewarpRuntime : public runtime_test {};
}  // namespace

TEST_P(TubewarpRuntime, RefusesEveryDepthButSixteen)
{
    // The texture is not even looked at: there is none in this directory.
    const std::string dir = temp_dir();
    for (int bpp : {8, 24, 32}) {
        SCOPED_TRACE(bpp);
        const run_result r = run({kTubewarp}, dummy_env(rt(), {{"SPY_FORCE_BPP", std::to_string(bpp)}}), dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Erreur :\n  Vos couleurs sont codees sur " + std::to_string(bpp) +
                             " bits\n  La demo code les couleurs sur 16 bits\n");
    }
}

TEST_P(TubewarpRuntime, RunsOnXUntilAKeyIsPressed)
{
    for (int xdepth : {16, 24}) {
        SCOPED_TRACE(xdepth);
        xserver x(xdepth);
        ASSERT_TRUE(x.ok());
        // The window is titled with the program's name as it was called.
        const run_result r =
            run_until_key(x, kTubewarp, "tubewarp", x_env(rt(), x.display()), scratch_with_texture());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_GT(expect_report(r.out, kTubewarp, "256x257", 16), 0);
    }
}

TEST_P(TubewarpRuntime, SigintEndsADummyRun)
{
    const run_result r = run_until_sigint(kTubewarp, dummy_env(rt()), scratch_with_texture());
    EXPECT_EQ(r.status, 0) << r.err;
    expect_report(r.out, kTubewarp, "256x257", 16);
}

TEST_P(TubewarpRuntime, PresentsTheFramesTheEngineDraws)
{
    const std::string dir = scratch_with_texture();
    const run_result r = run({kTubewarp},
                             dummy_env(rt(), {{"SPY_QUIT_AFTER", "3"}, {"SPY_CAPTURE_FRAMES", "1,3"},
                                              {"SPY_CAPTURE_DIR", dir}}),
                             dir);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_report(r.out, kTubewarp, "256x257", 16);
    for (int n : {1, 3}) {
        const captured_frame f = read_capture(dir + "/frame-" + std::to_string(n) + ".raw");
        ASSERT_TRUE(f.ok());
        ASSERT_EQ(f.w, 256);
        ASSERT_EQ(f.h, 257);
        ASSERT_EQ(f.bytes_per_pixel, 2);
        const std::vector<uint16_t> want = engine_picture(n);
        for (int y = 1; y <= 256; ++y)
            ASSERT_EQ(0, std::memcmp(&f.pixels[y * 512], &want[y * 256], 512))
                << "frame " << n << ": line " << y;
    }
}

// texture.data files of chosen lengths where the program runs: refused ones
// end the run with a message and status 1, usable ones run until SIGINT asks
// SDL to quit. A missing file is looked for next to the program too, so that
// case runs a copy of the program in a tree of its own where the file is
// nowhere.
TEST_P(TubewarpRuntime, DataFilesOfEveryLength)
{
    constexpr long kNoFile = -1;
    const struct {
        const char* name;
        long bytes;           // length of texture.data, or kNoFile
        const char* message;  // the line on standard error; nullptr: a full run
    } cases[] = {
        // Every place a copy of the program in <tree>/bin looks at: %s is the tree.
        {"missing", kNoFile,
         "Error: cannot find the tube texture 'texture.data' (tried ./texture.data, "
         "%s/bin/texture.data, %s/share/ringtube/texture.data)"},
        {"empty", 0, "Error: cannot read the tube texture './texture.data' (it holds 0 bytes, 32768 expected)"},
        {"one byte short", 32767,
         "Error: cannot read the tube texture './texture.data' (it holds 32767 bytes, 32768 expected)"},
        {"exact", 32768, nullptr},
        {"one byte long", 32769, nullptr},
    };
    namespace fs = std::filesystem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = temp_dir();
        ASSERT_FALSE(dir.empty());
        std::string program = kTubewarp;
        std::string cwd = dir;
        std::string message = c.message != nullptr ? c.message : "";
        if (c.bytes == kNoFile) {
            // The program finds itself with symbolic links resolved.
            const std::string tree = fs::canonical(dir).string();
            fs::create_directories(tree + "/bin");
            fs::create_directories(tree + "/work");
            program = tree + "/bin/tubewarp";
            fs::copy_file(kTubewarp, program);
            cwd = tree + "/work";
            for (size_t at; (at = message.find("%s")) != std::string::npos;)
                message.replace(at, 2, tree);
        } else {
            std::ofstream data(dir + "/texture.data", std::ios::binary);
            for (long k = 0; k < c.bytes; ++k)
                data.put(static_cast<char>(k * 13));
        }
        if (c.message != nullptr) {
            const run_result r = run({program}, dummy_env(rt()), cwd);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, message + "\n");
            EXPECT_EQ(r.out, "");
        } else {
            const run_result r = run_until_sigint(program, dummy_env(rt()), cwd);
            EXPECT_EQ(r.status, 0) << r.err;
            expect_report(r.out, program, "256x257", 16);
        }
        fs::remove_all(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(BothRuntimes, TubewarpRuntime, ::testing::Values(0, 1), runtime_name);
