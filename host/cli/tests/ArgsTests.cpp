/*
 * Checks how ParseArgs sorts command words into positionals, valued options and flags, and how it
 * refuses bad ones.
 */
#include "Args.h"
#include "Errors.h"

#include <gtest/gtest.h>

namespace korvelt {
namespace {

const std::set<std::string> kValued = {"start", "lag", "type"};
const std::set<std::string> kFlags = {"csv"};

TEST(ParseArgs, SeparatesWordsFromOptions)
{
    // "-2" is the value of --lag despite its dash, and the "3" after it is positional again;
    // --type=SS covers the joined form.
    const auto a = ParseArgs({"plan.kvt", "--lag", "-2", "3", "--type=SS", "4", "--csv"}, kValued, kFlags);
    EXPECT_EQ(a.positional, (std::vector<std::string>{"plan.kvt", "3", "4"}));
    EXPECT_EQ(a.Get("lag"), "-2");
    EXPECT_EQ(a.Get("type"), "SS");
    EXPECT_TRUE(a.Has("csv"));
    EXPECT_FALSE(a.Has("start"));
}

TEST(ParseArgs, DoubleDashEndsOptions)
{
    // After the separator even the known flag --csv stays a plain word, and the separator itself
    // is dropped.
    const auto a = ParseArgs({"plan.kvt", "--", "--csv", "-5"}, kValued, kFlags);
    EXPECT_EQ(a.positional, (std::vector<std::string>{"plan.kvt", "--csv", "-5"}));
    EXPECT_FALSE(a.Has("csv"));
}

TEST(ParseArgs, RefusesWhatItDoesNotKnowAsAUsageError)
{
    const std::vector<std::vector<std::string>> bad = {
        {"plan.kvt", "--bogus"},   // unknown option
        {"plan.kvt", "--lag"},     // value missing
        {"plan.kvt", "--csv=1"},   // a flag takes no value
    };
    for (const auto& words : bad) {
        try {
            ParseArgs(words, kValued, kFlags);
            // Reached only if nothing was thrown.
            ADD_FAILURE() << words.back();
        } catch (const CliError& e) {
            EXPECT_EQ(e.Code(), kExitUsage) << words.back();
        }
    }
}

}  // namespace
}  // namespace korvelt
