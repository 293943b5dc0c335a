// The two raw data formats of the demos, image.raw and texture.data: their
// sizes, the 5-6-5 packing of a colour and the byte order of each file.
#pragma once

#include "data_formats.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ByteOrder { most_significant_first, least_significant_first };

// One raw format: a headerless grid of 16-bit 5-6-5 words (bits 15-11 red,
// 10-5 green, 4-0 blue) in row order, each word stored in `order`.
struct RawFormat {
    const char* file_name;
    int width;
    int height;
    ByteOrder order;
};

// ringspin's background picture.
constexpr RawFormat kImageFormat{kPictureFile, kPictureWidth, kPictureHeight, ByteOrder::most_significant_first};
// tubewarp's tube texture: 128 columns go once around the tube, 128 rows repeat along it.
constexpr RawFormat kTextureFormat{kTextureFile, kTextureSide, kTextureSide, ByteOrder::least_significant_first};

constexpr size_t kBytesPerWord = 2;

constexpr size_t word_count(const RawFormat& format)
{
    return static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
}

constexpr size_t byte_size(const RawFormat& format)
{
    return word_count(format) * kBytesPerWord;
}

struct Rgb8 {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

inline bool operator==(Rgb8 a, Rgb8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(Rgb8 a, Rgb8 b) { return !(a == b); }

// An 8-bit RGB picture, rows back to back.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb8> pixels;

    Picture() = default;
    Picture(int w, int h, Rgb8 fill = Rgb8{0, 0, 0});
    Rgb8& at(int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    Rgb8 at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// The largest picture the converter takes, wherever it is decoded: at most
// this many pixels each way, so a decoded picture is 256 MB at most.
constexpr int kMaxPictureSide = 8192;

// Whether a picture of this size is past the limit.
constexpr bool too_large(int64_t width, int64_t height)
{
    return width > kMaxPictureSide || height > kMaxPictureSide;
}

// Whether a decoded picture of this size can be converted: not empty, not too large.
constexpr bool picture_size_accepted(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && !too_large(width, height);
}

// "W x H pixels, more than the 8192 x 8192 this converter takes".
std::string too_large_message(int64_t width, int64_t height);

// One channel of a translucent pixel laid over black, rounded to nearest.
uint8_t over_black(uint8_t channel, uint8_t alpha);

// Rounds each 8-bit component to the nearest 5- or 6-bit level.
uint16_t pack_rgb565(Rgb8 colour);
// Widens by repeating the top bits into the low ones, so 0xFFFF is full white
// and pack_rgb565(unpack_rgb565(w)) == w for every word.
Rgb8 unpack_rgb565(uint16_t word);

// The two bytes of one word in the given order.
void store_word(uint16_t word, ByteOrder order, uint8_t* bytes);
uint16_t load_word(const uint8_t* bytes, ByteOrder order);

// A picture of exactly format.width x format.height pixels to the file's bytes.
std::vector<uint8_t> encode_picture(const RawFormat& format, const Picture& picture);
// The file's bytes (exactly byte_size(format) of them) back to a picture.
Picture decode_picture(const RawFormat& format, const std::vector<uint8_t>& bytes);

// Reads a whole file, or its first `most` bytes. On failure returns false
// and says why in `error`.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
               size_t most = SIZE_MAX);

// Writes to a temporary file in the same directory and renames it over
// `path`, so a failed write never leaves a half-written file behind. An
// existing file is replaced as it was: with its permissions, owner and group,
// and through a symbolic link (the link stays, the file it points to is
// replaced); one that is not a regular file, or that the user may not write,
// is refused. On failure returns false and says why in `error`; the
// temporary is gone.
bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                           std::string& error);
