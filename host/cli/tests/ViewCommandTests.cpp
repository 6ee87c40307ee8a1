#include "Korvelt.h"

#include "gui/tests/support/PngCompare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace korvelt::testing {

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
    EXPECT_EQ(gui::test::DifferingPixels(dir.Path("view.png"), std::string(KORVELT_TEST_RENDER) + "/demo_view.png"),
              0);

    r = dir.Run({"view", "plan.kvt", "--jpg", "view.jpg"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(IsJpeg(dir.Path("view.jpg")));

    r = dir.Run({"view", "plan.kvt", "--form", "Нет такой формы", "--png", "none.png"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("Форма не найдена"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("none.png")));
}

TEST(ViewCommand, DemoPlanCalendarOpensWithTheShippedCalendarType)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    RunResult r = dir.Run({"view", "plan.kvt", "--kind", "calendar", "--size", "900x600", "--png", "calendar.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.Path("calendar.png")));

    r = dir.Run({"view", "plan.kvt", "--kind", "gantt", "--png", "none.png"});
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("none.png")));
}

}  // namespace korvelt::testing
