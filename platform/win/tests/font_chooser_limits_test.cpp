// The font chooser with CF_LIMITSIZE: sizes answered beyond the limits are
// held to them, in the point size and in the font's height alike.
#include <kvwin/commdlg.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FontChooserLimits, SizesBeyondTheLimitsAreHeldToThem)
{
    struct Case {
        DWORD flags;
        int answered;
        int points;
    } cases[] = {
        {CF_LIMITSIZE, 30, 20},
        {CF_LIMITSIZE, 5, 8},
        {CF_LIMITSIZE, 12, 12},
        {0, 30, 30},  // without the flag the limits say nothing
    };
    for (const Case& c : cases) {
        kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Tahoma"), c.answered));
        LOGFONTW font{};
        CHOOSEFONTW cf{sizeof cf};
        cf.lpLogFont = &font;
        cf.Flags = c.flags;
        cf.nSizeMin = 8;
        cf.nSizeMax = 20;
        ASSERT_TRUE(ChooseFontW(&cf)) << c.answered;
        EXPECT_EQ(cf.iPointSize, c.points * 10) << c.answered;
        EXPECT_EQ(font.lfHeight, -(c.points * 96 + 36) / 72) << c.answered;
    }
}

}  // namespace
