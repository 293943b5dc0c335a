// The messages of a display that cannot be had, and of a run that must end
// once its display is open.
#pragma once

#include <string>

// Writes the "cannot connect" lines on standard error, and a line on what
// to do without a display, and exits with status 1.
[[noreturn]] void fail_display();

// The same two lines, then why on a line of its own, and status 1.
[[noreturn]] void fail_display_because(const std::string& why);

// Ends a run whose display is open: closes it first, so that the message is
// not hidden behind a full screen, then prints message and a newline on
// standard error and exits with status 1.
[[noreturn]] void fail_opened(const std::string& message);

// The surface has no room for w x h pixels: fails as fail_opened does.
[[noreturn]] void fail_surface_room(int w, int h);
