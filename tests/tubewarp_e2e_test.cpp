// The tubewarp program on SDL's dummy driver, run in a fresh directory with
// texture.data files of chosen lengths: refused files end the run with a
// message and status 1, usable ones run until SIGINT asks SDL to quit. A
// missing file is looked for next to the program too, so that case runs a
// copy of the program in a tree of its own where the file is nowhere.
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

// Every place a copy of the program in <tree>/bin looks at: %s is the tree.
constexpr const char* kNowhere =
    "Error: cannot open 'texture.data', 32768 bytes expected: tried ./texture.data, "
    "%s/bin/texture.data, %s/share/ringtube/texture.data";

const file_case kFiles[] = {
    {"missing", kNoFile, 1, kNowhere},
    {"empty", 0, 1, "Error: './texture.data' holds 0 bytes, 32768 expected"},
    {"one byte short", 32767, 1, "Error: './texture.data' holds 32767 bytes, 32768 expected"},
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

// <tree>/bin/tubewarp, a copy of the program, and <tree>/work to run it in.
std::string copy_program(const std::string& tree)
{
    namespace fs = std::filesystem;
    fs::create_directories(tree + "/bin");
    fs::create_directories(tree + "/work");
    fs::copy_file(kProgram, tree + "/bin/tubewarp");
    return tree + "/bin/tubewarp";
}

std::string with_tree(const char* message, const std::string& tree)
{
    std::string text = message;
    for (size_t at; (at = text.find("%s")) != std::string::npos;)
        text.replace(at, 2, tree);
    return text;
}

TEST(TubewarpE2E, DataFiles)
{
    for (const file_case& c : kFiles) {
        std::string dir = temp_dir();
        ASSERT_FALSE(dir.empty());
        std::string program = kProgram;
        std::string message = c.message != nullptr ? c.message : "";
        const std::string tree = dir;
        if (c.bytes == kNoFile) {
            // The program finds itself with symbolic links resolved.
            const std::string real_tree = std::filesystem::canonical(tree).string();
            program = copy_program(real_tree);
            dir = real_tree + "/work";
            message = with_tree(c.message, real_tree);
        } else {
            std::ofstream data(dir + "/texture.data", std::ios::binary);
            for (long k = 0; k < c.bytes; ++k)
                data.put(static_cast<char>(k * 13));
        }
        // The classic library, whose dummy driver gives the 16 bits asked for.
        child prog({program}, {{"SDL_VIDEODRIVER", "dummy"}, {"LD_LIBRARY_PATH", ""}}, dir);
        if (c.message == nullptr) {
            std::this_thread::sleep_for(kRunTime);
            EXPECT_TRUE(prog.running()) << c.name << ": ended before SIGINT";
            prog.signal(SIGINT);
        }
        const run_result r = prog.wait(10s);
        EXPECT_FALSE(r.timed_out) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name << "\nstderr: " << r.err;
        if (c.message != nullptr) {
            EXPECT_EQ(r.err, message + "\n") << c.name;
            EXPECT_EQ(r.out, "") << c.name;
        } else {
            expect_report(r.out, c.name);
        }
        std::filesystem::remove_all(tree);
    }
}
}  // namespace
