// The torus driver's work besides calling SDL, in functions that main, the
// tests, the benchmarks and the tools that compose its frames call: the
// options (options.h), the background picture (picture.h) and the
// interlaced copies (interlace.h).
#pragma once

#include "interlace.h"
#include "options.h"
#include "picture.h"
