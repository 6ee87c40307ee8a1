// Colours of the calendar view's days.
#include "model/DayStyle.h"

#include "idl/Calendar.h"

namespace orvane {

namespace {
// Supplies the view's default colours and picks the colour for a type of day. DefaultCalColors
// sets each slot by its ECalColor value, and DayTypeColor answers a value that indexes the same
// array. Rgb puts red in the lowest byte, so (255, 255, 0) becomes 0x00FFFF.
constexpr COLORREF Rgb(int r, int g, int b) noexcept { return COLORREF(r | (g << 8) | (b << 16)); }
}  // namespace

CalColors DefaultCalColors(COLORREF windowColor) noexcept
{
    CalColors c{};
    c[int(ECalColor::Background)] = windowColor;
    c[int(ECalColor::Grid)] = Rgb(0, 0, 0);
    c[int(ECalColor::Text)] = Rgb(0, 0, 0);
    c[int(ECalColor::Holiday)] = Rgb(0, 255, 0);
    c[int(ECalColor::DayOff)] = Rgb(255, 0, 0);
    c[int(ECalColor::WorkingDay)] = Rgb(255, 255, 255);
    c[int(ECalColor::NonStandardDay)] = Rgb(255, 255, 0);
    return c;
}

ECalColor DayTypeColor(int dayType) noexcept
{
    switch (dayType) {
    case CAL_DAY_NONSTANDARD:
        return ECalColor::NonStandardDay;
    case CAL_DAY_OFF:
        return ECalColor::DayOff;
    case CAL_DAY_HOLIDAY:
        return ECalColor::Holiday;
    default:
        return ECalColor::WorkingDay;
    }
}

}  // namespace orvane
