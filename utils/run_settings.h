// The RINGTUBE_* variables, the only settings of the demos: RINGTUBE_FPS
// (a frame rate limit), RINGTUBE_SCALE (the picture's scale), RINGTUBE_FRAMES
// (a run of a fixed length), RINGTUBE_CHECKSUM and RINGTUBE_DETAILS (lines
// after the report). Without them a demo runs as fast as it can at its own
// size until a key press, which is what its run report measures. main reads
// them once and hands each value to what uses it.
#pragma once

#include <cstddef>
#include <string>

constexpr int kMaxFrameRate = 1000;     // RINGTUBE_FPS: 1 to this
constexpr int kMaxScale = 16;           // RINGTUBE_SCALE: 1 to this, or auto
constexpr int kAutoScale = 0;           // scale asked as "auto"
constexpr int kMaxFrames = 1000000000;  // RINGTUBE_FRAMES: 1 to this

// The lines after the report that RINGTUBE_CHECKSUM and RINGTUBE_DETAILS ask
// for (report_extras.h).
struct extra_lines {
    bool checksum = false;
    bool details = false;
};

struct run_settings {
    int fps = 0;         // frames a second at most; 0: no limit
    int scale = 1;       // screen pixels each way per frame pixel; kAutoScale: fit the screen
    int frames = 0;      // frames the run draws; 0: until a key press
    extra_lines extras;  // the lines after the report
};

// Reads every variable, in the order of run_settings. A bad value ends the
// program here, before any display is opened: a message naming the
// variable, the value and what is allowed on standard error, and status 1.
run_settings read_run_settings();

// A value of RINGTUBE_FPS; null or empty means unset (no limit). False when
// it is not a whole number from 1 to kMaxFrameRate.
bool parse_frame_rate(const char* text, int& fps);

// A value of RINGTUBE_SCALE; null or empty means unset (1), "auto" gives
// kAutoScale. False when it is neither "auto" nor a whole number from 1 to
// kMaxScale.
bool parse_scale(const char* text, int& scale);

// A value of RINGTUBE_FRAMES; null or empty means unset (0: no limit).
// False when it is not a whole number from 1 to kMaxFrames.
bool parse_frame_count(const char* text, int& frames);

// A value of RINGTUBE_CHECKSUM or RINGTUBE_DETAILS: null, empty or "0" is
// off, "1" is on. False for anything else.
bool parse_switch(const char* text, bool& on);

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
