// A command of the `korvelt` program run as a child process: its CPU time
// (user and system) and its peak resident size, what a user waits for and
// what the machine must hold when the command is typed.
#pragma once

#include <string>
#include <vector>

namespace scalebench {

struct CommandFigures {
    double cpuSeconds = 0;
    long peakKb = 0;
    int exitCode = -1;  // -1: did not start or did not end normally
};

// Runs `program` with the arguments, its output and messages thrown away.
CommandFigures RunCommand(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace scalebench
