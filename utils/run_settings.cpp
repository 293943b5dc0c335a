// The RINGTUBE_* variables: their values, and the messages for bad ones.
#include "run_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr const char* kFpsVariable = "RINGTUBE_FPS";
constexpr const char* kScaleVariable = "RINGTUBE_SCALE";
constexpr const char* kFramesVariable = "RINGTUBE_FRAMES";
constexpr const char* kChecksumVariable = "RINGTUBE_CHECKSUM";
constexpr const char* kDetailsVariable = "RINGTUBE_DETAILS";

// A limit of 1 to hi; unset is 0, no limit.
bool parse_limit(const char* text, int hi, int& value)
{
    // Only an unset variable gives 0. A typed "0" goes on to parse_whole, where it is below the
    // lower bound of 1 and is refused.
    if (unset(text)) {
        value = 0;
        return true;
    }
    return parse_whole(text, 1, hi, value);
}

bool read_switch(const char* variable)
{
    // The text is null when the variable is not set. parse_switch accepts that, so refuse never
    // passes a null on to shown_value, which takes its length.
    const char* text = std::getenv(variable);
    bool on = false;
    if (!parse_switch(text, on))
        refuse(variable, text, "1 to turn it on, or 0");
    return on;
}
}  // namespace

bool unset(const char* text)
{
    return text == nullptr || *text == '\0';
}

// The text must not be null. On false, value is left as it was. Leading zeros pass: "007" gives 7.
bool parse_whole(const char* text, int lo, int hi, int& value)
{
    long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > hi)  // stops before the sum can grow out of range
            return false;
    }
    // An empty text skips the loop and is caught here. The lower bound has to wait for the last
    // digit, as "12" starts out as 1.
    if (*text == '\0' || v < lo)
        return false;
    value = static_cast<int>(v);
    return true;
}

void refuse(const char* variable, const char* value, const std::string& allowed)
{
    std::fprintf(stderr, "Error: %s=%s is not allowed: give %s\n", variable, shown_value(value).c_str(),
                 allowed.c_str());
    std::exit(1);
}

bool parse_frame_rate(const char* text, int& fps)
{
    return parse_limit(text, kMaxFrameRate, fps);
}

bool parse_scale(const char* text, int& scale)
{
    if (unset(text)) {
        scale = 1;
        return true;
    }
    // An exact match, so "Auto" is refused. kAutoScale is 0, which no typed number can give, as
    // those start at 1.
    if (std::strcmp(text, "auto") == 0) {
        scale = kAutoScale;
        return true;
    }
    return parse_whole(text, 1, kMaxScale, scale);
}

bool parse_frame_count(const char* text, int& frames)
{
    return parse_limit(text, kMaxFrames, frames);
}

bool parse_switch(const char* text, bool& on)
{
    if (unset(text) || std::strcmp(text, "0") == 0) {
        on = false;
        return true;
    }
    if (std::strcmp(text, "1") == 0) {
        on = true;
        return true;
    }
    return false;
}

int fitting_scale(int screen_w, int screen_h, int w, int h)
{
    if (screen_w <= 0 || screen_h <= 0 || w <= 0 || h <= 0)
        return 1;
    // The divisions round down, and the tighter direction decides: a 320 x 200 picture on a 1920 x
    // 1080 screen gives min(6, 5) = 5. A picture larger than the screen gives 0, which the clamp
    // raises to 1.
    return std::clamp(std::min(screen_w / w, screen_h / h), 1, kMaxScale);
}

std::string shown_value(const char* value)
{
    const size_t length = std::strlen(value);
    std::string shown = "'";
    // The limit counts bytes of the value, not characters shown: 40 escaped bytes take 160.
    for (size_t k = 0; k < length && k < kShownValue; ++k) {
        // Unsigned, because a negative char would widen to an int that %02X prints with eight
        // digits, too many for code.
        const auto c = static_cast<unsigned char>(value[k]);
        if (c >= ' ' && c <= '~' && c != '\\' && c != '\'') {
            shown += static_cast<char>(c);
        } else {
            // Backslash, x, two digits and the terminating null.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            shown += code;
        }
    }
    shown += length > kShownValue ? "...' (" + std::to_string(length) + " bytes)" : "'";
    return shown;
}

run_settings read_run_settings()
{
    run_settings r;
    const char* fps = std::getenv(kFpsVariable);
    if (!parse_frame_rate(fps, r.fps))
        refuse(kFpsVariable, fps,
               "a whole number of frames a second from 1 to " + std::to_string(kMaxFrameRate));
    const char* scale = std::getenv(kScaleVariable);
    if (!parse_scale(scale, r.scale))
        refuse(kScaleVariable, scale, "a whole number from 1 to " + std::to_string(kMaxScale) + ", or auto");
    const char* frames = std::getenv(kFramesVariable);
    if (!parse_frame_count(frames, r.frames))
        refuse(kFramesVariable, frames, "a whole number of frames from 1 to " + std::to_string(kMaxFrames));
    r.extras.checksum = read_switch(kChecksumVariable);
    r.extras.details = read_switch(kDetailsVariable);
    return r;
}
