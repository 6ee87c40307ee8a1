// The run of kvt: parse the command line, then register or unregister the
// program's scripts and every library of its folder tree.
#pragma once

namespace registrar {

// The process exit code of kvt, whatever happened.
constexpr int kExitCode = 1;

// Runs kvt for the process's arguments; answers kExitCode.
int RunRegistrar(int argc, const char* const* argv) noexcept;

}  // namespace registrar
