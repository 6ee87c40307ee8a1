// How the calendar view shows a day the project calendar reports: the view's
// seven colours in their fixed order, the colour of each day type, and the
// underlined day number. Plain C++: layouts and drawing ask it, tests read
// it as tables.
#pragma once

#include <kvcom/types.h>

#include <array>

namespace orvane {

// The view's colours, in the order of the view's stream and of
// CCalViewDataInfo::GetColors.
enum class ECalColor : int {
    Background = 0,
    Grid = 1,
    Text = 2,
    Holiday = 3,
    DayOff = 4,
    WorkingDay = 5,
    NonStandardDay = 6,
};
inline constexpr int kCalColorCount = 7;
using CalColors = std::array<COLORREF, kCalColorCount>;

// The defaults; the background is the system window colour, which the caller
// reads from the platform.
CalColors DefaultCalColors(COLORREF windowColor) noexcept;

// The colour that fills a day of this type; a type the calendar does not
// know is drawn as a working day.
ECalColor DayTypeColor(int dayType) noexcept;

// A day whose mark is 1 has its number underlined.
constexpr bool IsDayNumberUnderlined(int mark) noexcept { return mark == 1; }

}  // namespace orvane
