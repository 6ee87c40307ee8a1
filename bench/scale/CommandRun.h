// A command of the `korvelt` program run as a child process: its CPU time
// (user and system) and its wall time, from the start to the child's end. Its peak resident size is not taken here: a child of a
// process as large as this one reports the parent's peak as its own (the
// kernel keeps the largest size across the exec); PeakMemory measures in
// the child instead.
#pragma once

#include <string>
#include <vector>

namespace scalebench {

struct CommandFigures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    int exitCode = -1;  // -1: did not start or did not end normally
};

// Runs `program` with the arguments, its output and messages thrown away.
CommandFigures RunCommand(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace scalebench
