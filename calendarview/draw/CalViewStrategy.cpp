// The four year layouts.
#include "CalViewStrategy.h"

#include "CalViewDataInfo.h"
#include "MonthDrawing.h"
#include "model/DayStyle.h"

#include <kvwin/commctrl.h>

#include <cstdio>
#include <string>

namespace orvane {

namespace {

// "Квартал " and "Декада " in code page 1251, and their column forms.
constexpr SYearLayout kQuartHor{3, false, "\xCA\xE2\xE0\xF0\xF2\xE0\xEB ", false, false};
constexpr SYearLayout kQuartVert{3, true, " \xCA\xE2\xE0\xF0\xF2\xE0\xEB ", true, false};
constexpr SYearLayout kDecHor{4, false, "\xC4\xE5\xEA\xE0\xE4\xE0 ", false, false};
// With its blanks a column label reads as the word and number with a blank at each end;
// DrawJustifiedLabel spreads these blanks over the column's width like letters.
constexpr SYearLayout kDecVert{4, true, " \xC4\xE5\xEA\xE0\xE4\xE0 ", true, true};

// Left and top margin of the year, in pixels; it does not grow with the font as the parts measured
// in h do.
constexpr int kMargin = 10;
constexpr int kPlaceGapX = 10;  // a month place is 14h + 10 across
constexpr int kPlaceGapY = 5;   // and 16h + 5 down

// Fetches the whole colour table for one entry. The provider must not be null; the callers check
// it first.
COLORREF ColorOf(CCalViewDataInfo* provider, ECalColor which) noexcept
{
    CalColors colors{};
    provider->GetColors(colors.data());
    return colors[size_t(which)];
}

}  // namespace

// Without a provider the record keeps what InitMonthView gives it for year 0, with no font or
// colours loaded.
SMonthView ProviderMonthView(CCalViewDataInfo* provider, int month) noexcept
{
    SMonthView view;
    InitMonthView(month, &view, provider ? provider->GetYear() : 0);
    if (!provider)
        return view;
    LOGFONTA font{};
    provider->GetFont(&font);
    SetMonthViewFont(&view, font);
    LoadMonthViewColors(&view, provider);
    return view;
}

// Fills all 31 slots, because Draw passes uninitialised arrays. In a month of 30 days the last
// slot gets zeros, and the provider is not asked about a day that does not exist.
void ReadMonthDays(CCalViewDataInfo* provider, const SMonthView& view, int dayTypes[31], int underlines[31],
                   int jobMarks[31]) noexcept
{
    const int count = MonthDayCount(view);
    for (int day = 1; day <= kMonthDaySlots; ++day) {
        int type = 0, shiftSet = 0, mark = 0;
        if (day <= count && provider) {
            provider->GetDay(GUID{}, day, view.month, view.year, &type, &shiftSet, &mark);
            jobMarks[day - 1] = provider->IsJobDay(view.year, view.month, day);
        } else {
            jobMarks[day - 1] = 0;
        }
        dayTypes[day - 1] = type;
        underlines[day - 1] = mark;
    }
}

// The window handle is read once, here. A strategy built while the provider has no window never
// paints a highlight, since DrawFrameOnWindow returns on a null handle.
CCalYearViewStrategy::CCalYearViewStrategy(CCalViewDataInfo* provider, const SYearLayout& layout) noexcept
    : m_window(provider ? provider->GetWindow() : nullptr), m_provider(provider), m_layout(layout)
{
}

CQuartHorViewStrategy::CQuartHorViewStrategy(CCalViewDataInfo* provider) noexcept
    : CCalYearViewStrategy(provider, kQuartHor)
{
}
CQuartVertViewStrategy::CQuartVertViewStrategy(CCalViewDataInfo* provider) noexcept
    : CCalYearViewStrategy(provider, kQuartVert)
{
}
CDecHorViewStrategy::CDecHorViewStrategy(CCalViewDataInfo* provider) noexcept
    : CCalYearViewStrategy(provider, kDecHor)
{
}
CDecVertViewStrategy::CDecVertViewStrategy(CCalViewDataInfo* provider) noexcept
    : CCalYearViewStrategy(provider, kDecVert)
{
}

// A null layout is a valid result for the chain: CCalViewS2DAdaptor then draws the header alone.
std::unique_ptr<CCalYearViewStrategy> CreateCalViewStrategy(int layoutIndex, CCalViewDataInfo* provider)
{
    switch (layoutIndex) {
    case 0: return std::make_unique<CQuartHorViewStrategy>(provider);
    case 1: return std::make_unique<CQuartVertViewStrategy>(provider);
    case 2: return std::make_unique<CDecHorViewStrategy>(provider);
    case 3: return std::make_unique<CDecVertViewStrategy>(provider);
    default: return nullptr;
    }
}

// Splits the month into group and place in the group, then swaps the two for column layouts. With
// h = 8 and Y = 48, June in quarters is group 1, place 2 (from 0): as rows it lies at (26 + 2 *
// 122, 58 + 133) = (270, 191), as columns at (10 + 122, 74 + 2 * 133) = (132, 340).
POINT CCalYearViewStrategy::MonthPlace(int month, int h, int Y) const noexcept
{
    const int index = month - 1;
    const int inGroup = index % m_layout.monthsPerGroup;
    const int group = index / m_layout.monthsPerGroup;
    const int column = m_layout.vertical ? group : inGroup;
    const int row = m_layout.vertical ? inGroup : group;
    // The first block leaves a strip of 2h for the group labels: above the columns or to the left
    // of the rows.
    const POINT first = m_layout.vertical ? POINT{kMargin, Y + kMargin + 2 * h} : POINT{2 * h + kMargin, Y + kMargin};
    return POINT{first.x + column * (14 * h + kPlaceGapX), first.y + row * (16 * h + kPlaceGapY)};
}

// A column label spans its block's width in the strip above. A row label starts 4h down, past the
// title and weekday rows, and runs beside the six week rows: for group 2 with h = 8 and Y = 48
// from 223 to 319, which is 12h.
RECT CCalYearViewStrategy::GroupLabelRect(int group, int h, int Y) const noexcept
{
    const int i = group - 1;
    if (m_layout.vertical) {
        const int step = i * (14 * h + kPlaceGapX);
        return RECT{kMargin + step, Y + kMargin, 14 * h + kMargin + step, Y + kMargin + 2 * h};
    }
    const int step = i * (16 * h + kPlaceGapY);
    return RECT{kMargin, Y + kMargin + 4 * h + step, 2 * h + kMargin, Y + kMargin + 16 * h + step};
}

// The legend takes the place of one more month column at the right of the first row; quarters in
// rows have three columns, so with h = 8 its x is 26 + 3 * 122 = 392.
POINT CCalYearViewStrategy::LegendPlace(int h, int Y) const noexcept
{
    const int columns = m_layout.vertical ? Groups() : m_layout.monthsPerGroup;
    const POINT first = MonthPlace(1, h, Y);
    return POINT{first.x + columns * (14 * h + kPlaceGapX), first.y};
}

// Counts the margin, the label strip of column layouts and the gap after the last row. With h = 8,
// quarters in rows give 10 + 4 * 133 = 542, in columns 26 + 3 * 133 = 425.
int CCalYearViewStrategy::YearHeight(int h) const noexcept
{
    const int rows = m_layout.vertical ? m_layout.monthsPerGroup : Groups();
    return MonthPlace(1, h, 0).y + rows * (16 * h + kPlaceGapY);
}

// Nothing is cached: the record is rebuilt on each call, so the hit tests follow the provider's
// current font.
int CCalYearViewStrategy::Unit() noexcept
{
    const SMonthView view = ProviderMonthView(m_provider, 1);
    return ScreenUnit(&view);
}

POINT CCalYearViewStrategy::Scroll() noexcept
{
    POINT scroll{0, 0};
    if (m_provider)
        m_provider->GetScrollPos(&scroll);
    return scroll;
}

// Paints labels, months and legend at scrolled positions and remembers the offsets, which the hit
// tests and highlights use later. They therefore match the screen only after a Draw with the
// current header height.
void CCalYearViewStrategy::Draw(SIZE* out, HDC hdc, int x, int y)
{
    if (out)
        *out = SIZE{0, 0};
    if (!m_provider || !hdc)
        return;
    // The old highlight must be erased before the new offsets are stored, as the erasing computes
    // its position from m_lastY. The month stays remembered and gets its frame again in the loop
    // below.
    if (x != m_lastX || y != m_lastY) {
        ShowMonthHighlight(false);
        ShowDayHighlight(false);
        m_lastX = x;
        m_lastY = y;
        m_hoverDay = -1;
    }
    HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(WHITE_PEN));
    SMonthView view = ProviderMonthView(m_provider, 1);
    const int h = ScreenUnit(&view);
    const POINT scroll = Scroll();
    const COLORREF oldText = SetTextColor(hdc, view.textColor);
    const COLORREF oldBack = SetBkColor(hdc, view.backColor);

