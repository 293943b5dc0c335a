// libFuzzer harness: the area average and the centred cut, on any sizes.
// Each output pixel is a mean of input pixels, so each of its channels lies
// between the least and the greatest of that channel in the input; the same
// size in and out gives the picture back; a cut lies inside the picture.
// Input: the input's width and height, the output's, the cut's proportions,
// then the pixels (repeated to fill the picture).
#include "fuzz_input.h"
#include "resample.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    Picture picture(in.in_range(1, 200), in.in_range(1, 200));
    const int width = in.in_range(1, 400);
    const int height = in.in_range(1, 400);
    const int aspect_width = in.in_range(1, 400);
    const int aspect_height = in.in_range(1, 400);
    const std::vector<uint8_t> bytes = in.rest();
    uint8_t least[3] = {255, 255, 255}, most[3] = {0, 0, 0};
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const auto channel = [&](size_t k) { return bytes.empty() ? uint8_t{0} : bytes[(3 * i + k) % bytes.size()]; };
        picture.pixels[i] = Rgb8{channel(0), channel(1), channel(2)};
        for (size_t k = 0; k < 3; ++k) {
            least[k] = std::min(least[k], channel(k));
            most[k] = std::max(most[k], channel(k));
        }
    }

    const Region r = centred_region(picture.width, picture.height, aspect_width, aspect_height);
    FUZZ_CHECK(r.width >= 1 && r.height >= 1 && r.x >= 0 && r.y >= 0);
    FUZZ_CHECK(r.x + r.width <= picture.width && r.y + r.height <= picture.height);
    const Picture part = cut(picture, r);
    FUZZ_CHECK(part.width == r.width && part.height == r.height);

    const Picture scaled = scale_area_average(picture, width, height);
    FUZZ_CHECK(scaled.width == width && scaled.height == height);
    FUZZ_CHECK(scaled.pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height));
    for (const Rgb8 c : scaled.pixels) {
        const uint8_t channels[3] = {c.r, c.g, c.b};
        for (size_t k = 0; k < 3; ++k)
            FUZZ_CHECK(channels[k] >= least[k] && channels[k] <= most[k]);
    }
    if (width == picture.width && height == picture.height)
        FUZZ_CHECK(scaled.pixels == picture.pixels);
    return 0;
}
