// RINGTUBE_FRAMES and the count of the frames a run may still draw.
#include "frame_limit.h"
#include "watch.h"

#include <cstdlib>
#include <string>

namespace {
constexpr const char* kFramesVariable = "RINGTUBE_FRAMES";

bool limited = false;
int frames_left = 0;
}  // namespace

bool parse_frame_count(const char* text, int& frames)
{
    if (unset(text)) {
        frames = 0;
        return true;
    }
    return parse_whole(text, 1, kMaxFrames, frames);
}

int read_frame_limit()
{
    const char* text = std::getenv(kFramesVariable);
    int frames = 0;
    if (!parse_frame_count(text, frames))
        refuse(kFramesVariable, text, "a whole number of frames from 1 to " + std::to_string(kMaxFrames));
    return frames;
}

void limit_frames(int frames)
{
    limited = frames > 0;
    frames_left = frames;
}

bool grant_frame()
{
    if (!limited)
        return true;
    if (frames_left == 0)
        return false;
    --frames_left;
    return true;
}
