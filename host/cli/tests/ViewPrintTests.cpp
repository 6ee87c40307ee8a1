// `korvelt view --pdf` prints the table view through the host's print
// engine, and `--save` keeps the view's state in the plan for the next view.
#include "Korvelt.h"

#include "common/testing/CommandOutput.h"

#include "gui/tests/support/PngCompare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace korvelt::testing {
namespace {

using common::testing::CommandOutput;

TEST(ViewPrint, DemoPlanPrintsOnA4PagesMatchingTheReference)
{
    if (!std::filesystem::exists("/usr/bin/pdfinfo") || !std::filesystem::exists("/usr/bin/pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    RunResult r = dir.Run({"view", "plan.kvt", "--pdf", "plan.pdf"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string info = CommandOutput("/usr/bin/pdfinfo '" + dir.Path("plan.pdf") + "'");
    // The demo plan takes two pages.
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    ASSERT_EQ(std::system(("/usr/bin/pdftoppm -r 50 -png -f 1 -l 1 -singlefile '" + dir.Path("plan.pdf") + "' '" +
                           dir.Path("page1") + "'")
                              .c_str()),
              0);
    EXPECT_LE(gui::test::DifferingPixels(dir.Path("page1.png"),
                                         std::string(KORVELT_TEST_RENDER) + "/demo_view_page1.png"),
              20);

    r = dir.Run({"view", "plan.kvt", "--pdf", "plan.pdf", "--png", "plan.png"});
    EXPECT_EQ(r.code, 1) << r.err;
}

TEST(ViewPrint, SavedZoomIsShownByTheNextView)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    RunResult r = dir.Run({"view", "plan.kvt", "--size", "700x400", "--zoom", "150", "--png", "zoomed.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = dir.Run({"view", "plan.kvt", "--zoom", "150", "--save"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = dir.Run({"view", "plan.kvt", "--size", "700x400", "--png", "kept.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(gui::test::DifferingPixels(dir.Path("kept.png"), dir.Path("zoomed.png")), 0);
    // The plan with the view's state still reads as a plan.
    r = dir.Run({"show", "plan.kvt"});
    EXPECT_EQ(r.code, 0) << r.err;
}

// A view's state kept between edits moves the undo history onto the new
// plan file: the edits before it are still undone and redone.
TEST(ViewPrint, SavedStateKeepsTheEditsUndoable)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const auto show = [&] { return dir.Run({"show", "plan.kvt", "--csv"}).out; };
    const std::string before = show();
    ASSERT_EQ(dir.Run({"set", "plan.kvt", "1", "Comment", "до вида"}).code, 0);
    const std::string edited = show();
    RunResult r = dir.Run({"view", "plan.kvt", "--zoom", "150", "--save"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const auto& [step, expected] : {std::pair{"undo", &before}, std::pair{"redo", &edited}}) {
        SCOPED_TRACE(step);
        r = dir.Run({step, "plan.kvt"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(show(), *expected);
    }
}

}  // namespace
}  // namespace korvelt::testing
