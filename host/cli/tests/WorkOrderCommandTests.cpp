// "korvelt work-orders" and "korvelt load-work-orders": work orders written
// from the demo plan, filled in by an independent writer (openpyxl), loaded
// back, and the performed volumes seen in `show`.
#include "Korvelt.h"

#include "common/testing/CommandOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvelt::testing {

// The steps build on one plan and must keep their order: performers are set, the workbook is
// written and filled in, and only then is it loaded.
TEST(WorkOrderCommands, RoundTripThroughAFilledWorkbook)
{
    if (!common::testing::HavePythonModule("openpyxl"))
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    // Only these two jobs get the performer, so 1.3 serves as the control: its performed volume
    // has to stay 0 through every load.
    for (const char* job : {"1.1", "1.2"})
        ASSERT_EQ(dir.Run({"set", "plan.kvt", job, "Performer", "Бригада 1"}).code, 0);

    // A performer the plan does not have is refused with code 2 and named in the message.
    const RunResult missing = dir.Run({"work-orders", "plan.kvt", "--number", "7", "--from", "01.03.2027", "--to",
                                       "31.03.2027", "--folder", dir.Path("наряды"), "--performer", "Бригада 9"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("В плане нет исполнителя: Бригада 9"), std::string::npos) << missing.err;

    const RunResult made = dir.Run({"work-orders", "plan.kvt", "--number", "7", "--from", "01.03.2027", "--to",
                                    "31.03.2027", "--folder", dir.Path("наряды"), "--performer", "Бригада 1",
                                    "--new-folder"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.out, "Создание нарядов прошло успешно.\n");
    const std::string book =
        dir.Path("наряды/Наряды с 01.03.2027 по 31.03.2027/Наряд Бригада 1 с 01.03.2027 по 31.03.2027.xlsx");
    // Must hold before the workbook is filled in: the script's output is dropped, so its failure
    // would show only later, as wrong volumes.
    ASSERT_TRUE(std::filesystem::exists(book));
    // The volume in F10 reaches job 1.1 and the one in F11 job 1.2, as the expected values below
    // show.
    common::testing::CommandOutput("/usr/bin/python3 " KORVELT_TEST_DIR "/../../../planobjects/exchange/tests/fill_workbook.py '" +
                                   book + "' F10=0.25 F11=2");

    // Runs show anew at each call, so it sees what the last load saved in the plan file. Volumes
    // are compared as text, hence "0.5" and "4".
    auto performed = [&] {
        const CsvSchedule s = ParseCsv(dir.Run({"show", "plan.kvt", "--csv"}).out);
        return std::vector<std::string>{s.jobs.at("1.1").at("PerformedVolume"), s.jobs.at("1.2").at("PerformedVolume"),
                                        s.jobs.at("1.3").at("PerformedVolume")};
    };
    // Loaded twice the volumes add up; with --replace they are set.
    struct Case {
        // The cases share the plan, so their order matters. Two plain loads give 0.25 + 0.25 = 0.5
        // and 2 + 2 = 4; the --replace load then starts from those and must bring them back to
        // 0.25 and 2, where adding would give 0.75 and 6.
        int runs;
        const char* option;
        std::vector<std::string> expected;
    } cases[] = {{2, nullptr, {"0.5", "4", "0"}}, {1, "--replace", {"0.25", "2", "0"}}};
    for (const Case& c : cases)
        for (int run = 0; run < c.runs; ++run) {
            std::vector<std::string> args{"load-work-orders", "plan.kvt", book};
            if (c.option)
                args.push_back(c.option);
            const RunResult loaded = dir.Run(args);
            ASSERT_EQ(loaded.code, 0) << loaded.err;
            EXPECT_EQ(loaded.out, "Загрузка нарядов прошла успешно.\n");
            // Volumes are checked only after a case's last load, as expected holds the final sums.
            if (run + 1 == c.runs) {
                EXPECT_EQ(performed(), c.expected);
            }
        }

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command opens the file.
    std::ofstream(dir.Path("чужой.xlsx")) << "not a workbook";
    const RunResult refused = dir.Run({"load-work-orders", "plan.kvt", dir.Path("чужой.xlsx")});
    EXPECT_EQ(refused.code, 2);
    // Why goes with the failure, to standard error.
    EXPECT_NE(refused.err.find("Наряды не загружены: Следующие файлы не содержат информацию о нарядах:"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("чужой.xlsx"), std::string::npos);
    EXPECT_EQ(refused.out, "");
}

}  // namespace korvelt::testing
