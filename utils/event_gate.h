// The event gate's set-up: which events reach SDL's queue, and the signals
// that end a run. event_x and close_x themselves are declared in xutils.h.
#pragma once

// Lets only key presses and quit requests into SDL's event queue.
void filter_events();

// How long a run that a signal asked to end may take to end by itself.
constexpr long kEndGraceMs = 750;

// From now on SIGINT, SIGTERM and SIGQUIT end the run as a quit request
// does (event_x says stop, the report is printed), and a run that has not
// ended kEndGraceMs after the signal, its display not answering, is ended
// by that signal itself: status 128 + the signal, no report. A signal
// ignored by whoever started the program stays ignored. Called once the
// video mode is open.
void catch_ending_signals();
