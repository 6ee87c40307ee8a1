// The command-line record of kvt: the words of the command line and the
// action they ask for. Only the registration actions do anything; the other
// codes are recognised so that a later switch overrides an earlier one as
// the program has always done.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace registrar {

enum class Action {
    None = 0,          // nothing recognised
    NewTemplate = 1,   // "nt"
    NewDocument = 2,   // "nd"
    Open = 3,          // a document named and no switch set an action
    Print = 4,         // "p"
    PrintTo = 5,       // "pt"
    Dde = 6,           // "dde"
    Register = 7,      // "Register", "Regserver", "r"
    Unregister = 8,    // "Unregister", "Unregserver", "u"
};

struct CommandLineRecord {
    std::string commandLine;           // the whole text
    std::vector<std::string> arguments;  // the text split into words
    bool normalStart = true;
    bool embedding = false;
    bool automation = false;
    Action action = Action::None;
    std::array<std::string, 4> fileNames;  // the document, then the three words of "pt"
};

// Splits a whole command-line text into words: a blank outside double quotes
// ends a word; every other character (quotes included) joins the word, and a
// quote toggles the inside-quotes state.
std::vector<std::string> SplitCommandLine(std::string_view text);

// Parses the words after the program's own path into `record` (switches
// after "-" or "/", file names otherwise) and settles the action.
void ParseArguments(const std::vector<std::string>& words, CommandLineRecord& record);

// The record of a program started with argv: the command line is the words
// joined by blanks (a word with a blank in quotes); argv[0] is the program and
// is not parsed.
CommandLineRecord ParseProcessArguments(int argc, const char* const* argv);

}  // namespace registrar