    // Group labels are twice as high as the text of the months.
    LOGFONTA labelFont = view.font;
    labelFont.lfHeight = 2 * view.font.lfHeight;
    for (int group = 1; group <= Groups(); ++group) {
        char text[48];
        std::snprintf(text, sizeof text, "%s%d%s", m_layout.label, group, m_layout.trailingBlank ? " " : "");
        RECT rect = GroupLabelRect(group, h, y);
        OffsetRect(&rect, -scroll.x, -scroll.y);
        if (m_layout.vertical)
            DrawJustifiedLabel(hdc, labelFont, rect, text);
        else
            DrawRotatedLabel(hdc, labelFont, rect, text);
    }
    SetTextColor(hdc, oldText);
    SetBkColor(hdc, oldBack);

    for (int month = 1; month <= 12; ++month) {
        view.month = month;
        view.markToday = m_selectCurDate;
        int dayTypes[kMonthDaySlots], underlines[kMonthDaySlots], jobMarks[kMonthDaySlots];
        ReadMonthDays(m_provider, view, dayTypes, underlines, jobMarks);
        const POINT place = MonthPlace(month, h, y);
        DrawMonth(&view, hdc, place.x - scroll.x, place.y - scroll.y, SMonthDays{dayTypes, underlines, jobMarks});
        // The repaint covers the frame that was painted straight on the window, so it is drawn
        // again here; m_lastY already equals y, so it fits the block just drawn.
        if (month == m_hoverMonth) {
            const RECT frame = MonthFrame(month, h);
            DrawFrameRect(GetSysColor(COLOR_HIGHLIGHT), &frame, hdc);
        }
    }
    if (m_provider->IsLegendShown()) {
        // A legend row is 2h high, the same as a row of a month, so the legend fills a block of
        // 14h x 16h like a month.
        const POINT legend = LegendPlace(h, y);
        DrawLegend(2 * h, m_provider, hdc, view.font, legend.x - scroll.x, legend.y - scroll.y,
                   legend.x - scroll.x + 14 * h, legend.y - scroll.y + 16 * h);
    }
    SelectObject(hdc, oldPen);
    if (out)
        *out = SIZE{0, YearHeight(h)};
}

