// The calendar's print call-backs.
#include "CalPrintSupport.h"

#include "CalViewDataInfo.h"
#include "CalViewStrategy.h"
#include "MonthDrawing.h"
#include "model/DayStyle.h"

#include <kvcom/ptr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace orvane {

namespace {

// Code page 1251 texts.
const char kRefusal[] = "\xC2\xFB\xE1\xE5\xF0\xE8\xF2\xE5 \xE4\xF0\xF3\xE3\xEE\xE9 \xF4\xEE\xF0\xEC\xE0\xF2 "
                        "\xE1\xF3\xEC\xE0\xE3\xE8 \xE4\xEB\xFF \xEF\xE5\xF7\xE0\xF2\xE8 "
                        "\xEA\xE0\xEB\xE5\xED\xE4\xE0\xF0\xFF";  // Выберите другой формат бумаги для печати календаря
const char kYearWord[] = " \xE3\xEE\xE4";                       // " год"
// Indexed by the layout index. The words of the vertical layouts 1 and 3 begin with a space, and
// DrawYearPage adds one after the number too, which keeps the centred label balanced: layout 0
// gives "Квартал 1", layout 1 " Квартал 1 ".
const char* const kGroupWords[4] = {
    "\xCA\xE2\xE0\xF0\xF2\xE0\xEB ",    // "Квартал "
    " \xCA\xE2\xE0\xF0\xF2\xE0\xEB ",   // " Квартал "
    "\xC4\xE5\xEA\xE0\xE4\xE0 ",        // "Декада "
    " \xC4\xE5\xEA\xE0\xE4\xE0 ",       // " Декада "
};
const char kStartLine[] = "\xC4\xE0\xF2\xE0 \xED\xE0\xF7\xE0\xEB\xE0 \xEF\xF0\xEE\xE5\xEA\xF2\xE0: ";
// The leading line break separates the header's lines within a single DrawTextA call; code that
// measures the duration line skips it with + 1.
const char kFinishLine[] = "\n\xC4\xE0\xF2\xE0 \xEE\xEA\xEE\xED\xF7\xE0\xED\xE8\xFF \xEF\xF0\xEE\xE5\xEA\xF2\xE0: ";
const char kDurationLine[] = "\n\xCF\xF0\xEE\xE4\xEE\xEB\xE6\xE8\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xFC "
                             "\xEF\xF0\xEE\xE5\xEA\xF2\xE0 (\xE4\xED\xE8): ";
const char kNoDuration[] = "\xED\xE5\xF2";  // нет

constexpr const char16_t* kDocName = u"KVT Calendar Form";

// Takes over a new[] array and frees it even if building the string throws. Null gives an empty
// string.
std::string TakeOwnedText(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

LOGFONTA ViewFont(CCalViewDataInfo* provider, int height) noexcept
{
    LOGFONTA font{};
    provider->GetFont(&font);
    font.lfHeight = height;
    return font;
}

}  // namespace

// Answers the header's height in 0.01 mm and draws it only for kind 0 with a device context; a
// null context just measures. Kind 1 reserves two lines without drawing them, and other kinds take
// no height.
int DrawPrintHeader(CCalViewDataInfo* provider, int headerKind, HDC hdc, int left, int top, int width,
                    int) noexcept
{
    if (!provider)
        return 0;
    LOGFONTA font{};
    provider->GetFont(&font);
    // The provider's font height is in points: 2540 hundredths of a millimetre per inch over 72
    // points per inch. 8 points give 282, so the four-line header is 1128 high.
    const int line = std::abs(MulDiv(font.lfHeight, 2540, 72));
    if (headerKind == 1)
        return 2 * line;
    if (headerKind != 0)
        return 0;
    if (!hdc)
        return 4 * line;
    // A negative height asks GDI for the character height, without internal leading.
    font.lfHeight = -line;
    HFONT made = CreateFontIndirectA(&font);
    HGDIOBJ oldFont = SelectObject(hdc, made);
    CalColors colors{};
    provider->GetColors(colors.data());
    const COLORREF oldBack = SetBkColor(hdc, colors[size_t(ECalColor::Background)]);
    // Building the strings can throw, and this function is noexcept. Catching here also lets the
    // code below restore the device context and free the font.
    try {
        char number[16] = {};
        const int duration = provider->GetDuration();
        std::string durationText = kNoDuration;
        // A negative duration means there is none and prints the word "нет".
        if (duration >= 0) {
            std::snprintf(number, sizeof number, "%d", duration);
            durationText = number;
        }
        const std::string text = kStartLine + TakeOwnedText(provider->GetStartDateText()) + kFinishLine +
                                 TakeOwnedText(provider->GetFinishDateText()) + kDurationLine + durationText;
        // In MM_HIMETRIC y grows upwards, so the bottom of the rectangle is the smaller number.
        // The text starts half a line below the top.
        RECT rect{left, top - line / 2, left + width, top - 4 * line};
        DrawTextA(hdc, text.c_str(), int(text.size()), &rect, 0);
        if (provider->IsLegendShown()) {
            // The swatches in two columns right of the longest line.
            const std::string longest = std::string(kDurationLine + 1) + durationText + "\t\t";
            SIZE extent{};
            GetTextExtentPoint32A(hdc, longest.c_str(), int(longest.size()), &extent);
            const int gap = 4 * line / 10;
            // Two swatches, one above the other, must fit in the four header lines. With a line of
            // 282 the gap is 112 and the swatch (902 - 112) / 2 = 395; the lower one starts 731
            // below the top and ends at 1126, just inside 1128.
            const int swatch = (4 * line * 4 / 5 - gap) / 2;
            const int x0 = left + gap + extent.cx * 11 / 10;
            const struct {
                const char* text;
                ECalColor color;
            } rows[] = {
                {"\xD0\xE0\xE1\xEE\xF7\xE8\xE9 \xE4\xE5\xED\xFC", ECalColor::WorkingDay},
                {"\xCF\xF0\xE0\xE7\xE4\xED\xE8\xEA", ECalColor::Holiday},
                {"\xCD\xE5\xF1\xF2\xE0\xED\xE4\xE0\xF0\xF2\xED\xFB\xE9 \xF0\xE0\xE1\xEE\xF7\xE8\xE9 \xE4\xE5\xED\xFC",
                 ECalColor::NonStandardDay},
                {"\xC2\xFB\xF5\xEE\xE4\xED\xEE\xE9", ECalColor::DayOff},
            };
            // The wider label of the first two rows sets the width of the left column, so the
            // right column starts clear of both.
            int firstColumn = 0;
            for (int i = 0; i < 2; ++i) {
                SIZE label{};
                GetTextExtentPoint32A(hdc, rows[i].text, int(std::strlen(rows[i].text)), &label);
                firstColumn = std::max(firstColumn, int(swatch + gap + label.cx));
            }
            for (int i = 0; i < 4; ++i) {
                // Entries 0 and 1 fill the left column and 2 and 3 the right; i % 2 picks the
                // upper or lower place.
                const int x = x0 + (i >= 2 ? firstColumn + gap : 0);
                const int y = top - gap - (i % 2) * (swatch + 2 * gap);
                RECT box{x, y, x + swatch, y - swatch};
                HBRUSH brush = CreateSolidBrush(colors[size_t(rows[i].color)]);
                FillRect(hdc, &box, brush);
                DeleteObject(brush);
                DrawFrameRect(colors[size_t(ECalColor::Grid)], &box, hdc);
                RECT label{x + swatch + gap, y, x + swatch + gap + 100 * line, y - swatch};
                DrawTextA(hdc, rows[i].text, -1, &label, DT_SINGLELINE | DT_VCENTER);
            }
        }
    } catch (...) {
    }
    SetBkColor(hdc, oldBack);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // device context.
    SelectObject(hdc, oldFont);
    DeleteObject(made);
    return 4 * line;
}

// Only checks that there is an engine to print with. No context is allocated for the later calls,
// so EndPrint has nothing to release.
HRESULT CCalPrintSupport::PreparePrint(HDC, BOOL, void**) noexcept
{
    return m_source && m_source->PrintEngine() ? S_OK : E_FAIL;
}

// Fails without a source or an engine, or when either query fails. Width and height are set only
// after both queries succeed, so callers must not use the paper after false.
bool CCalPrintSupport::ReadPaper(Paper& paper) noexcept
{
    IPrintEngine* engine = m_source ? m_source->PrintEngine() : nullptr;
    if (!engine)
        return false;
    int size[2] = {0, 0};
    if (FAILED(engine->GetPaperSize(size)) || FAILED(engine->GetUserMargins(&paper.margins)))
        return false;
    paper.width = size[0];
    paper.height = size[1];
    return true;
}

HRESULT CCalPrintSupport::GetPageCount(HDC, int* across, int* down, void*) noexcept
{
    if (!across || !down)
        return E_POINTER;
    Paper paper;
    if (!ReadPaper(paper))
        return E_FAIL;
    // Refused paper still counts as one page, so that DrawPage is asked for a page on which to
    // print the refusal.
    if (IsRefusedPaper(paper.width, paper.height)) {
        *across = *down = 1;
        return S_OK;
    }
    // The plan must be made from the same layout, header kind, font and printable area as in
    // DrawPage; otherwise the page count would not match the pages drawn.
    LOGFONTA font{};
    m_source->PrintData()->GetFont(&font);
    SCalPrintPlan plan;
    // A printable area the margins leave empty has no pages to cut.
    if (FAILED(MakeCalPrintPlan(m_source->LayoutIndex(), m_source->HeaderKind(), font.lfHeight,
                                paper.PrintableWidth(), paper.PrintableHeight(), plan)))
        return E_FAIL;
    *across = plan.pagesAcross;
    *down = plan.pagesDown;
    return S_OK;
}

// On success the caller owns the string and frees it with SysFreeString.
HRESULT CCalPrintSupport::GetDocName(BSTR* name, void*) noexcept
{
    if (!name)
        return E_POINTER;
    if (!m_source || !m_source->PrintEngine())
        return E_FAIL;
    *name = SysAllocString(kDocName);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCalPrintSupport::GetFormName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    return m_source ? m_source->FormName(name) : E_FAIL;
}

HRESULT CCalPrintSupport::EndPrint(HDC, void*) noexcept { return S_OK; }

// Relies on DrawPage having set the mapping mode and the origin, and having checked the source.
void CCalPrintSupport::DrawRefusal(HDC hdc, const Paper& paper) noexcept
{
    LOGFONTA font{};
    m_source->PrintData()->GetFont(&font);
    const int u = std::abs(PrintUnit(font.lfHeight));
    font.lfHeight = -u;
    // The middle of the whole paper, measured from the top margin where y is 0: height 21000 with
    // a top margin of 1000 gives -(10500 - 1000) = -9500.
    const int middle = -(paper.height / 2 - paper.margins.top);
    DrawJustifiedLabel(hdc, font, RECT{0, middle, paper.PrintableWidth(), middle - u}, kRefusal);
}

// Draws the part of the year that falls on one page; across and down count pages from 0. The plan
// decides the page and the position of each month, and anything planned for another page is
// skipped. DrawPage must have prepared the device context first.
void CCalPrintSupport::DrawYearPage(HDC hdc, const SCalPrintPlan& plan, int across, int down) noexcept
{
    CCalViewDataInfo* provider = m_source->PrintData();
    const int u = std::abs(plan.unit);
    const int layout = m_source->LayoutIndex();
    LOGFONTA font{};
    provider->GetFont(&font);
    const int points = font.lfHeight;
    // Title and group labels use twice the point size: 8 points become 16, or 564 in 0.01 mm.
    LOGFONTA twice = ViewFont(provider, -std::abs(MulDiv(2 * points, 2540, 72)));
    CalColors colors{};
    provider->GetColors(colors.data());
    const COLORREF oldText = SetTextColor(hdc, colors[size_t(ECalColor::Text)]);

    // Header and title on the first page; group labels beside their rows or above their columns.
    int headerHeight = plan.headerHeight;
    if (across == 0 && down == 0) {
        headerHeight = DrawPrintHeader(provider, m_source->HeaderKind(), hdc, 0, 0, plan.firstX + 56 * u + 3000,
                                       plan.headerHeight);
        char title[32];
        std::snprintf(title, sizeof title, "%d%s", provider->GetYear(), kYearWord);
        // The width of the whole row of months: three of 14u with two gaps of 1000, or four with
        // three gaps. It must follow the month width and column gap used by the page plan, or the
        // title is no longer centred over the months.
        const int width = plan.monthsAcross == 3 ? 42 * u + 2000 : 56 * u + 3000;
        RECT rect{plan.firstX, -headerHeight, plan.firstX + width, -headerHeight - 4 * u};
        HFONT made = CreateFontIndirectA(&twice);
        HGDIOBJ oldFont = SelectObject(hdc, made);
        DrawTextA(hdc, title, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(hdc, oldFont);
        DeleteObject(made);
    }
    // A group is a column in vertical layouts and a row in the others. Layouts 0 and 1 give four
    // groups of three months, layouts 2 and 3 three groups of four.
    const int groups = plan.vertical ? plan.monthsAcross : plan.monthsDown;
    for (int group = 0; group < groups; ++group) {
        char text[48];
        std::snprintf(text, sizeof text, "%s%d%s", kGroupWords[layout], group + 1, plan.vertical ? " " : "");
        if (plan.vertical) {
            // Column labels appear only on the top row of pages, each on the page that holds its
            // column.
            if (plan.columnPage[size_t(group)] != across || down != 0)
                continue;
            const int left = plan.columnLeft[size_t(group)];
            // Skips the 4u of the title; the label takes the next 2u, which together make the 6u
            // the plan leaves above the first month row.
            const int top = headerHeight + 4 * u;
            DrawJustifiedLabel(hdc, twice, RECT{left, -top, left + 14 * u, -top - 2 * u}, text);
        } else {
            // Row labels appear only on the leftmost pages, in the 2u strip that the plan keeps
            // free left of the first column.
            if (plan.rowPage[size_t(group)] != down || across != 0)
                continue;
            const int top = plan.rowTop[size_t(group)];
            DrawRotatedPrintLabel(hdc, twice, RECT{0, -top, 2 * u, -top - 16 * u}, text);
        }
    }
    SetTextColor(hdc, oldText);

    // The months that fall on this page.
    kv::ComPtr<ICalendarSettings> calendar;
    // Attach takes over the reference without adding one, and the smart pointer releases it on
    // return. With a null calendar the months are still drawn, with zero day types and underlines.
    calendar.Attach(m_source->PrintCalendar());
    for (int month = 1; month <= 12; ++month) {
        // Months run along a row in horizontal layouts and down a column in vertical ones. June
        // has place 2 in group 1: in layout 0 that is column 2, row 1, in layout 1 column 1, row
        // 2.
        const int inGroup = (month - 1) % (plan.vertical ? plan.monthsDown : plan.monthsAcross);
        const int group = (month - 1) / (plan.vertical ? plan.monthsDown : plan.monthsAcross);
        const size_t column = size_t(plan.vertical ? group : inGroup);
        const size_t row = size_t(plan.vertical ? inGroup : group);
        if (plan.columnPage[column] != across || plan.rowPage[row] != down)
            continue;
        SMonthView view = ProviderMonthView(provider, month);
        view.markToday = m_source->SelectCurDate();
        // Cleared anew for each month, so a day whose query fails keeps 0 instead of a value from
        // the month before. Day 1 is at index 0.
        int dayTypes[kMonthDaySlots] = {}, underlines[kMonthDaySlots] = {}, jobMarks[kMonthDaySlots] = {};
        for (int day = 1; day <= MonthDayCount(view); ++day) {
            int type = 0, shiftSet = 0, mark = 0;
            if (calendar && SUCCEEDED(calendar->GetDay(GUID{}, day, month, view.year, &type, &shiftSet, &mark))) {
                dayTypes[day - 1] = type;
                underlines[day - 1] = mark;
            }
            // Asked outside the calendar check, so job marks appear even when the calendar gives
            // no data for the day.
            jobMarks[day - 1] = provider->IsJobDay(view.year, month, day);
        }
        // The plan measures tops downwards as positive numbers, hence the minus sign.
        PrintMonth(&view, hdc, plan.columnLeft[column], -plan.rowTop[row], SMonthDays{dayTypes, underlines, jobMarks});
    }
}

// Answers S_OK even when nothing can be drawn, so missing data or an empty printable area leaves
// the page blank and does not report an error.
HRESULT CCalPrintSupport::DrawPage(HDC printer, int across, int down, void*) noexcept
{
    Paper paper;
    if (!printer || !m_source || !m_source->PrintData() || !ReadPaper(paper))
        return S_OK;
    // Everything set below (mapping mode, origin, clipping, background mode) is undone by the one
    // RestoreDC at the end.
    const int saved = SaveDC(printer);
    // The mapping mode comes first, because the origin and the clip rectangle after it are given
    // in its 0.01 mm units.
    SetMapMode(printer, MM_HIMETRIC);
    SetBkMode(printer, TRANSPARENT);
    // Page coordinates: x from the left margin, y downwards from the top
    // margin written as negative values.
    SetWindowOrgEx(printer, -paper.margins.left, paper.margins.top, nullptr);
    // Keeps a month larger than the page from printing into the margins. The rectangle is in
    // logical units, so the origin must already be set.
    IntersectClipRect(printer, 0, -paper.PrintableHeight(), paper.PrintableWidth(), 0);
    if (IsRefusedPaper(paper.width, paper.height)) {
        DrawRefusal(printer, paper);
    } else {
        LOGFONTA font{};
        m_source->PrintData()->GetFont(&font);
        SCalPrintPlan plan;
        if (SUCCEEDED(MakeCalPrintPlan(m_source->LayoutIndex(), m_source->HeaderKind(), font.lfHeight,
                                       paper.PrintableWidth(), paper.PrintableHeight(), plan)))
            DrawYearPage(printer, plan, across, down);
    }
    RestoreDC(printer, saved);
    return S_OK;
}

}  // namespace orvane
