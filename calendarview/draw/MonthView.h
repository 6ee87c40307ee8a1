// One month as the calendar draws it (SMonthView) and its geometry: the
// month block of 14 x 16 units (a unit being the font height: h pixels on the
// screen, u hundredths of a millimetre on paper), the cell of a day, the day
// under a point, month names and day colours. Dates follow the real
// (Gregorian) calendar.
#pragma once

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

#include <cstddef>
#include <string>

namespace orvane {

class CCalViewDataInfo;

struct SMonthView {
    bool markToday = false;  // fill the cell of today's (UTC) date
    int year = 1980;
    int month = 1;
    LOGFONTA font{};  // lfHeight holds the size in points
    COLORREF backColor = 0;         // title background and working days
    COLORREF lineColor = 0;         // the day grid
    COLORREF textColor = 0;         // the month title
    COLORREF holidayColor = 0;      // day type 3
    COLORREF dayOffColor = 0;       // day type 2
    COLORREF nonStandardColor = 0;  // day type 1
};

// Days per month array: index 0 is day 1.
inline constexpr int kMonthDaySlots = 31;

// Today's cell while the view marks the current date.
inline constexpr COLORREF kTodayColor = RGB(0, 128, 255);

// Year (0 or less: 1980), month (outside 1..12: 1) and the default font
// (10 points, "Tahoma", Cyrillic character set); the colours are left to the caller.
void InitMonthView(int month, SMonthView* out, int year) noexcept;
void SetMonthViewFont(SMonthView* view, const LOGFONTA& font) noexcept;
// The view's colours (entries 0, 1, 2, 3, 4 and 6 of its set); false without
// a provider or record.
bool LoadMonthViewColors(SMonthView* view, CCalViewDataInfo* provider) noexcept;

// The real calendar: days of the month, and the weekday of its first day
// (1 Monday .. 7 Sunday).
int MonthDayCount(const SMonthView& view) noexcept;
int FirstWeekday(const SMonthView& view) noexcept;

// The nominative month name in code page 1251 ("Ошибка" for a month outside
// 1..12), copied with its terminator into out; false, nothing copied, for a
// null buffer or one of fewer than the name's bytes plus one (at most 16).
bool GetMonthName(char* out, size_t size, const SMonthView* view) noexcept;

// The month's name in the genitive ("января" .. "декабря"), with a capital
// first letter when asked ("Января"); empty for a month outside 1..12.
std::u16string GenitiveMonthName(int month, bool capital);

// 0 the background, 1 non-standard, 2 day off, 3 holiday; any other type black.
COLORREF GetDayTypeColor(int dayType, const SMonthView* view) noexcept;

// Screen unit h = MulDiv(points, LOGPIXELSY, 72) of the device (the screen for null).
int ScreenUnit(const SMonthView* view, HDC device = nullptr) noexcept;
// Print unit u = MulDiv(points, 2540, 72).
int PrintUnit(int points) noexcept;
int GetMonthWidth(const SMonthView* view) noexcept;   // 14h
int GetMonthHeight(const SMonthView* view) noexcept;  // 16h
int GetDayCellSize(const SMonthView* view) noexcept;  // 2h
int GetPrintDayCellSize(const SMonthView* view) noexcept;  // 2u

// The cell of a day relative to the month's top-left corner, in units of the
// device's resolution; false for a day outside the month.
bool GetDayRect(int day, const SMonthView* view, HDC device, RECT* out) noexcept;
// The day under (px, py) of a month drawn in the rectangle; 0 on the title,
// the weekday row, an empty cell, outside, or in a month too small to hold
// a column or a row.
int DayFromPoint(const SMonthView* view, int left, int top, int right, int bottom, int px, int py) noexcept;
// Edges included.
bool PtInBounds(int left, int top, int right, int bottom, int x, int y) noexcept;

}  // namespace orvane
