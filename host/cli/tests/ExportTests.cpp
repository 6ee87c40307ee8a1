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

namespace korvelt::testing {

TEST(ImportCommand, AnExportedEstimateComesBackIntoANewPlan)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    ASSERT_EQ(dir.Run({"export", "plan.kvt", "смета.rvx"}).code, 0);
    ASSERT_EQ(dir.Run({"new", "new.kvt"}).code, 0);
    const RunResult r = dir.Run({"import", "new.kvt", "смета.rvx", "--no-links"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const RunResult shown = dir.Run({"show", "new.kvt"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    const RunResult original = dir.Run({"show", "plan.kvt"});
    // The demo's first leaf job comes back by name, under the import's group.
    EXPECT_NE(shown.out.find("смета"), std::string::npos) << shown.out;
    EXPECT_GT(shown.out.size(), original.out.size() / 2) << shown.out;

    const RunResult skipped = dir.Run({"import", "new.kvt", "смета.rvx", "--skip", "1", "2"});
    EXPECT_EQ(skipped.code, 0) << skipped.err << skipped.out;
    EXPECT_EQ(dir.Run({"import", "new.kvt", "нет.rvx"}).code, 3);
}

}  // namespace korvelt::testing
