// Exit codes of korvelt and the error that carries one to the top of a command.
#pragma once

#include "common/files/SafeFile.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace korvelt {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,     // the command line itself is wrong
    kExitBadInput = 2,  // an unknown job or cell, a value the plan refuses
    kExitFile = 3,      // not a plan, a damaged plan, a file that cannot be written
};

// The message is UTF-8 text for the user; the plan file is left as it was.
class CliError : public std::runtime_error {
public:
    CliError(ExitCode code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    ExitCode Code() const noexcept { return m_code; }

private:
    ExitCode m_code;
};

// "%s (0x%08X)" for failures of the components, so a report names the code.
std::string HresultText(long hr);

// A failure of the system told for the user, and why a file of a kind
// cannot be read or replaced (shared with every layer that uses files).
using common::FileKindText;
using common::SystemErrorText;

// Writes the texts of the message boxes the components showed so far, one a
// line (the scripted user answered them).
void PrintShownMessages(std::FILE* out);

}  // namespace korvelt
