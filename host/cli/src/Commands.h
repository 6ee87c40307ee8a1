// The commands of korvelt and the dispatch from a command line.
#pragma once

namespace korvelt {

// Runs one command line; answers the process exit code (see Errors.h).
int RunCommandLine(int argc, char** argv);

// As RunCommandLine, for a caller that goes on after the command (the tests
// run commands in their own process this way): standard output is given back
// as the command found it and what the command opened for its results is
// closed again.
int RunCommandLineAndReturn(int argc, char** argv);

}  // namespace korvelt
