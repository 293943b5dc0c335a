// Picture sizes from file headers, one reader a format, tried in the order
// SDL_image tries its decoders.
#include "picture_size.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Enough for the sizes of every format here but an icon or a TIFF whose
// directory lies further in, which are then left to their decoders.
constexpr size_t kHeaderBytes = 1 << 18;
// Any declared size past this is past the limit; it keeps the sums small.
constexpr int64_t kHuge = int64_t{1} << 40;

// The first bytes of a file, with reads that fail past their end.
struct Header {
    std::vector<uint8_t> bytes;

    // In 64 bits: offsets summed from 32-bit fields stay exact.
    bool has(uint64_t at, uint64_t size) const { return at <= bytes.size() && size <= bytes.size() - at; }
    bool starts(size_t at, const char* text) const
    {
        const size_t size = std::strlen(text);
        return has(at, size) && std::memcmp(bytes.data() + at, text, size) == 0;
    }
    uint32_t be16(size_t at) const { return uint32_t{bytes[at]} << 8 | bytes[at + 1]; }
    uint32_t be32(size_t at) const { return be16(at) << 16 | be16(at + 2); }
    uint32_t le16(size_t at) const { return uint32_t{bytes[at + 1]} << 8 | bytes[at]; }
    uint32_t le32(size_t at) const { return le16(at + 2) << 16 | le16(at); }
};

struct Size {
    int64_t width = -1;
    int64_t height = -1;
};

// Text headers (PNM, XV, XPM): decimal numbers between blanks, and for PNM
// comments from '#' to the end of the line.
struct Text {
    const Header& h;
    size_t at;

    bool number(int64_t& value, bool comments)
    {
        while (h.has(at, 1) && (std::strchr(" \t\r\n\v\f", h.bytes[at]) != nullptr || (comments && h.bytes[at] == '#'))) {
            if (h.bytes[at] == '#')
                while (h.has(at, 1) && h.bytes[at] != '\n')
                    ++at;
            else
                ++at;
        }
        if (!h.has(at, 1) || h.bytes[at] < '0' || h.bytes[at] > '9')
            return false;
        value = 0;
        for (; h.has(at, 1) && h.bytes[at] >= '0' && h.bytes[at] <= '9'; ++at)
            value = std::min(value * 10 + (h.bytes[at] - '0'), kHuge);
        return true;
    }
    bool size(Size& s, bool comments) { return number(s.width, comments) && number(s.height, comments); }
};

bool tga(const Header& h, Size& s)
{
    if (!h.has(0, 18))
        return false;
    s = {h.le16(12), h.le16(14)};
    return true;
}

// Icons and cursors: the entry with the most colours (the first of them), its
// size from the bitmap header it points to, which holds the mask's lines too.
bool ico(const Header& h, Size& s, uint32_t type)
{
    if (!h.has(0, 6) || h.le16(0) != 0 || h.le16(2) != type || h.le16(4) == 0)
        return false;
    uint32_t most = 0, offset = 0;
    for (size_t e = 0; e < h.le16(4); ++e) {
        const size_t at = 6 + e * 16;
        if (!h.has(at, 16))
            return false;
        const uint32_t colours = h.bytes[at + 2] == 0 ? 256 : h.bytes[at + 2];
        if (colours > most) {
            most = colours;
            offset = h.le32(at + 12);
        }
    }
    if (!h.has(offset, 12))
        return false;
    const auto width = static_cast<int32_t>(h.le32(offset + 4));
    const auto height = static_cast<int32_t>(h.le32(offset + 8));
    s = {std::abs(int64_t{width}), std::abs(int64_t{height}) / 2};
    return true;
}

// The bitmap header's own size tells its kind: 12 bytes for the old OS/2
// one, with 16-bit sizes; 32-bit ones in every later kind.
bool bmp(const Header& h, Size& s)
{
    if (!h.starts(0, "BM") || !h.has(0, 26))
        return false;
    if (h.le32(14) == 12) {
        s = {h.le16(18), h.le16(20)};
        return true;
    }
    // A negative height is a picture stored from the top down.
    s = {int64_t{static_cast<int32_t>(h.le32(18))}, std::abs(int64_t{static_cast<int32_t>(h.le32(22))})};
    return true;
}

// The decoder makes a picture of the first image's size, which need not be
// the screen's: the first image descriptor past the colour table and the
// extensions, or else the screen.
bool gif(const Header& h, Size& s)
{
    if (!h.starts(0, "GIF8") || !h.has(0, 13))
        return false;
    s = {h.le16(6), h.le16(8)};
    size_t at = 13;
    if (h.bytes[10] & 0x80)
        at += size_t{3} << ((h.bytes[10] & 7) + 1);
    while (h.has(at, 2) && h.bytes[at] == 0x21) {  // an extension: its label, then blocks up to an empty one
        at += 2;
        while (h.has(at, 1) && h.bytes[at] != 0)
            at += 1 + h.bytes[at];
        ++at;
    }
    if (h.has(at, 9) && h.bytes[at] == 0x2C)
        s = {h.le16(at + 5), h.le16(at + 7)};
    return true;
}

// Segments up to the first start of frame (0xC0 to 0xCF but for the tables
// 0xC4, 0xC8 and 0xCC): length, precision, height, width.
bool jpeg(const Header& h, Size& s)
{
    if (!h.has(0, 4) || h.bytes[0] != 0xFF || h.bytes[1] != 0xD8)
        return false;
    for (size_t at = 2; h.has(at, 9) && h.bytes[at] == 0xFF;) {
        const uint8_t marker = h.bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            s = {h.be16(at + 7), h.be16(at + 5)};
            return true;
        }
        at += 2 + h.be16(at + 2);
    }
    return false;
}