// For h = 8 and a block at (26, 58) the frame is (25, 57, 139, 187).
RECT CCalYearViewStrategy::MonthFrame(int month, int h) noexcept
{
    const POINT place = MonthPlace(month, h, m_lastY);
    const POINT scroll = Scroll();
    const int x0 = place.x - scroll.x, y0 = place.y - scroll.y;
    return RECT{x0 - 1, y0 - 1, x0 - 1 + 14 * h + 2, y0 - 1 + 16 * h + 2};
}

// Each output may be null. On a miss the day is set to -1, while the rectangle and the month keep
// the caller's values.
bool CCalYearViewStrategy::HitTestDay(RECT* monthRect, int x, int y, int* month, int* day)
{
    if (day)
        *day = -1;
    if (!m_provider)
        return false;
    const int h = Unit();
    const POINT scroll = Scroll();
    for (int m = 1; m <= 12; ++m) {
        const POINT place = MonthPlace(m, h, m_lastY);
        const int x0 = place.x - scroll.x, y0 = place.y - scroll.y;
        // Even the frames one pixel out cannot overlap, since blocks lie 10 and 5 pixels apart;
        // the first month that matches is the right one.
        const RECT rect = m_layout.blockHitRect ? RECT{x0, y0, x0 + 14 * h, y0 + 16 * h} : MonthFrame(m, h);
        if (!PtInBounds(rect.left, rect.top, rect.right, rect.bottom, x, y))
            continue;
        if (monthRect)
            *monthRect = rect;
        if (month)
            *month = m;
        if (day) {
            const SMonthView view = ProviderMonthView(m_provider, m);
            *day = DayFromPoint(&view, rect.left, rect.top, rect.right, rect.bottom, x, y);
        }
        return true;
    }
    return false;
}

// The point is compared with unscrolled places, so the caller adds the scroll position first. Only
// the swatches count, not their texts. With h = 8 and the legend at (392, 58), the point (400,
// 114) falls in row 3 and gives 1.
int CCalYearViewStrategy::HitTestLegend(int x, int y)
{
    if (!m_provider || !m_provider->IsLegendShown())
        return -1;
    const int h = Unit();
    const POINT legend = LegendPlace(h, m_lastY);
    if (!PtInBounds(legend.x, legend.y, legend.x + 14 * h, legend.y + 16 * h, x, y))
        return -1;
    for (int k = 2; k <= 5; ++k) {
        const RECT swatch = LegendSwatch(2 * h, legend.x, legend.y, k);
        if (PtInBounds(swatch.left, swatch.top, swatch.right, swatch.bottom, x, y))
            return k - 2;
    }
    return -1;
}

