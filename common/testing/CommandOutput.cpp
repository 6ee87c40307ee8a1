/*
 * Runs shell commands and waits for them, gathering the output in one case and reducing the exit
 * status to yes or no in the other.
 */
#include "CommandOutput.h"

#include <cstdio>
#include <cstdlib>

namespace common::testing {

std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // Appends by count, so zero bytes in the output survive.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

bool HavePythonModule(const std::string& module)
{
    return std::system(("/usr/bin/python3 -c 'import " + module + "' 2>/dev/null").c_str()) == 0;
}

}  // namespace common::testing
