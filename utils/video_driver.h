// Starting SDL's video on a driver that shows on a display.
#pragma once

// Starts SDL's video subsystem on a driver that shows on a display, or fails
// as fail_display does. A driver the user names (SDL_VIDEODRIVER) is used,
// whatever it shows. Until the mode is open a signal that ends a program
// ends it, also while SDL waits for a display that does not answer.
void start_video();
