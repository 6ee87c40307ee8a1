// The colours the calendar view gives days of each type, and its defaults.
#include "idl/Calendar.h"
#include "model/DayStyle.h"

#include <gtest/gtest.h>

namespace {

using orvane::ECalColor;

TEST(DayStyle, EachDayTypeHasItsColour)
{
    struct Case {
        int dayType;
        ECalColor color;
    };
    const Case cases[] = {
        {CAL_DAY_WORKING, ECalColor::WorkingDay}, {CAL_DAY_NONSTANDARD, ECalColor::NonStandardDay},
        {CAL_DAY_OFF, ECalColor::DayOff},         {CAL_DAY_HOLIDAY, ECalColor::Holiday},
        {-1, ECalColor::WorkingDay},              {4, ECalColor::WorkingDay},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvane::DayTypeColor(c.dayType), c.color) << c.dayType;
}

TEST(DayStyle, DefaultColoursInStreamOrder)
{
    const orvane::CalColors colors = orvane::DefaultCalColors(0x00ABCDEF);
    // background, grid, text, holiday, day off, working day, non-standard day
    const COLORREF expected[] = {0x00ABCDEF, 0, 0, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x0000FFFF};
    for (int i = 0; i < orvane::kCalColorCount; ++i)
        EXPECT_EQ(colors[i], expected[i]) << i;
}

TEST(DayStyle, OnlyMarkOneUnderlines)
{
    EXPECT_TRUE(orvane::IsDayNumberUnderlined(1));
    EXPECT_FALSE(orvane::IsDayNumberUnderlined(0));
    EXPECT_FALSE(orvane::IsDayNumberUnderlined(2));
}

}  // namespace
