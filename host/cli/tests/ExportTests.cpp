#include "Korvelt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvelt::testing {

TEST(ExportCommand, DemoPlanBecomesAnMsProjectFile)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const RunResult r = dir.Run({"export", "plan.kvt", "план.xml"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Экспорт в MSProject завершен"), std::string::npos) << r.out;
    std::ifstream in(dir.Path("план.xml"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<Project xmlns=\"http://schemas.microsoft.com/project\">"), std::string::npos);
    EXPECT_NE(text.str().find("<PredecessorLink>"), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --noout '" + dir.Path("план.xml") + "'").c_str()), 0);

    const RunResult again = dir.Run({"export", "plan.kvt", "план.xml"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "Экспорт в MSProject завершен\n") << "an existing file is replaced";

    EXPECT_EQ(dir.Run({"export", "plan.kvt", "plan.mpp"}).code, 1) << "only MS Project XML or Ravix is written";
}

TEST(ExportCommand, DemoPlanBecomesARavixExchangeDocument)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const RunResult r = dir.Run({"export", "plan.kvt", "смета.rvx", "--sections", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Экспорт в Ravix Exchange завершен\n");
    std::ifstream in(dir.Path("смета.rvx"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<RavixExchange version=\"1.0\"><Form type=\"local\">"), std::string::npos);
    EXPECT_NE(text.str().find("<Position type=\"expense\"><Expense code="), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --noout '" + dir.Path("смета.rvx") + "'").c_str()), 0);

    const RunResult act = dir.Run({"export", "plan.kvt", "акт.rvx", "--act"});
    ASSERT_EQ(act.code, 0) << act.err;
    std::ifstream actIn(dir.Path("акт.rvx"));
    std::stringstream actText;
    actText << actIn.rdbuf();
    EXPECT_NE(actText.str().find("<Form type=\"act\">"), std::string::npos);
    EXPECT_EQ(dir.Run({"export", "plan.kvt", "x.rvx", "--sections", "3"}).code, 1);
}

}  // namespace korvelt::testing
