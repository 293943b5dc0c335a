// The converter's picture-to-raw step for the page: a picture the browser
// has decoded (RGBA, 8 bits a channel) to the bytes of image.raw or
// texture.data, by the same code as ringtube-convert's to-image and
// to-texture (translucent pixels over black, area-average resizing of the
// whole picture, 5-6-5 packing in the file's byte order).
#include "rawformats.h"
#include "resample.h"

#include <emscripten.h>

#include <cstring>
#include <string>

namespace {
std::string last_error;
}  // namespace

extern "C" {

// texture: 0 for ringspin's image.raw, 1 for tubewarp's texture.data. Writes
// the file's bytes to out (byte_size of the format) and returns their count;
// the size must have passed picture_size_refused.
EMSCRIPTEN_KEEPALIVE int convert_picture_rgba(const uint8_t* rgba, int width, int height, int texture,
                                              uint8_t* out)
{
    if (!picture_size_accepted(width, height))
        return 0;
    Picture picture(width, height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint8_t* p = rgba + 4 * i;
        picture.pixels[i] = Rgb8{over_black(p[0], p[3]), over_black(p[1], p[3]), over_black(p[2], p[3])};
    }
    const RawFormat& format = texture ? kTextureFormat : kImageFormat;
    const std::vector<uint8_t> bytes = encode_picture(format, scale_area_average(picture, format.width, format.height));
    std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

// The converter's message for a picture of this size that it refuses, or "".
EMSCRIPTEN_KEEPALIVE const char* picture_size_refused(int width, int height)
{
    last_error.clear();
    if (!picture_size_accepted(width, height))
        last_error = width <= 0 || height <= 0 ? "empty or unusable picture" : too_large_message(width, height);
    return last_error.c_str();
}

}
