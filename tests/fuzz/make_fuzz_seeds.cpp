// Writes the fuzzers' first inputs: small whole pictures in the formats
// SDL_image reads (made here, byte by byte or by our own writers), the
// demos' data files, and a few sizes and surfaces. scripts/fuzz runs it.
#include "byte_fields.h"
#include "default_data.h"
#include "picture_io.h"
#include "rawformats.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file SDL itself writes, read back.
std::string bmp_of(const fs::path& scratch, int depth)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, depth, 0, 0, 0, 0);
    if (s == nullptr)
        return "";
    if (depth == 8) {
        SDL_Color colours[3] = {{250, 0, 0, 0}, {0, 250, 0, 0}, {0, 0, 250, 0}};
        SDL_SetColors(s, colours, 0, 3);
    }
    // Runs over the pitch, so row padding is filled as well. At depth 8 the values are taken
    // modulo 3, which keeps them within the three colours set above.
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->pitch; ++x)
            static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = static_cast<Uint8>(x * 37 + y * 11) % (depth == 8 ? 3 : 256);
    const fs::path path = scratch / "seed.bmp";
    const bool saved = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    // Both depths share one scratch name, so the bytes are read back before the next call
    // overwrites the file.
    return saved ? slurp(path) : "";
}

std::string png_of(const fs::path& scratch)
{
    Picture p(3, 2);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = Rgb8{static_cast<uint8_t>(40 * i), static_cast<uint8_t>(255 - 30 * i), 7};
    const fs::path path = scratch / "seed.png";
    std::string error;
    return save_png(path.string(), p, error) ? slurp(path) : "";
}

std::string tiff()
{
    const auto entry = [](int tag, int type, uint32_t value) {
        return le(static_cast<uint64_t>(tag), 2) + le(static_cast<uint64_t>(type), 2) + le(1, 4) + le(value, 4);
    };
    // Header 8, entry count 2, nine entries of 12, next-directory offset 4: the pixels start at
    // 122. A tenth entry must change the 9 here and in the le(9, 2) below.
    const uint32_t data_at = 8 + 2 + 9 * 12 + 4;
    return "II*" + zeros(1) + le(8, 4) + le(9, 2) + entry(256, 3, 2) + entry(257, 3, 2) + entry(258, 3, 8)
         + entry(259, 3, 1) + entry(262, 3, 1) + entry(273, 4, data_at) + entry(277, 3, 1) + entry(278, 3, 2)
         + entry(279, 4, 4) + zeros(4) + "\x10\x80\xf0\x40";
}

std::string lbm()
{
    const std::string bmhd = be(2, 2) + be(2, 2) + zeros(4) + "\x01" + zeros(3) + be(0, 2) + "\x0a\x0b" + be(2, 2) + be(2, 2);
    // Literals with \0 in them are given a length, or they would end there. With one plane, a row
    // is padded to 2 bytes: 0x80 sets the left pixel of the first row, 0x40 the right one of the
    // second.
    const std::string body = "ILBMBMHD" + be(bmhd.size(), 4) + bmhd + "CMAP" + be(6, 4) + std::string("\xff\0\0\0\0\xff", 6)
                           + "BODY" + be(4, 4) + std::string("\x80\0\x40\0", 4);
    // The FORM length counts from ILBM on, 58 bytes here, without the 8 of its own name and
    // length.
    return "FORM" + be(body.size(), 4) + body;
}

std::string pcx()
{
    std::string header = std::string("\x0a\x05\x01\x08", 4) + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) + le(72, 2)
                       + le(72, 2) + zeros(48) + zeros(1) + "\x01" + le(2, 2) + le(1, 2);
    header += zeros(128 - header.size());
    std::string palette(768, '\0');
    palette[3] = '\xff';
    // Bytes below 0xC0 stand for themselves in the run-length coding, so the four pixels need no
    // counts; 0x0c marks the palette of 256 x 3 bytes, where entry 1 is red.
    return header + std::string("\x01\0\0\x01\x0c", 5) + palette;
}