// Without a tooltip window there is no highlighting at all. When the mouse leaves the months, the
// frames are erased before the hover fields are reset, because the erasing reads them; then the
// tooltip is switched off.
void CCalYearViewStrategy::TrackMouse(int x, int y)
{
    if (!m_provider)
        return;
    HWND* tooltip = m_provider->GetInfoWindow();
    if (!tooltip || !*tooltip)
        return;
    RECT rect{};
    int month = 0, day = -1;
    if (HitTestDay(&rect, x, y, &month, &day)) {
        HighlightDay(day, month);
        return;
    }
    ShowMonthHighlight(false);
    ShowDayHighlight(false);
    m_hoverMonth = m_hoverDay = -1;
    SendMessageW(*tooltip, TTM_ACTIVATE, FALSE, 0);
}

void CCalYearViewStrategy::ClearHighlight(int, int)
{
    ShowMonthHighlight(false);
    ShowDayHighlight(false);
    m_hoverMonth = m_hoverDay = -1;
}

// Moves the highlight with few repaints: nothing for the same day, only the day's frame within a
// month. On a change of month both old frames go while the fields still name them, and the new
// month is stored after that.
void CCalYearViewStrategy::HighlightDay(int day, int month) noexcept
{
    if (month == m_hoverMonth) {
        if (day == m_hoverDay)
            return;
        ShowDayHighlight(false);
    } else {
        ShowMonthHighlight(false);
        ShowDayHighlight(false);
        m_hoverMonth = month;
        ShowMonthHighlight(true);
    }
    // Day 0, the title or an empty cell, becomes -1, for which ShowDayHighlight draws nothing.
    m_hoverDay = day >= 1 && day <= 31 ? day : -1;
    ShowDayHighlight(true);
}

// Paints outside the window's paint cycle, so the next repaint wipes the frame; the device context
// must be released after each use.
void CCalYearViewStrategy::DrawFrameOnWindow(const RECT& frame, COLORREF color) noexcept
{
    if (!m_window)
        return;
    HDC hdc = GetDC(m_window);
    if (!hdc)
        return;
    DrawFrameRect(color, &frame, hdc);
    ReleaseDC(m_window, hdc);
}

// Erasing is drawing the same frame in the background colour, so position and size must be the
// same as when it was shown. A month of -1 means no highlight.
void CCalYearViewStrategy::ShowMonthHighlight(bool on)
{
    if (!m_provider || m_hoverMonth < 1 || m_hoverMonth > 12)
        return;
    const RECT frame = MonthFrame(m_hoverMonth, Unit());
    DrawFrameOnWindow(frame, ColorOf(m_provider, on ? ECalColor::Grid : ECalColor::Background));
}

// GetDayRect is asked for the cell relative to the block, which is then moved to the month's
// scrolled place.
void CCalYearViewStrategy::ShowDayHighlight(bool on)
{
    if (!m_provider || m_hoverMonth < 1 || m_hoverMonth > 12 || m_hoverDay <= 0)
        return;
    const SMonthView view = ProviderMonthView(m_provider, m_hoverMonth);
    RECT cell{};
    if (!GetDayRect(m_hoverDay, &view, nullptr, &cell))
        return;
    const int h = ScreenUnit(&view);
    const POINT place = MonthPlace(m_hoverMonth, h, m_lastY);
    const POINT scroll = Scroll();
    OffsetRect(&cell, place.x - scroll.x, place.y - scroll.y);
    // One pixel inwards keeps the frame off the grid lines, which erasing would otherwise paint
    // over.
    InflateRect(&cell, -1, -1);
    COLORREF color = 0;
    if (!on) {
        // Only the day's number is remembered, so its type is asked for again to erase the frame
        // in that type's fill colour. Showing uses colour 0, black.
        int type = 0, shiftSet = 0, mark = 0;
        m_provider->GetDay(GUID{}, m_hoverDay, view.month, view.year, &type, &shiftSet, &mark);
        color = GetDayTypeColor(type, &view);
    }
    DrawFrameOnWindow(cell, color);
}

}  // namespace orvane
