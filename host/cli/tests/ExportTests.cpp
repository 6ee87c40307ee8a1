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

    EXPECT_EQ(dir.Run({"export", "plan.kvt", "plan.mpp"}).code, 1) << "only MS Project XML is written";
}

}  // namespace korvelt::testing
