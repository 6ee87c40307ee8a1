// The schedules korvelt shows for a few fixed plans, against the output kept
// from an earlier build (schedules/): the dates, durations, total float and
// critical marks stay where they were whatever the engine does inside. The
// free float is checked for being filled, not against the old output, which
// left it empty for most jobs; the costs are checked by their own tests.
#include "Korvelt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvelt::testing {
namespace {

std::string KeptSchedule(const std::string& name)
{
    const char* source = std::getenv("KV_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/host/cli/tests/schedules/" + name + ".csv");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct KeptCase {
    const char* name;
    std::vector<std::string> create;
};

class KeptSchedules : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptSchedules, ShowTheKeptDatesAndAFreeFloatForEverySimpleJob)
{
    const KeptCase& c = GetParam();
    const CsvSchedule kept = ParseCsv(KeptSchedule(c.name));
    ASSERT_FALSE(kept.numbers.empty()) << "no kept schedule " << c.name;
    Scratch dir;
    std::vector<std::string> create = c.create;
    create.insert(create.begin() + 1, "plan.kvt");
    ASSERT_EQ(dir.Run(create).code, 0);
    const RunResult shown = dir.Run({"show", "plan.kvt", "--csv"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    const CsvSchedule now = ParseCsv(shown.out);

    ASSERT_EQ(now.numbers, kept.numbers);
    EXPECT_EQ(now.project, kept.project);
    size_t differences = 0;
    for (const std::string& number : kept.numbers) {
        const auto& before = kept.jobs.at(number);
        const auto& after = now.jobs.at(number);
        for (const auto& [column, value] : before) {
            if (column == "Slack" || column == "Cost")
                continue;
            const auto at = after.find(column);
            const std::string shownValue = at == after.end() ? "<none>" : at->second;
            if (shownValue != value && ++differences <= 10)
                ADD_FAILURE() << c.name << " job " << number << " " << column << ": kept " << value << ", shown "
                              << shownValue;
        }
        if (after.at("Group") == "0") {
            const std::string& free = after.at("Slack");
            EXPECT_FALSE(free.empty()) << c.name << " job " << number << " has no free float";
            // The free float never exceeds the total float.
            EXPECT_LE(std::atoi(free.c_str()), std::atoi(after.at("TotalSlack").c_str()))
                << c.name << " job " << number;
        }
    }
    EXPECT_EQ(differences, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, KeptSchedules,
    ::testing::Values(KeptCase{"demo", {"demo"}},
                      KeptCase{"generated-500-seed-1", {"generate", "--jobs", "500", "--seed", "1"}},
                      KeptCase{"generated-500-seed-2", {"generate", "--jobs", "500", "--seed", "2"}},
                      KeptCase{"generated-500-seed-3", {"generate", "--jobs", "500", "--seed", "3"}}),
    [](const ::testing::TestParamInfo<KeptCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

}  // namespace
}  // namespace korvelt::testing
