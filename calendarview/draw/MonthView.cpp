// Month records and their geometry.
#include "MonthView.h"

#include "CalViewDataInfo.h"
#include "model/DayStyle.h"

#include "common/CivilDays.h"

#include <cstring>

namespace orvane {

namespace {

// The nominative names in code page 1251, January first.
const char* const kMonthNames1251[12] = {
    "\xDF\xED\xE2\xE0\xF0\xFC",              // Январь
    "\xD4\xE5\xE2\xF0\xE0\xEB\xFC",          // Февраль
    "\xCC\xE0\xF0\xF2",                      // Март
    "\xC0\xEF\xF0\xE5\xEB\xFC",              // Апрель
    "\xCC\xE0\xE9",                          // Май
    "\xC8\xFE\xED\xFC",                      // Июнь
    "\xC8\xFE\xEB\xFC",                      // Июль
    "\xC0\xE2\xE3\xF3\xF1\xF2",              // Август
    "\xD1\xE5\xED\xF2\xFF\xE1\xF0\xFC",      // Сентябрь
    "\xCE\xEA\xF2\xFF\xE1\xF0\xFC",          // Октябрь
    "\xCD\xEE\xFF\xE1\xF0\xFC",              // Ноябрь
    "\xC4\xE5\xEA\xE0\xE1\xF0\xFC",          // Декабрь
};
const char kErrorName1251[] = "\xCE\xF8\xE8\xE1\xEA\xE0";  // Ошибка

constexpr int kDefaultPoints = 10;
constexpr BYTE kCyrillicCharset = 204;

// Asks the given device first and turns to the screen when the device is null or reports no
// positive resolution. The screen context is borrowed here, so it has to be released before
// returning.
int ScreenDpi(HDC device) noexcept
{
    if (device) {
        const int dpi = GetDeviceCaps(device, LOGPIXELSY);
        if (dpi > 0)
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;  // a screen without a drawing layer: the layer's own resolution
}

}  // namespace

// Resets the whole record, so an earlier font, mark or colour set is lost. The colours stay 0
// (black) until LoadMonthViewColors fills them, so call it afterwards.
void InitMonthView(int month, SMonthView* out, int year) noexcept
{
    if (!out)
        return;
    *out = SMonthView{};
    out->year = year > 0 ? year : 1980;
    out->month = month >= 1 && month <= 12 ? month : 1;
    // The height is a count of points, not pixels; ScreenUnit and PrintUnit convert it for their
    // device.
    out->font.lfHeight = kDefaultPoints;
    out->font.lfCharSet = kCyrillicCharset;
    std::strcpy(out->font.lfFaceName, "Tahoma");
}

void SetMonthViewFont(SMonthView* view, const LOGFONTA& font) noexcept
{
    if (view)
        view->font = font;
}

bool LoadMonthViewColors(SMonthView* view, CCalViewDataInfo* provider) noexcept
{
    if (!view || !provider)
        return false;
    // Zeroed first, so an entry the provider leaves unwritten comes out black instead of random.
    CalColors colors{};
    provider->GetColors(colors.data());
    auto at = [&colors](ECalColor c) { return colors[size_t(c)]; };
    view->backColor = at(ECalColor::Background);
    view->lineColor = at(ECalColor::Grid);
    view->textColor = at(ECalColor::Text);
    view->holidayColor = at(ECalColor::Holiday);
    view->dayOffColor = at(ECalColor::DayOff);
    view->nonStandardColor = at(ECalColor::NonStandardDay);
    return true;
}

int MonthDayCount(const SMonthView& view) noexcept
{
    // A month outside 1..12 is measured as January here and in FirstWeekday, which keeps the two
    // consistent, while GetMonthName titles the same record with the error name.
    const int month = view.month >= 1 && view.month <= 12 ? view.month : 1;
    return common::CivilDaysInMonth(view.year, month);
}

int FirstWeekday(const SMonthView& view) noexcept
{
    const int month = view.month >= 1 && view.month <= 12 ? view.month : 1;
    // The added 1 makes Monday 1 and Sunday 7; the formulas in GetDayRect and DayFromPoint count
    // on that range.
    return common::WeekdayMondayFirst(common::DaysFromCivil(view.year, month, 1)) + 1;
}

bool GetMonthName(char* out, size_t size, const SMonthView* view) noexcept
{
    if (!out || !view)
        return false;
    const char* name = view->month >= 1 && view->month <= 12 ? kMonthNames1251[view->month - 1] : kErrorName1251;
    const size_t bytes = std::strlen(name) + 1;
    // One byte per letter in this code page: the longest name, September, needs 8 + 1 = 9 bytes. A
    // shorter buffer is refused whole, never filled with a cut name.
    if (bytes > size || bytes > 16)
        return false;
    std::memcpy(out, name, bytes);
    return true;
}

std::u16string GenitiveMonthName(int month, bool capital)
{
    static const char16_t* const kGenitive[12] = {u"января", u"февраля", u"марта",    u"апреля",
                                                  u"мая",    u"июня",    u"июля",     u"августа",
                                                  u"сентября", u"октября", u"ноября", u"декабря"};
    if (month < 1 || month > 12)
        return {};
    std::u16string name = kGenitive[month - 1];
    // Small and capital letters from а to я lie a constant 0x20 apart in Unicode, and every name
    // here starts within that range.
    if (capital)
        name[0] = char16_t(name[0] - (u'а' - u'А'));
    return name;
}

COLORREF GetDayTypeColor(int dayType, const SMonthView* view) noexcept
{
    if (!view)
        return 0;
    switch (dayType) {
    case 0: return view->backColor;
    case 1: return view->nonStandardColor;
    case 2: return view->dayOffColor;
    case 3: return view->holidayColor;
    default: return 0;
    }
}

int ScreenUnit(const SMonthView* view, HDC device) noexcept
{
    // MulDiv rounds to nearest: 10 points at 96 dpi give 13 pixels (13.33), hence a 26-pixel cell
    // and a block of 182 x 208.
    return view ? MulDiv(view->font.lfHeight, ScreenDpi(device), 72) : 0;
}

// An inch is 2540 hundredths of a millimetre and 72 points, so 10 points give 353.
int PrintUnit(int points) noexcept { return MulDiv(points, 2540, 72); }

int GetMonthWidth(const SMonthView* view) noexcept { return 14 * ScreenUnit(view); }
int GetMonthHeight(const SMonthView* view) noexcept { return 16 * ScreenUnit(view); }
int GetDayCellSize(const SMonthView* view) noexcept { return 2 * ScreenUnit(view); }
int GetPrintDayCellSize(const SMonthView* view) noexcept { return view ? 2 * PrintUnit(view->font.lfHeight) : 0; }

bool GetDayRect(int day, const SMonthView* view, HDC device, RECT* out) noexcept
{
    if (!view || !out || day < 1 || day > MonthDayCount(*view))
        return false;
    const int cell = 2 * ScreenUnit(view, device);
    // k is the zero-based slot in the grid, counting the blanks before day 1. The 2 added to the
    // row skips the title and weekday rows. In a month starting on Wednesday (3), day 15 has k =
    // 16, so column 2, row 4; with 26-pixel cells its corner is (52, 104). The largest k is 36,
    // row 7, so eight rows always suffice.
    const int k = day + FirstWeekday(*view) - 2;
    out->left = cell * (k % 7);
    out->top = cell * (k / 7 + 2);
    out->right = out->left + cell;
    out->bottom = out->top + cell;
    return true;
}

int DayFromPoint(const SMonthView* view, int left, int top, int right, int bottom, int px, int py) noexcept
{
    if (!view)
        return 0;
    // Cell sizes come from the rectangle, not the font, and the division drops the remainder: a
    // width of 185 gives columns of 26 with 3 pixels left over. The formula below inverts
    // GetDayRect, where 7 * row + column equals day + FirstWeekday + 12. With a Wednesday start,
    // row 2, column 2 gives 16 - 3 - 12 = 1.
    const int columnWidth = (right - left) / 7;
    const int rowHeight = (bottom - top) / 8;
    if (columnWidth <= 0 || rowHeight <= 0 || px < left || py < top)
        return 0;
    const int column = (px - left) / columnWidth;
    const int row = (py - top) / rowHeight;
    // The far right pixel columns (the rest of the division) belong to the seventh column.
    const int day = 7 * row + column - (column > 6 ? 1 : 0) - FirstWeekday(*view) - 12;
    return day >= 1 && day <= MonthDayCount(*view) ? day : 0;
}

bool PtInBounds(int left, int top, int right, int bottom, int x, int y) noexcept
{
    // Unlike the Windows PtInRect, the right and bottom edges count as inside, so two blocks
    // sharing an edge both claim a point on it.
    return left <= x && x <= right && top <= y && y <= bottom;
}

}  // namespace orvane
