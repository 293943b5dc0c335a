// What both display-layer variants share: the failure message, the event
// filter and the event gate.
#pragma once

// Writes the "cannot connect" lines on standard error and exits with status 1.
[[noreturn]] void fail_display();

// Starts SDL's video subsystem on a driver that shows something on a
// display, or fails with the lines above. SIGQUIT then ends the run as a
// quit request does.
void start_video();

// Lets only key presses and quit requests into SDL's event queue.
void filter_events();
