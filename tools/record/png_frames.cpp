// PNG and animated PNG output. Each frame goes through libpng as a PNG of
// its own, in memory: its IDAT data is the frame's image data, kept as IDAT
// for the first frame and carried in fdAT chunks for the others. Frames
// after the first are only the box of pixels that changed, laid over the
// frame before.
#include "png_frames.h"

#include "zoom.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// fcTL's ways of putting a frame on the canvas: the area is left as the
// frame leaves it, and the frame's pixels replace what was there.
constexpr uint8_t kDisposeNone = 0;
constexpr uint8_t kBlendSource = 0;

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    const uint8_t b[4] = {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)};
    v.insert(v.end(), b, b + 4);
}

void put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool write_bytes(std::FILE* out, const void* data, size_t size, std::string& error)
{
    if (size != 0 && std::fwrite(data, 1, size, out) != size) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// A chunk: length, type, data and the CRC of type and data.
bool write_chunk(std::FILE* out, const char* type, const uint8_t* data, size_t size, std::string& error)
{
    std::vector<uint8_t> head;
    put32(head, static_cast<uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size != 0)
        crc = crc32(crc, data, static_cast<uInt>(size));
    std::vector<uint8_t> tail;
    put32(tail, static_cast<uint32_t>(crc));
    return write_bytes(out, head.data(), head.size(), error) && write_bytes(out, data, size, error) &&
           write_bytes(out, tail.data(), tail.size(), error);
}

struct box {
    int x, y, w, h;
};

// The smallest box outside which the frames are the same; a single pixel
// when nothing changed (a frame has at least one).
box changed_box(const uint32_t* was, const uint32_t* now, size_t pitch, int width, int height)
{
    int y0 = 0, y1 = height;
    const size_t line = size_t(width) * sizeof(uint32_t);
    while (y0 < height && std::memcmp(was + y0 * pitch, now + y0 * pitch, line) == 0)
        ++y0;
    if (y0 == height)
        return {0, 0, 1, 1};
    while (std::memcmp(was + (y1 - 1) * pitch, now + (y1 - 1) * pitch, line) == 0)
        --y1;
    int x0 = width, x1 = 0;
    for (int y = y0; y < y1; ++y) {
        const uint32_t* a = was + y * pitch;
        const uint32_t* b = now + y * pitch;
        int l = 0, r = width;
        while (l < x0 && a[l] == b[l])
            ++l;
        while (r > x1 && a[r - 1] == b[r - 1])
            --r;
        x0 = std::min(x0, l);
        x1 = std::max(x1, r);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void to_memory(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void no_flush(png_structp) {}

// One line of 0x00RRGGBB pixels as libpng takes it: RGB bytes, or indices
// into the sorted palette.
void put_line(const uint32_t* pixels, int count, const std::vector<uint32_t>& palette, uint8_t* out)
{
    if (palette.empty()) {
        for (int x = 0; x < count; ++x) {
            out[3 * x] = uint8_t(pixels[x] >> 16);
            out[3 * x + 1] = uint8_t(pixels[x] >> 8);
            out[3 * x + 2] = uint8_t(pixels[x]);
        }
        return;
    }
    uint32_t colour = palette[0];
    uint8_t index = 0;
    for (int x = 0; x < count; ++x) {
        if (pixels[x] != colour) {  // runs are long: look up only where the colour changes
            colour = pixels[x];
            index = uint8_t(std::lower_bound(palette.begin(), palette.end(), colour) - palette.begin());
        }
        out[x] = index;
    }
}

// The box b of the frame, each pixel a scale x scale square, as a PNG in
// w.encoded; false when libpng fails.
bool encode_box(png_writer& w, const uint32_t* pixels, size_t pitch, box b)
{
    const png_clip& c = w.clip;
    const int n = c.scale;
    const int out_w = b.w * n;
    w.encoded.clear();
    w.row.resize(size_t(out_w) * 3);
    w.zoomed.resize(size_t(out_w) * n);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &w.encoded, to_memory, no_flush);
    png_set_compression_level(png, Z_BEST_COMPRESSION);
    const bool indexed = !c.palette.empty();
    png_set_IHDR(png, info, png_uint_32(out_w), png_uint_32(b.h * n), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    if (indexed) {
        for (uint32_t p : c.palette)
            colours.push_back({png_byte(p >> 16), png_byte(p >> 8), png_byte(p)});
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    } else {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, w.filters);
    }
    png_write_info(png, info);
    const size_t zoomed_pitch = size_t(out_w) * sizeof(uint32_t);
    for (int y = b.y; y < b.y + b.h; ++y) {
        zoom_line(reinterpret_cast<uint8_t*>(w.zoomed.data()), zoomed_pitch,
                  reinterpret_cast<const uint8_t*>(pixels + y * pitch + b.x), b.w, 4, n,
                  zoom_store::cached);  // read back at once
        for (int k = 0; k < n; ++k) {
            put_line(w.zoomed.data() + size_t(k) * out_w, out_w, c.palette, w.row.data());
            png_write_row(png, w.row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The chunks of w.encoded, called for each: type and data.
template <typename F>
void each_chunk(const std::vector<uint8_t>& png, F f)
{
    for (size_t at = sizeof kSignature; at + 12 <= png.size();) {
        const uint32_t size = get32(&png[at]);
        f(reinterpret_cast<const char*>(&png[at + 4]), &png[at + 8], size_t(size));
        at += 12 + size_t(size);
    }
}

bool encode_failed(std::string& error)
{
    error = "libpng could not encode a frame";
    return false;
}

bool write_frame_control(png_writer& w, box b, std::string& error)
{
    const int n = w.clip.scale;
    std::vector<uint8_t> fc;
    put32(fc, w.sequence++);
    put32(fc, uint32_t(b.w * n));
    put32(fc, uint32_t(b.h * n));
    put32(fc, uint32_t(b.x * n));
    put32(fc, uint32_t(b.y * n));
    put16(fc, 1);  // each frame shows for 1 / fps seconds
    put16(fc, uint32_t(w.clip.fps));
    fc.push_back(kDisposeNone);
    fc.push_back(kBlendSource);
    return write_chunk(w.out, "fcTL", fc.data(), fc.size(), error);
}
}  // namespace

bool gather_colours(const uint32_t* pixels, int width, int height, std::vector<uint32_t>& colours)
{
    uint32_t last = 0;
    bool any = false;
    for (int k = 0; k < width * height; ++k) {
        if (any && pixels[k] == last)
            continue;
        last = pixels[k];
        any = true;
        const auto at = std::lower_bound(colours.begin(), colours.end(), last);
        if (at != colours.end() && *at == last)
            continue;
        if (colours.size() == 256)
            return false;
        colours.insert(at, last);
    }
    return true;
}

void begin_png(png_writer& w, std::FILE* out, const png_clip& clip)
{
    w = png_writer{};
    w.out = out;
    w.clip = clip;
}

bool add_png_frame(png_writer& w, const uint32_t* pixels, std::string& error)
{
    const png_clip& c = w.clip;
    const bool first = w.written == 0;
    const size_t pitch = size_t(c.width);
    const box b = first ? box{0, 0, c.width, c.height} : changed_box(w.last.data(), pixels, pitch, c.width, c.height);
    if (first && c.palette.empty()) {
        // The demos' frames deflate best unfiltered (their pixels repeat
        // in runs and patterns); a photograph as the background may not.
        // The first frame, both ways, decides for the clip.
        w.filters = PNG_ALL_FILTERS;
        if (!encode_box(w, pixels, pitch, b))
            return encode_failed(error);
        const size_t filtered = w.encoded.size();
        w.filters = PNG_FILTER_NONE;
        if (!encode_box(w, pixels, pitch, b))
            return encode_failed(error);
        if (filtered < w.encoded.size())
            w.filters = PNG_ALL_FILTERS;
    }
    if (!encode_box(w, pixels, pitch, b))
        return encode_failed(error);
    bool ok = true;
    if (first) {
        ok = write_bytes(w.out, kSignature, sizeof kSignature, error);
        each_chunk(w.encoded, [&](const char* type, const uint8_t* data, size_t size) {
            if (!ok || std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
                return;
            ok = write_chunk(w.out, type, data, size, error);  // IHDR, PLTE
            if (ok && c.frames > 1 && std::memcmp(type, "IHDR", 4) == 0) {
                std::vector<uint8_t> ac;
                put32(ac, uint32_t(c.frames));
                put32(ac, 0);  // loops for ever
                ok = write_chunk(w.out, "acTL", ac.data(), ac.size(), error);
            }
        });
    }
    if (ok && c.frames > 1)
        ok = write_frame_control(w, b, error);
    each_chunk(w.encoded, [&](const char* type, const uint8_t* data, size_t size) {
        if (!ok || std::memcmp(type, "IDAT", 4) != 0)
            return;
        if (first) {
            ok = write_chunk(w.out, "IDAT", data, size, error);
            return;
        }
        std::vector<uint8_t> fd;
        put32(fd, w.sequence++);
        fd.insert(fd.end(), data, data + size);
        ok = write_chunk(w.out, "fdAT", fd.data(), fd.size(), error);
    });
    if (!ok)
        return false;
    w.last.assign(pixels, pixels + pitch * c.height);
    ++w.written;
    return true;
}

bool end_png(png_writer& w, std::string& error)
{
    if (w.written != w.clip.frames) {
        error = "the clip ended after " + std::to_string(w.written) + " of its " + std::to_string(w.clip.frames) +
                " frames";
        return false;
    }
    return write_chunk(w.out, "IEND", nullptr, 0, error);
}
