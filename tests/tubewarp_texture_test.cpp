// Tests of the texture loader: files of every length around 32768 bytes,
// the byte order of the texels, and the reasons it gives when it refuses.
#include "process.h"
#include "texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tube;  // the engine this file is about

namespace {
constexpr long kNoFile = -1;
constexpr long kDirectory = -2;
constexpr long kFifo = -3;
constexpr long kSocket = -4;

// Byte k of a test file; the first two give texel 0 the value 0xF81F.
uint8_t file_byte(size_t k)
{
    if (k == 0)
        return 0x1F;
    if (k == 1)
        return 0xF8;
    return static_cast<uint8_t>(k * 7 + (k >> 8));
}

std::string make_file(const std::string& dir, long bytes)
{
    const std::string path = dir + "/" + kTextureFile;
    if (bytes == kDirectory) {
        make_special_file(path, special_file::directory);
    } else if (bytes == kFifo) {
        make_special_file(path, special_file::fifo);
    } else if (bytes == kSocket) {
        make_special_file(path, special_file::socket);
    } else if (bytes >= 0) {
        std::ofstream out(path, std::ios::binary);
        for (long k = 0; k < bytes; ++k)
            out.put(static_cast<char>(file_byte(static_cast<size_t>(k))));
    }
    return path;
}

struct load_case {
    const char* name;
    long bytes;          // file length, or kNoFile / kDirectory / kFifo / kSocket
    const char* reason;  // expected in the message; nullptr: loads
};

const load_case kFiles[] = {
    {"missing", kNoFile, "cannot open the tube texture '"},
    {"empty", 0, "cannot read the tube texture '"},
    {"one texel", 2, "(it holds 2 bytes, 32768 expected)"},
    {"one byte short", 32767, "(it holds 32767 bytes, 32768 expected)"},
    {"exact", 32768, nullptr},
    {"one byte long", 32769, nullptr},
    {"twice as long", 65536, nullptr},
    // Refused before anything reads them: a FIFO would wait for a writer.
    {"a directory", kDirectory, "(not a regular file)"},
    {"a FIFO", kFifo, "(not a regular file)"},
    {"a socket", kSocket, "(No such device or address)"},
};

TEST(TubeTexture, FilesOfEveryLength)
{
    for (const load_case& c : kFiles) {
        const std::string dir = temp_dir();
        ASSERT_FALSE(dir.empty());
        const std::string path = make_file(dir, c.bytes);
        data_file_error error;
        word* texels = load_texture(path.c_str(), error);
        const std::string why = data_file_message(kTextureRole, error);
        if (c.reason == nullptr) {
            ASSERT_NE(texels, nullptr) << c.name << ": " << why;
            EXPECT_EQ(texels[0], 0xF81F) << c.name;
            int wrong = 0;
            for (size_t k = 0; k < kTexels; ++k)
                wrong += texels[k] != (file_byte(2 * k) | file_byte(2 * k + 1) << 8);
            EXPECT_EQ(wrong, 0) << c.name;
            std::free(texels);
        } else {
            EXPECT_EQ(texels, nullptr) << c.name;
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
            EXPECT_NE(why.find("'" + path + "' ("), std::string::npos) << c.name << ": " << why;
            EXPECT_EQ(why.rfind("Error: ", 0), 0u) << c.name << ": " << why;
        }
        std::filesystem::remove_all(dir);
    }
}
}  // namespace
