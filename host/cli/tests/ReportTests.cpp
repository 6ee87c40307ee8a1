#include "Korvelt.h"

#include <gtest/gtest.h>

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

}  // namespace korvelt::testing
