/*
 * Runs the view command on a freshly made demo plan and checks the pictures it writes. Each test
 * works in its own Scratch directory, where the demo command must come first because every later
 * run reads that plan. PNG results are compared with stored reference pictures or measured, JPEG
 * results are only recognised by their first bytes, and refused commands must exit with 2 and
 * leave no picture behind.
 */
#include "Korvelt.h"

#include "gui/tests/support/PngCompare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace korvelt::testing {

// Looks only at the two-byte JPEG start marker, not at the picture. A file that is missing gives
// false, and so does one too short, since fgetc then returns EOF, which equals neither byte.
bool IsJpeg(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const int a = std::fgetc(f), b = std::fgetc(f);
    std::fclose(f);
    return a == 0xFF && b == 0xD8;
}

TEST(ViewCommand, DemoPlanTableMatchesItsPictureAndExportsAsJpeg)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    RunResult r = dir.Run({"view", "plan.kvt", "--size", "900x520", "--png", "view.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The table must match its reference exactly, while the calendar below may differ in up to 200
    // pixels.
    EXPECT_EQ(gui::test::DifferingPixels(dir.Path("view.png"), std::string(KORVELT_TEST_RENDER) + "/demo_view.png"),
              0);

    r = dir.Run({"view", "plan.kvt", "--jpg", "view.jpg"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(IsJpeg(dir.Path("view.jpg")));

    r = dir.Run({"view", "plan.kvt", "--form", "Нет такой формы", "--png", "none.png"});
    EXPECT_EQ(r.code, 2);
    // The message is searched for within the error text, so other words may surround it.
    EXPECT_NE(r.err.find("Форма не найдена"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("none.png")));
}

TEST(ViewCommand, DemoPlanCalendarShowsItsWholeYearInTheAskedLayout)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    // Decades by rows with the legend, 12 points on the 96 dpi screen (h = 16)
    // and the four-line header of a plan with a start date:
    // (4 * 14h + 2 * 2h + 15 + 14h + 10) x (3 * 16h + 40 + 3h).
    RunResult r = dir.Run({"view", "plan.kvt", "--kind", "calendar", "--year", "2031", "--png", "calendar.png"});
    // With h = 16 the width is 896 + 64 + 15 + 224 + 10 = 1209 and the height 768 + 40 + 48 = 856.
    ASSERT_EQ(r.code, 0) << r.err;
    {
        gui::test::PngPicture picture(dir.Path("calendar.png"));
        // Stops here if the picture did not load, before its size is asked for.
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture.Size().cx, 1209);
        EXPECT_EQ(picture.Size().cy, 856);
    }
    EXPECT_LE(gui::test::DifferingPixels(dir.Path("calendar.png"),
                                         std::string(KORVELT_TEST_RENDER) + "/demo_calendar_2031.png"),
              200);

    // --size wins over the year's size; the picture export writes the whole year.
    r = dir.Run({"view", "plan.kvt", "--kind", "calendar", "--layout", "0", "--size", "400x300", "--png", "small.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(gui::test::PngPicture(dir.Path("small.png")).Size().cx, 400);
    r = dir.Run({"view", "plan.kvt", "--kind", "calendar", "--jpg", "calendar.jpg"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(IsJpeg(dir.Path("calendar.jpg")));

    // Refused before anything is drawn.
    const std::vector<std::vector<std::string>> refused = {
        {"view", "plan.kvt", "--kind", "gantt", "--png", "none.png"},
        {"view", "plan.kvt", "--kind", "calendar", "--year", "1999", "--png", "none.png"},
        {"view", "plan.kvt", "--kind", "calendar", "--layout", "4", "--png", "none.png"},
        {"view", "plan.kvt", "--year", "2031", "--png", "none.png"},
    };
    // All rows name the same none.png, so a picture written by one would fail the later rows too.
    // The last row shows that --year is refused without the calendar kind.
    for (const auto& words : refused) {
        r = dir.Run(words);
        EXPECT_EQ(r.code, 2) << words[3];
        EXPECT_FALSE(std::filesystem::exists(dir.Path("none.png")));
    }
}

}  // namespace korvelt::testing
