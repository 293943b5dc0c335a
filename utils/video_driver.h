// Starting SDL's video on a driver that shows on a display, and how the
// lines of the screen are best stored on that display.
#pragma once

#include "screen_store.h"

// Starts SDL's video subsystem on a driver that shows on a display, or fails
// as fail_display does. A driver the user names (SDL_VIDEODRIVER) is used,
// whatever it shows. Until the mode is open a signal that ends a program
// ends it, also while SDL waits for a display that does not answer.
void start_video();

// How the copies onto the screen store its lines, for the display the video
// started on. Call after start_video.
zoom_store screen_store_for_display();