// IFF: the BMHD chunk among the FORM's chunks. A chunk's size may claim up
// to 4 GB: the step past it is summed in 64 bits, where it cannot wrap round
// to a step that goes nowhere.
bool lbm(const Header& h, Size& s)
{
    if (!h.starts(0, "FORM") || !(h.starts(8, "ILBM") || h.starts(8, "PBM ")))
        return false;
    for (uint64_t at = 12; h.has(at, 8);) {
        if (h.starts(at, "BMHD")) {
            if (!h.has(at + 8, 4))
                return false;
            s = {h.be16(at + 8), h.be16(at + 10)};
            return true;
        }
        const uint64_t size = h.be32(at + 4);
        at += 8 + size + (size & 1);
    }
    return false;
}

bool pcx(const Header& h, Size& s)
{
    if (!h.has(0, 12) || h.bytes[0] != 0x0A || h.bytes[2] != 1)
        return false;
    s = {int64_t{h.le16(8)} - h.le16(4) + 1, int64_t{h.le16(10)} - h.le16(6) + 1};
    return true;
}

bool png(const Header& h, Size& s)
{
    if (!h.starts(0, "\x89PNG\r\n\x1a\n") || !h.starts(12, "IHDR") || !h.has(0, 24))
        return false;
    s = {h.be32(16), h.be32(20)};
    return true;
}

bool pnm(const Header& h, Size& s)
{
    if (!h.has(0, 3) || h.bytes[0] != 'P' || h.bytes[1] < '1' || h.bytes[1] > '6')
        return false;
    return Text{h, 2}.size(s, true);
}

// The first directory's image width (256) and length (257), each a short or a long.
bool tiff(const Header& h, Size& s)
{
    const bool little = h.starts(0, "II*");
    if (!(little || h.starts(0, "MM\0*")) || !h.has(0, 8))
        return false;
    const auto u16 = [&](size_t at) { return little ? h.le16(at) : h.be16(at); };
    const auto u32 = [&](size_t at) { return little ? h.le32(at) : h.be32(at); };
    const size_t dir = u32(4);
    if (!h.has(dir, 2))
        return false;
    Size found;
    for (size_t e = 0; e < u16(dir); ++e) {
        const size_t at = dir + 2 + e * 12;
        if (!h.has(at, 12))
            return false;
        const uint32_t tag = u16(at);
        const uint32_t value = u16(at + 2) == 3 ? u16(at + 8) : u32(at + 8);
        if (tag == 256)
            found.width = value;
        else if (tag == 257)
            found.height = value;
    }
    s = found;
    return found.width >= 0 && found.height >= 0;
}

bool xcf(const Header& h, Size& s)
{
    if (!h.starts(0, "gimp xcf ") || !h.has(0, 22))
        return false;
    s = {h.be32(14), h.be32(18)};
    return true;
}

// The first string: "width height colours characters-per-pixel".
bool xpm(const Header& h, Size& s)
{
    if (!h.starts(0, "/* XPM */"))
        return false;
    const auto quote = std::find(h.bytes.begin(), h.bytes.end(), '"');
    return quote != h.bytes.end() && Text{h, static_cast<size_t>(quote - h.bytes.begin()) + 1}.size(s, false);
}

// "P7 332", comment lines, then "width height maximum".
bool xv(const Header& h, Size& s)
{
    if (!h.starts(0, "P7 332"))
        return false;
    size_t at = 6;
    for (;;) {
        while (h.has(at, 1) && h.bytes[at] != '\n')
            ++at;
        if (!h.has(at, 2))
            return false;
        if (h.bytes[++at] != '#')
            break;
    }
    return Text{h, at}.size(s, false);
}

// The lossy kind, the one SDL_image takes: 14 bits each way.
bool webp(const Header& h, Size& s)
{
    if (!h.starts(0, "RIFF") || !h.starts(8, "WEBPVP8 ") || !h.has(0, 30))
        return false;
    s = {h.le16(26) & 0x3FFF, h.le16(28) & 0x3FFF};
    return true;
}

bool has_extension(const std::string& path, const char* extension)
{
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && path.find('/', dot) == std::string::npos
        && strcasecmp(path.c_str() + dot + 1, extension) == 0;
}

}  // namespace

bool declared_size(const std::string& path, int64_t& width, int64_t& height)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::vector<uint8_t> bytes(kHeaderBytes);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    // SDL_image takes a file named .tga as TGA before it looks at any signature.
    return header_declared_size(std::move(bytes), has_extension(path, "tga"), width, height);
}

bool header_declared_size(std::vector<uint8_t> bytes, bool named_tga, int64_t& width, int64_t& height)
{
    if (bytes.size() > kHeaderBytes)
        bytes.resize(kHeaderBytes);
    const Header h{std::move(bytes)};
    Size s;
    const bool known = named_tga ? tga(h, s)
                     : ico(h, s, 2) || ico(h, s, 1) || bmp(h, s) || gif(h, s) || jpeg(h, s) || lbm(h, s)
                       || pcx(h, s) || png(h, s) || pnm(h, s) || tiff(h, s) || xcf(h, s) || xpm(h, s)
                       || xv(h, s) || webp(h, s);
    if (!known || s.width < 0 || s.height < 0)
        return false;
    width = std::min(s.width, kHuge);
    height = std::min(s.height, kHuge);
    return true;
}
