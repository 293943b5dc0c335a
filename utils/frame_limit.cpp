// The count of the frames a run of a fixed length may still draw.
#include "frame_limit.h"

frame_budget limit_frames(int frames)
{
    return {frames > 0, frames};
}

bool grant_frame(frame_budget& budget)
{
    if (!budget.limited)
        return true;
    if (budget.left == 0)
        return false;
    --budget.left;
    return true;
}
