// The compatibility layer over SDL2: whether it is the SDL 1.2 that runs,
// and the settings it and SDL2 beneath it get before SDL starts.
#pragma once

// Whether the SDL 1.2 in the process is the layer over SDL2 (never in the
// browser).
bool compat_layer();

// Under the layer, sets each of its settings that the user has not set.
// Call before SDL_Init.
void apply_compat_settings();
