// `korvelt view --kind calendar --pdf` prints the demo plan's calendar year
// through the host's print engine: A4 pages cut without splitting a month.
#include "Korvelt.h"

#include "common/testing/CommandOutput.h"

#include "gui/tests/support/PngCompare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace korvelt::testing {
namespace {

using common::testing::CommandOutput;

int PdfPages(const std::string& info)
{
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

TEST(CalendarPrint, DemoCalendarPrintsItsYearOnA4Pages)
{
    if (!std::filesystem::exists("/usr/bin/pdfinfo") || !std::filesystem::exists("/usr/bin/pdftoppm") ||
        !std::filesystem::exists("/usr/bin/pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    const auto planBefore = FileBytes(dir.Path("plan.kvt"));

    // The view's own layout (decades by rows), 12 points: u = 423 on A4 with
    // margins of 20 mm (printable 17000 x 25700). Columns from 2u + 500 step
    // 14u + 1000, so the third month starts a second page across; the three
    // rows end at 24688, one page down.
    RunResult r = dir.Run({"view", "plan.kvt", "--kind", "calendar", "--year", "2031", "--pdf", "calendar.pdf"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string info = CommandOutput("/usr/bin/pdfinfo '" + dir.Path("calendar.pdf") + "'");
    EXPECT_EQ(PdfPages(info), 2 * 1) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("KVT Calendar Form"), std::string::npos) << info;
    EXPECT_EQ(FileBytes(dir.Path("plan.kvt")), planBefore) << "the plan is not written";

    const std::string first =
        CommandOutput("/usr/bin/pdftotext -f 1 -l 1 '" + dir.Path("calendar.pdf") + "' -");
    const std::string second =
        CommandOutput("/usr/bin/pdftotext -f 2 -l 2 '" + dir.Path("calendar.pdf") + "' -");
    // Page one: the header, the title, the first two months of each row; page
    // two the other two, without the header.
    for (const char* text : {"Дата начала проекта: 01.03.2027", "2031 год", "Январь", "Февраль", "Май", "Июнь",
                             "Сентябрь", "Октябрь"})
        EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;
    for (const char* text : {"Март", "Апрель", "Июль", "Август", "Ноябрь", "Декабрь"}) {
        EXPECT_EQ(first.find(text), std::string::npos) << text;
        EXPECT_NE(second.find(text), std::string::npos) << text << "\n" << second;
    }
    EXPECT_EQ(second.find("Дата начала"), std::string::npos);

    ASSERT_EQ(std::system(("/usr/bin/pdftoppm -r 50 -png -f 1 -l 1 -singlefile '" + dir.Path("calendar.pdf") +
                           "' '" + dir.Path("page1") + "'")
                              .c_str()),
              0);
    EXPECT_LE(gui::test::DifferingPixels(dir.Path("page1.png"),
                                         std::string(KORVELT_TEST_RENDER) + "/demo_calendar_2031_page1.png"),
              20);

    // Pages across x down of the other layouts.
    struct Case {
        const char* layout;
        int pages;
    } cases[] = {
        // Quarters by rows: three months across (the third crosses 17000),
        // four rows from 8u (the fourth ends at 31956, past 25700).
        {"0", 2 * 2},
        // Quarters by columns: four across from 0 (the third ends at 19766),
        // three rows from 10u ending at 25534, one page down.
        {"1", 2 * 1},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.Path("layout.pdf"));
        r = dir.Run({"view", "plan.kvt", "--kind", "calendar", "--layout", c.layout, "--pdf", "layout.pdf"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(PdfPages(CommandOutput("/usr/bin/pdfinfo '" + dir.Path("layout.pdf") + "'")), c.pages)
            << "layout " << c.layout;
        // Without --year the calendar shows the year the plan starts.
        const std::string title = CommandOutput("/usr/bin/pdftotext -f 1 -l 1 '" + dir.Path("layout.pdf") + "' -");
        EXPECT_NE(title.find("2027 год"), std::string::npos) << title;
    }
}

}  // namespace
}  // namespace korvelt::testing
