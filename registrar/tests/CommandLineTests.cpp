// kvt's word rules: the splitter of a whole command line and the parser of
// the words after the program's path.
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace registrar::test {
namespace {

// Checks the splitter and the word parser against tables of command lines and expected results.
// Parser rows first pass through SplitCommandLine and lose their first word, because
// ParseArguments expects only what follows the program. The remaining tests call the parser with
// ready words and ParseProcessArguments with an argv array, whose rebuilt text is split and parsed
// again.
struct SplitCase {
    const char* name;
    const char* text;
    std::vector<std::string> words;
};

TEST(CommandLine, SplitterKeepsQuotedBlanksInOneWord)
{
    // In a"b c"d e the first quote opens inside the word, so the blank before c is kept; the
    // second quote closes it, and the blank after d ends the word. The quotes stay in the result.
    const SplitCase cases[] = {
        {"plain", "kvt -r", {"kvt", "-r"}},
        {"repeated blanks", "  kvt   -r  ", {"kvt", "-r"}},
        {"quoted document", "kvt \"my plan.kvt\"", {"kvt", "\"my plan.kvt\""}},
        {"quote inside a word", "kvt a\"b c\"d e", {"kvt", "a\"b c\"d", "e"}},
        {"unclosed quote runs to the end", "kvt \"a b", {"kvt", "\"a b"}},
        {"empty", "", {}},
        {"tab is no separator", "a\tb c", {"a\tb", "c"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.words) << c.name;
}

// The document is compared with fileNames[0], so it is written without quotes; an empty string
// means that no document was named.
struct ParseCase {
    const char* text;  // the whole command line, program first
    Action action;
    bool normalStart;
    const char* document;
};

TEST(CommandLine, SwitchesSetTheActionByTheirRules)
{
    // An unknown switch such as -x is skipped and does not count as a document, so plan.kvt after
    // it still leads to Open. Embedding and automation change only normalStart: "/automation -r"
    // still ends in Register.
    const ParseCase cases[] = {
        {"kvt -Regserver", Action::Register, true, ""},
        {"kvt /REGSERVER", Action::Register, true, ""},
        {"kvt -r", Action::Register, true, ""},
        {"kvt -register", Action::Register, true, ""},
        {"kvt -R", Action::Register, true, ""},
        {"kvt /Unregserver", Action::Unregister, true, ""},
        {"kvt -u", Action::Unregister, true, ""},
        {"kvt -UNREGISTER", Action::Unregister, true, ""},
        {"kvt Regserver", Action::Open, true, "Regserver"},  // no leading character: a document
        {"kvt -NT", Action::None, true, ""},                 // the short switches are exact
        {"kvt -nt", Action::NewTemplate, true, ""},
        {"kvt -nd", Action::NewDocument, true, ""},
        {"kvt -p x", Action::Print, true, "x"},
        {"kvt -dde", Action::Dde, true, ""},
        {"kvt -r -u", Action::Unregister, true, ""},  // a later switch overrides
        {"kvt -u -nt", Action::NewTemplate, true, ""},
        {"kvt -Embedding", Action::None, false, ""},
        {"kvt /automation -r", Action::Register, false, ""},
        {"kvt -", Action::None, true, ""},
        {"kvt -x plan.kvt", Action::Open, true, "plan.kvt"},
        {"kvt \"my plan.kvt\"", Action::Open, true, "my plan.kvt"},
        {"kvt -r \"my plan.kvt\"", Action::Register, true, "my plan.kvt"},
    };
    for (const ParseCase& c : cases) {
        const std::vector<std::string> words = SplitCommandLine(c.text);
        // A new record for each row, since ParseArguments does not reset an action left by earlier
        // words.
        CommandLineRecord record;
        // Each row begins with the program name, so there is at least one word to step over.
        ParseArguments(std::vector<std::string>(words.begin() + 1, words.end()), record);
        EXPECT_EQ(record.action, c.action) << c.text;
        EXPECT_EQ(record.normalStart, c.normalStart) << c.text;
        EXPECT_EQ(record.fileNames[0], c.document) << c.text;
    }
}

TEST(CommandLine, PrintToTakesThreeFurtherNamesUnchanged)
{
    CommandLineRecord record;
    // Only the document loses its quotes; the printer name keeps them. The word "extra" would need
    // a fifth place and is dropped.
    ParseArguments({"-pt", "\"a b\"", "\"printer\"", "driver", "port", "extra"}, record);
    EXPECT_EQ(record.action, Action::PrintTo);
    EXPECT_EQ(record.fileNames[0], "a b");
    EXPECT_EQ(record.fileNames[1], "\"printer\"");
    EXPECT_EQ(record.fileNames[2], "driver");
    EXPECT_EQ(record.fileNames[3], "port");
}

TEST(CommandLine, ProcessArgumentsAreParsedAfterTheProgram)
{
    // As in a real argv, the third word has a blank but no quotes; they are added only in the
    // rebuilt text.
    const char* argv[] = {"/opt/korvelt/kvt", "-r", "my plan.kvt"};
    const CommandLineRecord record = ParseProcessArguments(3, argv);
    EXPECT_EQ(record.commandLine, "/opt/korvelt/kvt -r \"my plan.kvt\"");
    // Splitting the rebuilt text must give back the same words: without the added quotes, the
    // document would come out as "my".
    const std::vector<std::string> words = SplitCommandLine(record.commandLine);
    CommandLineRecord again;
    ParseArguments(std::vector<std::string>(words.begin() + 1, words.end()), again);
    EXPECT_EQ(again.fileNames[0], "my plan.kvt");
    // The program's path counts among the arguments although it is not parsed.
    EXPECT_EQ(record.arguments.size(), 3u);
    EXPECT_EQ(record.action, Action::Register);
    EXPECT_EQ(record.fileNames[0], "my plan.kvt");
}

}  // namespace
}  // namespace registrar::test