std::string ico()
{
    // The height is 4 for a picture of 2 rows: it counts the colour rows and the mask's rows.
    const std::string info = le(40, 4) + le(2, 4) + le(4, 4) + le(1, 2) + le(32, 2) + zeros(24);
    const std::string pixels = std::string(16, '\x7f') + zeros(8);
    // 22 is where the image starts, after a 6-byte header and one 16-byte entry. The size field is
    // 40 + 24 = 64.
    return le(0, 2) + le(1, 2) + le(1, 2) + "\x02\x02" + zeros(2) + le(1, 2) + le(32, 2)
         + le(info.size() + pixels.size(), 4) + le(22, 4) + info + pixels;
}

std::string tga(bool rle)
{
    const std::string header = zeros(2) + (rle ? "\x0a" : "\x02") + zeros(9) + le(2, 2) + le(2, 2) + "\x18\x20";
    // 0x83 is a run of 3 + 1 = 4 pixels in one 3-byte colour, the whole 2 x 2 picture;
    // uncompressed it takes 12 bytes.
    return header + (rle ? std::string("\x83\x10\x20\x30", 4) : std::string(12, '\x55'));
}

const std::string kXpm =
    "/* XPM */\nstatic char * x[] = {\n\"4 2 2 1\",\n\"a c #FF0000\",\n\"b c #0000FF\",\n\"abab\",\n\"baba\"};\n";

// A number that FuzzInput::in_range(lo, hi) reads back as value.
std::string in_range(int value, int lo) { return be(static_cast<uint64_t>(value - lo), 2); }

