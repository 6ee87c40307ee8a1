// `korvelt view --kind calendar --save` keeps the calendar view's settings in
// the plan: read back by an independent script over the compound file, and
// shown by the next view without being asked for.
#include "Korvelt.h"

#include "common/testing/CommandOutput.h"

#include "gui/tests/support/PngCompare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace korvelt::testing {
namespace {

TEST(CalendarState, KeptSettingsAreReadByAScriptAndShownByTheNextView)
{
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-olefile is not installed (scripts/setup.sh installs it)";
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    RunResult r = dir.Run({"view", "plan.kvt", "--kind", "calendar", "--year", "2031", "--layout", "3", "--save"});
    ASSERT_EQ(r.code, 0) << r.err;

    const char* source = std::getenv("KV_SOURCE_DIR");
    ASSERT_TRUE(source);
    const std::string listed = common::testing::CommandOutput("/usr/bin/python3 " + std::string(source) +
                                                              "/calendarview/tests/list_view_state.py '" +
                                                              dir.Path("plan.kvt") + "' 2>&1");
    // The shipped type's properties, the asked year and layout, the
    // four-line header of a plan with a start date, the view's 12 points.
    for (const char* line : {"stream Views/View1/State/FormViewData\n", "versions 1 1\n", "title Календарь\n",
                             "calendar {BA22EBE5-957B-4C10-9B27-A8BB09BCA935}\n",
                             "start {9288743B-478F-4F2D-A790-F97A51EB0948}\n",
                             "finish {E12147B9-2260-425F-A401-3387DD147DD3}\n", "scroll 0 0\n",
                             "colours FFFFFF 000000 000000 00FF00 0000FF FFFFFF 00FFFF\n", "font 12 Tahoma\n",
                             "layout 3\n", "year 2031\n", "header 0\n"})
        EXPECT_NE(listed.find(line), std::string::npos) << line << listed;

    r = dir.Run({"view", "plan.kvt", "--kind", "calendar", "--png", "kept.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = dir.Run({"view", "plan.kvt", "--kind", "calendar", "--year", "2031", "--layout", "3", "--png", "asked.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(gui::test::DifferingPixels(dir.Path("kept.png"), dir.Path("asked.png")), 0);
}

}  // namespace
}  // namespace korvelt::testing
