// Whether what a program printed on standard output got there.
#pragma once

// Flushes standard output. If anything printed there was lost, returns why
// (the system's words, or "write error" when an earlier write failed and
// its reason is gone); nullptr when all of it got there.
const char* output_failure();

// Flushes standard output. If anything printed there was lost, says so on
// standard error, naming what was lost, and returns false: the report and
// the usage text are all the programs print, so a failure must not pass for
// success.
bool output_written(const char* what);
