// Month blocks, legend, frames and labels.
#include "MonthDrawing.h"

#include "CalViewDataInfo.h"
#include "model/DayStyle.h"

#include <kvcom/variant.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace orvane {

namespace {

// "ПнВтСрЧтПтСбВс" in code page 1251: two letters a weekday, Monday first.
const char kWeekdays1251[] = "\xCF\xED\xC2\xF2\xD1\xF0\xD7\xF2\xCF\xF2\xD1\xE1\xC2\xF1";
// The legend's rows 2..5 in code page 1251, with their colour entries.
const struct {
    // The order is tied to HitTestLegend: entry i is drawn in legend row i + 2 and answered there
    // as i.
    const char* text;
    ECalColor color;
} kLegendRows[] = {
    {"\xD0\xE0\xE1\xEE\xF7\xE8\xE9 \xE4\xE5\xED\xFC", ECalColor::WorkingDay},  // Рабочий день
    {"\xCD\xE5\xF1\xF2\xE0\xED\xE4\xE0\xF0\xF2\xED\xFB\xE9 \xF0\xE0\xE1\xEE\xF7\xE8\xE9 \xE4\xE5\xED\xFC",
     ECalColor::NonStandardDay},                                                // Нестандартный рабочий день
    {"\xC2\xFB\xF5\xEE\xE4\xED\xEE\xE9", ECalColor::DayOff},                    // Выходной
    {"\xCF\xF0\xE0\xE7\xE4\xED\xE8\xEA", ECalColor::Holiday},                   // Праздник
};
// Left free on each side of a swatch: a legend row of 16 pixels leaves a swatch of 6. The row must
// be higher than 10 for a swatch to remain.
constexpr int kSwatchInset = 5;

// The device context's colours, pen and font, put back when it goes; the
// objects made meanwhile are deleted by their owners.
class SavedDrawing {
public:
    // GetCurrentObject reads the selected pen and font without replacing them, so creating this
    // object changes nothing in the context.
    explicit SavedDrawing(HDC hdc) noexcept
        : m_hdc(hdc), m_text(GetTextColor(hdc)), m_back(GetBkColor(hdc)),
          m_pen(GetCurrentObject(hdc, OBJ_PEN)), m_font(GetCurrentObject(hdc, OBJ_FONT))
    {
    }
    ~SavedDrawing()
    {
        SetTextColor(m_hdc, m_text);
        SetBkColor(m_hdc, m_back);
        SelectObject(m_hdc, m_pen);
        SelectObject(m_hdc, m_font);
    }
    // A copy would put the old state back a second time, perhaps over later changes.
    SavedDrawing(const SavedDrawing&) = delete;
    SavedDrawing& operator=(const SavedDrawing&) = delete;

private:
    HDC m_hdc;
    COLORREF m_text, m_back;
    HGDIOBJ m_pen, m_font;
};

// A drawing object deleted when it goes (after the context let it go).
template <class H>
struct Owned {
    H handle = nullptr;
    explicit Owned(H h) noexcept : handle(h) {}
    ~Owned()
    {
        if (handle)
            DeleteObject(handle);
    }
    // A copy would delete the same handle twice.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// FillRect leaves out the right and bottom edges; DrawDays counts on this to keep the next grid
// line free.
void Fill(HDC hdc, const RECT& rect, COLORREF color) noexcept
{
    Owned<HBRUSH> brush(CreateSolidBrush(color));
    FillRect(hdc, &rect, brush.handle);
}

void Line(HDC hdc, int x0, int y0, int x1, int y1) noexcept
{
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
}

bool IsToday(const SMonthView& view, int day) noexcept
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return now.wYear == view.year && now.wMonth == view.month && now.wDay == day;
}

// The rectangle is taken by value because DrawTextA wants a writable one. DT_VCENTER works only
// together with DT_SINGLELINE.
void DrawCentred(HDC hdc, const char* text, int length, RECT rect) noexcept
{
    DrawTextA(hdc, text, length, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Draws a filled triangle a quarter of the cell wide and high in the corner at (right, top): for a
// cell (0, 0, 16, 16) its points are (12, 0), (16, 0) and (16, 4).
void DrawJobMark(HDC hdc, const RECT& cell) noexcept
{
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    Owned<HBRUSH> brush(CreateSolidBrush(highlight));
    Owned<HPEN> pen(CreatePen(PS_SOLID, 1, highlight));
    const int width = cell.right - cell.left;
    const int height = cell.bottom - cell.top;
    const POINT corner[3] = {{cell.right - width / 4, cell.top}, {cell.right, cell.top}, {cell.right, cell.top + height / 4}};
    HGDIOBJ oldBrush = SelectObject(hdc, brush.handle);
    HGDIOBJ oldPen = SelectObject(hdc, pen.handle);
    Polygon(hdc, corner, 3);
    // Brush and pen go back out of the context before their owners delete them at the end of the
    // function.
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
}

// A null array stands for zeros on all days, so the callers may leave out any of the three.
int DayValue(const int* values, int day) noexcept { return values ? values[day - 1] : 0; }

// The cells of the month's days (the grid aside), as one routine for the
// screen (inset by a pixel inside the grid) and for paper (full squares,
// y growing upwards). `origin` is the top-left of the first week row.
void DrawDays(const SMonthView& view, HDC hdc, POINT origin, int cell, int down, bool inset, const SMonthDays& days,
              LOGFONTA font) noexcept
{
    const int first = FirstWeekday(view);
    const int count = MonthDayCount(view);
    for (int day = 1; day <= count; ++day) {
        // Counts cells from 0 across the weeks, where a first weekday of 1 is the first column. If
        // it is 3, day 1 gets slot 2 and day 20 slot 21, that is column 0 of week row 3.
        const int slot = day + first - 2;
        RECT box{};
        box.left = origin.x + (slot % 7) * cell + (inset ? 1 : 0);
        box.top = origin.y + down * (slot / 7) * cell + (inset ? 1 : 0);
        box.right = origin.x + (slot % 7 + 1) * cell;
        // On the screen a cell of 16 at the origin gives the box (1, 1, 16, 16): 15 pixels each
        // way, exactly between the grid lines. On paper, with down = -1, it gives (0, 0, 16, -16),
        // the full square.
        box.bottom = box.top - (inset ? 1 : 0) + down * cell;
        COLORREF fill = GetDayTypeColor(DayValue(days.dayTypes, day), &view);
        Fill(hdc, box, fill);
        // Underlining belongs to the font, not to the call that draws the text, so each day gets a
        // font of its own.
        font.lfUnderline = IsDayNumberUnderlined(DayValue(days.underlines, day)) ? 1 : 0;
        Owned<HFONT> dayFont(CreateFontIndirectA(&font));
        HGDIOBJ oldFont = SelectObject(hdc, dayFont.handle);
        // Today's colour covers the colour of the day's type; the background colour set below
        // follows it.
        if (view.markToday && IsToday(view, day)) {
            fill = kTodayColor;
            Fill(hdc, box, fill);
        }
        SetBkColor(hdc, fill);
        char number[12];
        const int length = std::snprintf(number, sizeof number, "%d", day);
        DrawCentred(hdc, number, length, box);
        if (DayValue(days.jobMarks, day) != 0)
            DrawJobMark(hdc, down > 0 ? box : RECT{box.left, box.bottom, box.right, box.top});
        // dayFont is deleted at the end of each pass, so it must be out of the context by then.
        SelectObject(hdc, oldFont);
    }
}

// The title and the weekday names: rows of `cell` (down > 0 on the screen).
void DrawTitleAndWeekdays(const SMonthView& view, HDC hdc, int x, int y, int cell, int down) noexcept
{
    char name[16] = {};
    GetMonthName(name, sizeof name, &view);
    // The title is one row high and seven cells wide, and the weekday names take the row after it;
    // with down = -1 both rows go towards smaller y.
    RECT title{x, y, x + 7 * cell, y + down * cell};
    DrawTextA(hdc, name, -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    // The names have no terminators between them: name d starts at byte 2 * d, so the length 2 is
    // passed explicitly.
    for (int d = 0; d < 7; ++d)
        DrawCentred(hdc, kWeekdays1251 + 2 * d, 2, RECT{x + d * cell, y + down * cell, x + (d + 1) * cell, y + down * 2 * cell});
}

// Draws six week rows for any month. That is the most one needs: 31 days starting in the last
// column end in slot 31 + 7 - 2 = 36, which is row 5 counted from 0.
void DrawGrid(const SMonthView& view, HDC hdc, int x, int weeksTop, int cell, int down) noexcept
{
    Owned<HPEN> pen(CreatePen(PS_SOLID, 1, view.lineColor));
    HGDIOBJ oldPen = SelectObject(hdc, pen.handle);
    for (int row = 0; row <= 6; ++row)
        Line(hdc, x, weeksTop + down * row * cell, x + 7 * cell, weeksTop + down * row * cell);
    for (int column = 0; column <= 7; ++column)
        Line(hdc, x + column * cell, weeksTop, x + column * cell, weeksTop + down * 6 * cell);
    SelectObject(hdc, oldPen);
}

// The text with every blank replaced by '_', so that blanks are justified like letters.
std::string Measured(const char* text)
{
    std::string copy(text);
    for (char& c : copy)
        if (c == ' ')
            c = '_';
    return copy;
}

// Stretches the text to extent, measured along its own direction, starting at the given point;
// escapement is in tenths of a degree. False means a null context or text. An empty text, or one
// that could not be drawn, still gives true.
bool DrawPlacedLabel(HDC hdc, LOGFONTA font, const RECT& rect, const char* text, int escapement, int extent,
                     POINT at, const RECT* clip) noexcept
{
    if (!hdc || !text)
        return false;
    const int length = int(std::strlen(text));
    if (length == 0)
        return true;
    font.lfEscapement = escapement;
    Owned<HFONT> made(CreateFontIndirectA(&font));
    HGDIOBJ oldFont = SelectObject(hdc, made.handle);
    // The copy and the array may throw; the exception ends here so that the font is still taken
    // out of the context.
    try {
        const std::string measured = Measured(text);
        std::vector<int> advances(size_t(length), 0);
        GCP_RESULTSA placement{};
        placement.lStructSize = sizeof placement;
        placement.lpDx = advances.data();
        placement.nGlyphs = UINT(length);
        if (GetCharacterPlacementA(hdc, measured.c_str(), length, extent, &placement, GCP_JUSTIFY | GCP_MAXEXTENT) != 0) {
            // The advances were measured on the copy with '_', but the original text is drawn.
            // Both have the same number of bytes, so each advance belongs to its character.
            ExtTextOutA(hdc, at.x, at.y, ETO_CLIPPED, clip, text, UINT(length), advances.data());
        } else {
            // Where the justified placement fails, the label is drawn plainly, at its natural
            // width.
            RECT box = rect;
            DrawTextA(hdc, text, length, &box, DT_SINGLELINE | DT_VCENTER);
        }
    } catch (...) {
    }
    SelectObject(hdc, oldFont);
    return true;
}

}  // namespace

// The block is 7 cells wide and 8 rows high: title, weekday names and six weeks.
void DrawMonth(const SMonthView* view, HDC hdc, int x, int y, const SMonthDays& days) noexcept
{
    if (!view || !hdc)
        return;
    SavedDrawing saved(hdc);
    const int cell = GetDayCellSize(view);
    SetBkMode(hdc, TRANSPARENT);
    Owned<HFONT> font(CreateFontIndirectA(&view->font));
    SelectObject(hdc, font.handle);
    SetTextColor(hdc, view->textColor);
    SetBkColor(hdc, view->backColor);
    DrawTitleAndWeekdays(*view, hdc, x, y, cell, 1);
    // The grid may come before the days here, because the inset boxes of the days leave its lines
    // uncovered.
    DrawGrid(*view, hdc, x, y + 2 * cell, cell, 1);
    DrawDays(*view, hdc, POINT{x, y + 2 * cell}, cell, 1, true, days, view->font);
    // The locals go in reverse order, so the font is deleted before SavedDrawing restores the old
    // one. A stock font must replace it first, or it would be deleted while still selected.
    SelectObject(hdc, GetStockObject(SYSTEM_FONT));
}

// Works as DrawMonth does, but with y growing upwards: top is the largest y, and the rows are
// reached by subtracting cells.
void PrintMonth(const SMonthView* view, HDC hdc, int x, int top, const SMonthDays& days) noexcept
{
    if (!view || !hdc)
        return;
    SavedDrawing saved(hdc);
    const int cell = GetPrintDayCellSize(view);
    SetBkMode(hdc, TRANSPARENT);
    LOGFONTA font = view->font;
    // The size follows the printed cell instead of the view's font: a cell of 600 gives -300,
    // where the minus sign makes it the height of the characters without internal leading.
    font.lfHeight = -std::abs(cell / 2);
    Owned<HFONT> made(CreateFontIndirectA(&font));
    SelectObject(hdc, made.handle);
    SetTextColor(hdc, view->textColor);
    SetBkColor(hdc, view->backColor);
    Fill(hdc, RECT{x, top, x + 7 * cell, top - cell}, view->backColor);
    DrawTitleAndWeekdays(*view, hdc, x, top, cell, -1);
    DrawDays(*view, hdc, POINT{x, top - 2 * cell}, cell, -1, false, days, font);
    // Here the days fill full squares and would cover the lines, so the grid has to come last.
    DrawGrid(*view, hdc, x, top - 2 * cell, cell, -1);
    SelectObject(hdc, GetStockObject(SYSTEM_FONT));
}

// Both DrawLegend and HitTestLegend take the swatch from here, so the place that answers the mouse
// is the place painted. With unit 16 at (392, 58), row 2 gives (397, 95, 403, 101).
RECT LegendSwatch(int unit, int left, int top, int row) noexcept
{
    return RECT{left + kSwatchInset, top + row * unit + kSwatchInset, left + unit - kSwatchInset,
                top + (row + 1) * unit - kSwatchInset};
}

// Rows 0 and 1 stay empty, so with the unit Draw passes the entries start level with the week rows
// of the months beside them. Texts too long for the right edge end in an ellipsis; the bottom edge
// is not used.
void DrawLegend(int unit, CCalViewDataInfo* provider, HDC hdc, const LOGFONTA& font, int left, int top, int right,
                int) noexcept
{
    if (!provider || !hdc)
        return;
    SavedDrawing saved(hdc);
    CalColors colors{};
    provider->GetColors(colors.data());
    Owned<HFONT> made(CreateFontIndirectA(&font));
    SelectObject(hdc, made.handle);
    SetTextColor(hdc, colors[size_t(ECalColor::Text)]);
    SetBkColor(hdc, colors[size_t(ECalColor::Background)]);
    for (int k = 2; k <= 5; ++k) {
        const auto& row = kLegendRows[k - 2];
        RECT text{left + unit, top + k * unit, right, top + (k + 1) * unit};
        DrawTextA(hdc, row.text, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
        const RECT swatch = LegendSwatch(unit, left, top, k);
        Fill(hdc, swatch, colors[size_t(row.color)]);
        // The frame comes after the fill, which would otherwise cover its left and top sides.
        DrawFrameRect(GetSysColor(COLOR_HIGHLIGHT), &swatch, hdc);
    }
    SelectObject(hdc, GetStockObject(SYSTEM_FONT));
}

// Draws lines only, so the inside is untouched and the same call in another colour can erase a
// highlight. Unlike with FillRect, the right and bottom coordinates are painted too: (0, 0, 15,
// 15) covers 16 pixels each way. LineTo omits its last pixel, which the next side then draws.
void DrawFrameRect(COLORREF color, const RECT* rect, HDC hdc) noexcept
{
    if (!rect || !hdc)
        return;
    Owned<HPEN> pen(CreatePen(PS_SOLID, 1, color));
    HGDIOBJ oldPen = SelectObject(hdc, pen.handle);
    MoveToEx(hdc, rect->left, rect->top, nullptr);
    LineTo(hdc, rect->right, rect->top);
    LineTo(hdc, rect->right, rect->bottom);
    LineTo(hdc, rect->left, rect->bottom);
    LineTo(hdc, rect->left, rect->top);
    SelectObject(hdc, oldPen);
}

// 900 is a quarter turn counter-clockwise: the text runs upwards from the bottom left corner, so
// its extent is the rectangle's height.
bool DrawRotatedLabel(HDC hdc, const LOGFONTA& font, const RECT& rect, const char* text) noexcept
{
    return DrawPlacedLabel(hdc, font, rect, text, 900, rect.bottom - rect.top, POINT{rect.left, rect.bottom}, nullptr);
}

// Runs from the top left corner over the rectangle's width and is clipped to the rectangle.
bool DrawJustifiedLabel(HDC hdc, const LOGFONTA& font, const RECT& rect, const char* text) noexcept
{
    return DrawPlacedLabel(hdc, font, rect, text, 0, rect.right - rect.left, POINT{rect.left, rect.top}, &rect);
}

bool DrawRotatedPrintLabel(HDC hdc, const LOGFONTA& font, const RECT& rect, const char* text) noexcept
{
    // Turned clockwise, the text runs down from its start and its characters
    // stand to the left of it: starting at the top right keeps it inside the
    // rectangle (from the bottom left it would fall outside the page).
    return DrawPlacedLabel(hdc, font, rect, text, -900, rect.top - rect.bottom, POINT{rect.right, rect.top}, nullptr);
}

}  // namespace orvane
