// Running an outside checker from a test: what a shell command prints, and
// whether Debian's own Python has a module.
#pragma once

#include <string>

namespace common::testing {

// The standard output of the command run by the shell (empty when it cannot run).
std::string CommandOutput(const std::string& command);
// True when /usr/bin/python3 imports the module.
bool HavePythonModule(const std::string& module);

}  // namespace common::testing
