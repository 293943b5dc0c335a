// Clips through ffmpeg: frames handed to it as raw pixels on a pipe.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// The program's path found in PATH, or empty.
std::string find_program(const std::string& name);

struct ffmpeg_run {
    pid_t pid = -1;
    int input = -1;  // the pipe to its standard input
};

// Starts program with args (args[0] its name), its standard input a pipe.
bool start_ffmpeg(ffmpeg_run& run, const std::string& program, const std::vector<std::string>& args,
                  std::string& error);
// Hands it bytes. False, with error set, once it takes no more.
bool feed_ffmpeg(ffmpeg_run& run, const void* data, size_t size, std::string& error);
// Closes its input and waits for it; false, with error set, unless it ended
// with status 0.
bool finish_ffmpeg(ffmpeg_run& run, std::string& error);
