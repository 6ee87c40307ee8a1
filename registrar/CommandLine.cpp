// The command-line record of kvt: splitting and parsing.
#include "CommandLine.h"

#include <strings.h>

namespace registrar {
namespace {

// Turns a command line into a CommandLineRecord in two separate steps: text is cut into words with
// their quotes kept, then the words are read as switches or file names. ParseProcessArguments
// needs no splitting, since argv is already divided, and rebuilds the text only for the record.
// Switches write straight into the record, so the last action wins, and the fallback to Open waits
// until all words are read.
bool Equals(std::string_view a, std::string_view b) { return a == b; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // The sizes must match first, so "Reg" does not pass for "Register"; the length also bounds
    // the comparison, as a string_view need not end in a null.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// One switch after its leading character; the rows are tried in order and
// the first that fits decides.
void ParseSwitch(std::string_view name, CommandLineRecord& record)
{
    struct ActionSwitch {
        const char* name;
        bool ignoreCase;
        Action action;
    };
    // Whole names are compared, so "pt" is not mistaken for "p". "-R" matches the row "r", while
    // "-NT" matches no row.
    static constexpr ActionSwitch kActions[] = {
        {"nt", false, Action::NewTemplate},      {"nd", false, Action::NewDocument},
        {"pt", false, Action::PrintTo},          {"p", false, Action::Print},
        {"dde", false, Action::Dde},             {"Register", true, Action::Register},
        {"Regserver", true, Action::Register},   {"r", true, Action::Register},
        {"Unregister", true, Action::Unregister}, {"Unregserver", true, Action::Unregister},
        {"u", true, Action::Unregister},
    };
    for (const ActionSwitch& s : kActions) {
        if (s.ignoreCase ? EqualsNoCase(name, s.name) : Equals(name, s.name)) {
            record.action = s.action;
            return;
        }
    }
    if (EqualsNoCase(name, "Embedding")) {
        record.embedding = true;
        record.normalStart = false;
    } else if (EqualsNoCase(name, "Automation")) {
        record.automation = true;
        record.normalStart = false;
    }
}

std::string WithoutQuotes(std::string_view word)
{
    std::string name;
    for (char c : word)
        if (c != '"')
            name += c;
    return name;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool inQuotes = false;
    for (char c : text) {
        if (c == ' ' && !inQuotes) {
            // Leading and repeated blanks arrive here with an empty word and add nothing.
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
            continue;
        }
        if (c == '"')
            inQuotes = !inQuotes;
        word += c;
    }
    // The last word has no blank after it; a word with an unclosed quote also ends here.
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

void ParseArguments(const std::vector<std::string>& words, CommandLineRecord& record)
{
    bool documentSeen = false;
    int furtherNames = 0;
    for (const std::string& word : words) {
        if (!word.empty() && (word[0] == '-' || word[0] == '/')) {
            ParseSwitch(std::string_view(word).substr(1), record);
        } else if (!documentSeen) {
            documentSeen = true;
            record.fileNames[0] = WithoutQuotes(word);
        } else if (record.action == Action::PrintTo && furtherNames < 3) {
            record.fileNames[++furtherNames] = word;
        }
    }
    // A document word made only of quotes strips to an empty name and does not turn None into
    // Open.
    if (record.action == Action::None && !record.fileNames[0].empty())
        record.action = Action::Open;
    record.normalStart = !(record.embedding || record.automation);
}

CommandLineRecord ParseProcessArguments(int argc, const char* const* argv)
{
    CommandLineRecord record;
    for (int i = 0; i < argc; ++i) {
        // A word holding a blank stands in quotes, so that the text splits
        // back into the same words.
        const std::string_view word = argv[i];
        const bool quote = word.find(' ') != std::string_view::npos;
        if (i > 0)
            record.commandLine += ' ';
        record.commandLine += quote ? "\"" + std::string(word) + "\"" : std::string(word);
        record.arguments.push_back(argv[i]);
    }
    // With argc of 0 the list is empty, and begin() + 1 would lie past its end.
    if (argc > 1)
        ParseArguments(std::vector<std::string>(record.arguments.begin() + 1, record.arguments.end()), record);
    return record;
}

}  // namespace registrar