void write(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    const fs::path scratch = dir / "scratch";
    fs::create_directories(scratch);

    // The file's bytes after a first byte of flags: bit 0 a name ending in
    // .tga, bit 1 --crop.
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"png", png_of(scratch)},
        {"bmp24", bmp_of(scratch, 24)},
        {"bmp8", bmp_of(scratch, 8)},
        {"bmp-os2", "BM" + zeros(12) + le(12, 4) + le(2, 2) + le(1, 2) + le(1, 2) + le(24, 2) + zeros(8)},
        {"gif", std::string("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35)},
        {"gif-extension", std::string("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0!\xf9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 43)},
        {"ppm", "P6\n2 2\n255\n" + std::string(12, '\x40')},
        {"pgm", "P5 2 2 255\n" + std::string(4, '\x80')},
        {"pbm", "P4\n# a comment\n8 2\n\xaa\x55"},
        {"pbm-text", "P1\n2 2\n0 1\n1 0\n"},
        {"ppm-text", "P3\n1 1\n255\n10 20 30\n"},
        {"xpm", kXpm},
        {"xv", "P7 332\n#XVVERSION:\n#END_OF_COMMENTS\n2 2 255\n" + std::string(4, '\x1c')},
        {"tiff", tiff()},
        {"lbm", lbm()},
        {"pcx", pcx()},
        {"ico", ico()},
        {"jpeg-header", std::string("\xFF\xD8\xFF\xE0", 4) + be(16, 2) + "JFIF" + zeros(10) + std::string("\xFF\xC0", 2)
                            + be(17, 2) + "\x08" + be(2, 2) + be(2, 2) + zeros(10) + std::string("\xFF\xD9", 2)},
        {"xcf-header", "gimp xcf file" + zeros(1) + be(2, 4) + be(2, 4) + zeros(4)},
        {"webp-header", "RIFF" + le(30, 4) + "WEBPVP8 " + le(18, 4) + "\x10\x02" + zeros(1) + "\x9d\x01\x2a" + le(2, 2) + le(2, 2) + zeros(8)},
    };
    for (const auto& [name, bytes] : pictures) {
        // A BMP or PNG that could not be made is left out rather than written as a lone flag byte.
        if (bytes.empty())
            continue;
        write(dir / "picture_size", name, zeros(1) + bytes);
        write(dir / "picture_decode", name, zeros(1) + bytes);
        write(dir / "picture_decode", name + "-crop", "\x02" + bytes);
    }
    // TGA has no signature at its start, so the flag byte tells the harness the type instead.
    for (const bool rle : {false, true}) {
        const std::string name = rle ? "tga-rle" : "tga";
        write(dir / "picture_size", name, "\x01" + tga(rle));
        write(dir / "picture_decode", name, "\x01" + tga(rle));
    }

    // Input size, output size, the cut's proportions, pixels.
    write(dir / "resample", "shrink", in_range(20, 1) + in_range(7, 1) + in_range(3, 1) + in_range(2, 1)
                                         + in_range(16, 1) + in_range(10, 1) + "\x10\x80\xf0\x33\x99");
    // A 3 is stored as 0, 2, since the lowest value 1 is subtracted. The two pixel bytes repeat
    // over the picture, so its channels alternate between 0 and 255.
    write(dir / "resample", "enlarge", in_range(3, 1) + in_range(5, 1) + in_range(320, 1) + in_range(100, 1)
                                          + in_range(1, 1) + in_range(1, 1) + std::string("\0\xff", 2));
    // Equal input and output sizes meet the condition for the harness's check that the picture
    // comes back unchanged.
    write(dir / "resample", "same", in_range(9, 1) + in_range(4, 1) + in_range(9, 1) + in_range(4, 1)
                                       + in_range(128, 1) + in_range(128, 1) + "\x01\x02\x03\x04");

    // Width, height, pitch, bytes a pixel, pixels or not, palette colours (-1:
    // no palette) and theirs, masks with shifts and losses, pixels.
    const std::string rgb_masks = std::string("\xff\0\0", 3) + std::string("\xff\x08\0", 3) + std::string("\xff\x10\0", 3) + zeros(3);
    // Each colour is a mask byte, a shift and a loss; the harness moves mask k up by 8 * k bits,
    // so 0xff becomes 0xFF00 for green. The pitch is 4 * 4 = 16, and three rows make 48 bytes.
    write(dir / "surface_rows", "32-bit", in_range(4, -2) + in_range(3, -2) + in_range(16, 0) + in_range(4, 0) + "\x01"
                                             + in_range(-1, -1) + rgb_masks + std::string(48, '\x5a'));
    // Row one is 0, 1, 2 and a padding byte 3; index 2 lies past the two colours.
    write(dir / "surface_rows", "palette", in_range(3, -2) + in_range(2, -2) + in_range(4, 0) + in_range(1, 0) + "\x01"
                                              + in_range(2, -1) + std::string("\xff\0\0\0\0\xff", 6) + zeros(12)
                                              + std::string("\0\x01\x02\x03\x01\0", 6));
    // Claims 5 x 5 with a pixel pointer, while pitch 0 makes the block behind it 0 bytes long.
    write(dir / "surface_rows", "cut-bmp", in_range(5, -2) + in_range(5, -2) + in_range(0, 0) + in_range(0, 0) + "\x01"
                                              + in_range(1, -1) + zeros(3) + zeros(12));

    // The reader (0 texture, 1 and 2 ringspin's picture at 2 and 4 bytes a
    // pixel, 3 and 4 the converter's image and texture, 5 the search), the file.
    const std::string image = bytes_of(encode_picture(kImageFormat, make_default_image()));
    const std::string texture = bytes_of(encode_picture(kTextureFormat, make_default_texture()));
    write(dir / "data_files", "texture", zeros(1) + texture);
    write(dir / "data_files", "picture-16", "\x01" + image);
    // 777 is an odd length, so the file ends in the middle of a 2-byte word.
    write(dir / "data_files", "picture-32-short", "\x02" + image.substr(0, 777));
    write(dir / "data_files", "raw-image", "\x03" + image);
    write(dir / "data_files", "raw-texture", "\x04" + texture);
    // After the reader, 0x04 is the mask of places that exist: bits 0 and 1 are clear and bit 2 is
    // set, so the first two places tried miss and a third would hit. The rest is the program's
    // path.
    write(dir / "data_files", "search", "\x05\x04/usr/games/tubewarp");

    fs::remove_all(scratch);
    return 0;
}
