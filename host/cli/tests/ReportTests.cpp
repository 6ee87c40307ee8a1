#include "Korvelt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace korvelt::testing {

TEST(ReportCommand, BuiltInTemplateListsTheCriticalJobs)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const RunResult r = dir.Run({"report", "plan.kvt", "--template", "Критические работы", "--dump"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("column 0: text \"Номер\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("text \"Итого\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  row 0: "), std::string::npos) << r.out;

    const RunResult unknown = dir.Run({"report", "plan.kvt", "--template", "Нет такого", "--dump"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("Критические работы"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("Сводка по проекту"), std::string::npos) << unknown.err;
}

TEST(ReportCommand, WorkbookOfAReportListsItsRows)
{
    if (std::system("xlsx2csv --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xlsx2csv is not installed (scripts/setup.sh installs it)";
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const RunResult r = dir.Run({"report", "plan.kvt", "--template", "Не начатые работы", "--xlsx", "отчёт.xlsx"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string csv;
    if (FILE* pipe = ::popen(("xlsx2csv '" + dir.Path("отчёт.xlsx") + "'").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            csv.append(buffer, n);
        ::pclose(pipe);
    }
    EXPECT_EQ(csv.rfind("Номер,Наименование,Дата начала,Дата окончания,Длительность", 0), 0u) << csv;
    EXPECT_NE(csv.find("Геодезическая разбивка"), std::string::npos) << csv;
}

}  // namespace korvelt::testing
