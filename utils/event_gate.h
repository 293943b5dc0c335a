// The event gate's set-up: which events reach SDL's queue, and SIGQUIT as a
// quit request. event_x and close_x themselves are declared in xutils.h.
#pragma once

// Lets only key presses and quit requests into SDL's event queue.
void filter_events();

// From now on SIGQUIT ends the run as a quit request does (event_x says
// stop); a second one takes its default action.
void catch_quit_signal();
