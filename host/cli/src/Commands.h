// The commands of korvelt and the dispatch from a command line.
#pragma once

namespace korvelt {

// Runs one command line; answers the process exit code (see Errors.h).
int RunCommandLine(int argc, char** argv);

}  // namespace korvelt
