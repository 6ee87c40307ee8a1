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

// Why a call of a component failed, in words for the user, its code after
// them for support: the description the component left as the thread's error
// information when it is in the user's language, else the words for a common
// code: "недостаточно памяти (0x8007000E)". Takes the error information.
std::string FailureText(long hr);

// A failure of the system told for the user, and why a file of a kind
// cannot be read or replaced (shared with every layer that uses files).
using common::FileKindText;
using common::SystemErrorText;

// The texts of the message boxes the components showed so far (the scripted
// user answered them), one a line: the questions too unless `questions` is
// false. PrintShownMessages writes them, each ended by a line break.
std::string ShownMessages(bool questions = true);
void PrintShownMessages(std::FILE* out, bool questions = true);
// Why a command of a component failed: the texts of the message boxes it
// showed (the questions too unless `questions` is false), one a line, its code
// after them when hr is a failure; without any, FailureText(hr).
std::string FailureReason(long hr, bool questions = true);

}  // namespace korvelt
