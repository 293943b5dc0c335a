// The tubewarp program on SDL's dummy driver, run in a fresh directory with
// texture.data files of chosen lengths: refused files end the run with a
// message and status 1, usable ones run until SIGINT asks SDL to quit.
#include "process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;

const std::string kProgram = TUBEWARP_BIN;
constexpr long kNoFile = -1;
constexpr auto kRunTime = 2s;  // as with timeout -s INT 2

struct file_case {
    const char* name;
    long bytes;           // length of texture.data, or kNoFile
    int status;
    const char* message;  // the line on standard error; nullptr: a full run
};

const file_case kFiles[] = {
    {"missing", kNoFile, 1, "Error: cannot open 'texture.data' (No such file or directory), 32768 bytes expected"},
    {"empty", 0, 1, "Error: 'texture.data' holds 0 bytes, 32768 expected"},
    {"one byte short", 32767, 1, "Error: 'texture.data' holds 32767 bytes, 32768 expected"},
    {"exact", 32768, 0, nullptr},
    {"one byte long", 32769, 0, nullptr},
};

void expect_report(const std::string& out, const char* name)
{
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), 11u) << name << ":\n" << out;
    EXPECT_EQ(lines[0].rfind("Please, mail us (", 0), 0u) << name;
    EXPECT_EQ(lines[1], "   Prog   : " + kProgram + " (SDL)") << name;
    EXPECT_EQ(lines[2], "   Size   : 256x257") << name;
    EXPECT_EQ(lines[3], "   Depth  : 16") << name;
    EXPECT_EQ(lines[10].rfind("   FPS    : ", 0), 0u) << name;
}

TEST(TubewarpE2E, DataFiles)
{
    for (const file_case& c : kFiles) {
        const std::string dir = temp_dir();
        ASSERT_FALSE(dir.empty());
        if (c.bytes != kNoFile) {
            std::ofstream data(dir + "/texture.data", std::ios::binary);
            for (long k = 0; k < c.bytes; ++k)
                data.put(static_cast<char>(k * 13));
        }
        // The classic library, whose dummy driver gives the 16 bits asked for.
        child prog({kProgram}, {{"SDL_VIDEODRIVER", "dummy"}, {"LD_LIBRARY_PATH", ""}}, dir);
        if (c.message == nullptr) {
            std::this_thread::sleep_for(kRunTime);
            EXPECT_TRUE(prog.running()) << c.name << ": ended before SIGINT";
            prog.signal(SIGINT);
        }
        const run_result r = prog.wait(10s);
        EXPECT_FALSE(r.timed_out) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name << "\nstderr: " << r.err;
        if (c.message != nullptr) {
            EXPECT_EQ(r.err, std::string(c.message) + "\n") << c.name;
            EXPECT_EQ(r.out, "") << c.name;
        } else {
            expect_report(r.out, c.name);
        }
        std::filesystem::remove_all(dir);
    }
}
}  // namespace
