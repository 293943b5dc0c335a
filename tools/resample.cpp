// Area-average resizing and centred cuts, in integers so results do not
// depend on the machine.
#include "resample.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace {

// Channel sums of a partly resized picture; each holds the colour times a
// known total weight.
using Sums = std::array<uint64_t, 3>;

// Overlap of source pixel s, spanning [s * out, (s + 1) * out), with output
// pixel d, spanning [d * in, (d + 1) * in); both measured in 1/out-ths of a
// source pixel, so the weights of one output pixel add up to `in`.
int64_t overlap(int s, int d, int in, int out)
{
    const int64_t lo = std::max<int64_t>(int64_t{s} * out, int64_t{d} * in);
    const int64_t hi = std::min<int64_t>(int64_t{s + 1} * out, int64_t{d + 1} * in);
    return hi > lo ? hi - lo : 0;
}

// Source pixels that touch output pixel d: [first, last].
void source_span(int d, int in, int out, int& first, int& last)
{
    first = static_cast<int>(int64_t{d} * in / out);
    last = static_cast<int>((int64_t{d + 1} * in - 1) / out);
}

uint8_t rounded_mean(uint64_t sum, uint64_t total)
{
    return static_cast<uint8_t>((sum + total / 2) / total);
}

}  // namespace

Picture scale_area_average(const Picture& in, int width, int height)
{
    if (in.width <= 0 || in.height <= 0 || width <= 0 || height <= 0)
        throw std::invalid_argument("cannot resize an empty picture");

    // Across first: every row of the input to `width` sums of total weight in.width.
    std::vector<Sums> rows(static_cast<size_t>(width) * static_cast<size_t>(in.height));
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < width; ++x) {
            int first = 0, last = 0;
            source_span(x, in.width, width, first, last);
            Sums s{};
            for (int sx = first; sx <= last; ++sx) {
                const auto w = static_cast<uint64_t>(overlap(sx, x, in.width, width));
                const Rgb8 c = in.at(sx, y);
                s[0] += c.r * w;
                s[1] += c.g * w;
                s[2] += c.b * w;
            }
            rows[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = s;
        }

    // Then down, which brings the total weight to in.width * in.height.
    const uint64_t total = static_cast<uint64_t>(in.width) * static_cast<uint64_t>(in.height);
    Picture out(width, height);
    for (int y = 0; y < height; ++y) {
        int first = 0, last = 0;
        source_span(y, in.height, height, first, last);
        for (int x = 0; x < width; ++x) {
            Sums s{};
            for (int sy = first; sy <= last; ++sy) {
                const auto w = static_cast<uint64_t>(overlap(sy, y, in.height, height));
                const Sums& r = rows[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                for (size_t k = 0; k < s.size(); ++k)
                    s[k] += r[k] * w;
            }
            out.at(x, y) = Rgb8{rounded_mean(s[0], total), rounded_mean(s[1], total), rounded_mean(s[2], total)};
        }
    }
    return out;
}

Region centred_region(int width, int height, int aspect_width, int aspect_height)
{
    Region r{0, 0, width, height};
    const int64_t wide = int64_t{width} * aspect_height;
    const int64_t tall = int64_t{height} * aspect_width;
    if (wide > tall)
        r.width = std::max(1, static_cast<int>((tall + aspect_height / 2) / aspect_height));
    else if (tall > wide)
        r.height = std::max(1, static_cast<int>((wide + aspect_width / 2) / aspect_width));
    r.x = (width - r.width) / 2;
    r.y = (height - r.height) / 2;
    return r;
}

Picture cut(const Picture& in, const Region& region)
{
    Picture out(region.width, region.height);
    for (int y = 0; y < region.height; ++y)
        for (int x = 0; x < region.width; ++x)
            out.at(x, y) = in.at(region.x + x, region.y + y);
    return out;
}
