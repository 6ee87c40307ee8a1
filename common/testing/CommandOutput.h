// What a shell command writes to its standard output, for tests that check
// our files with a reader we did not write (olefile, poppler, xmllint, ...).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace common::testing {

// The command's standard output; empty when it cannot be started.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

}  // namespace common::testing
