// kvt's splitter and word parser over arbitrary bytes: neither may fail, and
// the words are the text without the blanks that separate them. Run briefly
// by the tests over generated texts; a libFuzzer target in the fuzz tree.
#include <gtest/gtest.h>

#include "CommandLine.h"

#include <cstdint>
#include <random>
#include <string>

namespace registrar::test {

int FuzzCommandLine(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = SplitCommandLine(text);
    size_t kept = 0;
    for (const std::string& word : words) {
        if (word.empty())
            __builtin_trap();
        kept += word.size();
    }
    size_t unquotedBlanks = 0;
    bool inQuotes = false;
    for (char c : text) {
        if (c == '"')
            inQuotes = !inQuotes;
        unquotedBlanks += c == ' ' && !inQuotes;
    }
    if (kept + unquotedBlanks != text.size())
        __builtin_trap();
    CommandLineRecord record;
    ParseArguments(words, record);
    if (record.normalStart == (record.embedding || record.automation))
        __builtin_trap();
    return 0;
}

#ifndef KV_FUZZ_MAIN
namespace {

TEST(CommandLineFuzz, GeneratedTextsSplitAndParse)
{
    static constexpr char kAlphabet[] = " \"-/ruRnptdeUE\t\xC0\xFF";
    std::mt19937 random(20261214);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text)
            c = kAlphabet[random() % (sizeof kAlphabet - 1)];
        FuzzCommandLine(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
}

}  // namespace
#endif

}  // namespace registrar::test

#ifdef KV_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return registrar::test::FuzzCommandLine(data, size);
}
#endif
