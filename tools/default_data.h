// Our own default data files: the ringspin background picture (a sunset over
// a grid plain under a "RINGSPIN" title band) and the tubewarp brick texture.
// Both are drawn with integer arithmetic from fixed seeds, so every machine
// produces the same bytes.
#pragma once

#include "rawformats.h"

#include <string>

// 320 x 100, for image.raw.
Picture make_default_image();
// 128 x 128, tiling seamlessly in both directions, for texture.data.
Picture make_default_texture();

// Writes image.raw and texture.data into `dir`. On failure returns false and
// says why in `error`.
bool write_default_files(const std::string& dir, std::string& error);
