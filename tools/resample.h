// Resizing pictures to the fixed sizes of the raw formats: an exact area
// average, and the centred cut that keeps a picture's proportions.
#pragma once

#include "rawformats.h"

// Each output pixel is the mean of the input area it covers, weighted by
// the covered fraction of every input pixel and rounded to nearest. When
// enlarging, each input pixel simply grows (blending only where an output
// pixel straddles two). Same size in and out gives the picture back unchanged.
Picture scale_area_average(const Picture& in, int width, int height);

struct Region {
    int x, y, width, height;
};

// The largest region centred in a width x height picture whose proportions
// are aspect_width : aspect_height.
Region centred_region(int width, int height, int aspect_width, int aspect_height);

Picture cut(const Picture& in, const Region& region);
