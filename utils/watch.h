// Watching the demos: the frame rate limit and the picture scale that users
// ask for through RINGTUBE_FPS and RINGTUBE_SCALE. Without them a demo runs
// as fast as it can at its own size, which is what its run report measures.
#pragma once

#include <cstddef>
#include <string>

constexpr int kMaxFrameRate = 1000;  // RINGTUBE_FPS: 1 to this
constexpr int kMaxScale = 16;        // RINGTUBE_SCALE: 1 to this, or auto
constexpr int kAutoScale = 0;        // scale asked as "auto"

struct watch_request {
    int fps = 0;    // frames a second at most; 0: no limit
    int scale = 1;  // screen pixels each way per frame pixel; kAutoScale: fit the screen
};

// A value of RINGTUBE_FPS; null or empty means unset (no limit). False when
// it is not a whole number from 1 to kMaxFrameRate.
bool parse_frame_rate(const char* text, int& fps);

// A value of RINGTUBE_SCALE; null or empty means unset (1), "auto" gives
// kAutoScale. False when it is neither "auto" nor a whole number from 1 to
// kMaxScale.
bool parse_scale(const char* text, int& scale);

// The largest whole scale, 1 to kMaxScale, at which a w x h picture fits a
// screen_w x screen_h screen; 1 when even the picture itself does not, or
// when the screen's size is unknown (0).
int fitting_scale(int screen_w, int screen_h, int w, int h);

// A value as an error message shows it, in single quotes: bytes outside
// printable ASCII, the backslash and the quote escaped as \xHH, and a value
// longer than kShownValue bytes cut there, with "..." and its length after
// the closing quote: '0000...' (5000 bytes).
constexpr size_t kShownValue = 40;
std::string shown_value(const char* value);

// What every RINGTUBE_* variable shares. Null or empty is unset.
bool unset(const char* text);
// Decimal digits only, no sign, no spaces, value lo to hi.
bool parse_whole(const char* text, int lo, int hi, int& value);
// A bad value of variable: says so on standard error, with the value as
// shown_value shows it and what is allowed ("give " allowed), and exits
// with status 1.
[[noreturn]] void refuse(const char* variable, const char* value, const std::string& allowed);

// Reads both variables. A bad value ends the program here, before any
// display is opened: a message naming the variable, the value and what is
// allowed on standard error, and status 1.
watch_request read_watch_request();
