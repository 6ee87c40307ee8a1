// The colour dialog and its sample month.
#include "ColorDlg.h"

#include "draw/MonthDrawing.h"

#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>

#include <cstring>
#include <iterator>

namespace orvane {

namespace {

// Lays out the colour dialog and paints its sample month. The button table ties each colour
// control to an id, and ColorOf turns that id into a pointer into the preview's own fields, so a
// colour stored through the pointer is what the next Paint draws with. Paint keeps no state
// between calls: it builds a fresh month view from those fields each time. CustomColors forwards
// to one table shared by the whole process.
constexpr DWORD kColorButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

const KvDialogItem kColorItems[] = {
    {u"STATIC", u"Пример", CColorDlg::IDC_PREVIEW, WS_CHILD | WS_VISIBLE | SS_SUNKEN, 0, 7, 7, 150, 150},
    {u"BUTTON", u"Цвет &линий", CColorDlg::IDC_LINES, kColorButton, 0, 165, 7, 80, 14},
    {u"BUTTON", u"Цвет &вых. дня", CColorDlg::IDC_DAYOFF, kColorButton, 0, 165, 25, 80, 14},
    {u"BUTTON", u"Цвет &праздника", CColorDlg::IDC_HOLIDAY, kColorButton, 0, 165, 43, 80, 14},
    {u"BUTTON", u"Цвет &нестанд. раб.", CColorDlg::IDC_NONSTANDARD, kColorButton, 0, 165, 61, 80, 14},
    {u"BUTTON", u"Цвет &текста...", CColorDlg::IDC_TEXT, kColorButton, 0, 165, 79, 80, 14},
    {u"BUTTON", u"Цвет &фона...", CColorDlg::IDC_BACKGROUND, kColorButton, 0, 165, 97, 80, 14},
    {u"BUTTON", u"OK", IDOK, kColorButton | BS_DEFPUSHBUTTON, 0, 165, 125, 80, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kColorButton, 0, 165, 143, 80, 14},
};

const KvDialogTemplate kColorDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 252,
                                    164, u"Цвет", nullptr, 8, u"MS Shell Dlg", kColorItems,
                                    int(std::size(kColorItems))};

constexpr int kSampleYear = 2004;
constexpr int kSampleMonth = 3;

}  // namespace

COLORREF* SharedCustomColors() noexcept
{
    // One table for the process: a colour kept in one dialog is offered by the next.
    static COLORREF custom[16] = {};
    // The caller gets the table itself, not a copy, so what it writes stays until the process
    // ends. All sixteen entries start as 0, which is black.
    return custom;
}

void CColorPreview::Paint(HDC hdc, const RECT& client) noexcept
{
    HBRUSH back = CreateSolidBrush(background);
    FillRect(hdc, &client, back);
    DeleteObject(back);
    SMonthView view;
    InitMonthView(kSampleMonth, &view, kSampleYear);
    // Set after InitMonthView, so that these values replace whatever it put there, and before the
    // month is measured below.
    view.font.lfHeight = 8;
    view.backColor = background;
    view.lineColor = lines;
    view.textColor = text;
    view.holidayColor = holiday;
    view.dayOffColor = dayOff;
    view.nonStandardColor = nonStandard;
    int dayTypes[kMonthDaySlots] = {};
    const int first = FirstWeekday(view);
    for (int day = 1; day <= MonthDayCount(view); ++day) {
        // Weekdays run from 1 to 7. With first = 1, day 6 gives (0 + 5) % 7 + 1 = 6 and gets type
        // 2, while day 8 wraps round to 1 and gets 0.
        const int weekday = (first - 1 + day - 1) % 7 + 1;
        dayTypes[day - 1] = weekday >= 6 ? 2 : 0;
    }
    // Days 9 and 10 are a Tuesday and a Wednesday in the sample month, so types 1 and 3 overwrite
    // plain 0 entries and all of 0 to 3 occur.
    dayTypes[9 - 1] = 1;
    dayTypes[10 - 1] = 3;
    const int width = GetMonthWidth(&view), height = GetMonthHeight(&view);
    // Centres the month; one larger than the client area overhangs equally on both sides.
    const int x = client.left + (client.right - client.left - width) / 2;
    const int y = client.top + (client.bottom - client.top - height) / 2;
    DrawMonth(&view, hdc, x, y, SMonthDays{dayTypes, nullptr, nullptr});
}

const KvDialogTemplate& CColorDlg::DialogTemplate() noexcept { return kColorDialog; }

COLORREF* CColorDlg::CustomColors() noexcept { return SharedCustomColors(); }

COLORREF* CColorDlg::ColorOf(int controlId) noexcept
{
    // A new colour button needs a case here as well as a row in kColorItems.
    switch (controlId) {
    case IDC_LINES: return &m_preview.lines;
    case IDC_DAYOFF: return &m_preview.dayOff;
    case IDC_HOLIDAY: return &m_preview.holiday;
    case IDC_NONSTANDARD: return &m_preview.nonStandard;
    case IDC_TEXT: return &m_preview.text;
    case IDC_BACKGROUND: return &m_preview.background;
    default: return nullptr;
    }
}

}  // namespace orvane
