// The calendar view's standard commands: the print engine's dialogs, font and
// colours, year and layout, legend and groups, the picture, and the day
// editing that writes the project calendar (a working day or a day off, a
// holiday with its description, the shift schedule of a day). The day
// commands never repaint: the calendar's change item does.
#include "CalFormView.h"

#include "dialogs/ColorDlg.h"
#include "dialogs/FontDlg.h"
#include "dialogs/HolidaysDescrDlg.h"
#include "dialogs/NotStdJobDayPropWnd.h"
#include "draw/MonthView.h"

#include <kvcom/text.h>

#include <string>

namespace orvane {

namespace {

// The place in this table is the command's value in ECalCommand, so a name added, removed or moved
// here needs the same change there. StandardCommandNames hands out this array itself, and IDs are
// compared exactly, case included.
constexpr const char16_t* kCalCommandNames[] = {
    u"FilePageSetupCommand",  u"FilePrintPreviewCommand", u"FilePrintCommand",      u"FormPropertiesCommand",
    u"ProjectSettingsCommand", u"FormatFontCommand",      u"FormatColorCommand",    u"ViewYearMinusCommand",
    u"ViewYearPlusCommand",   u"ViewDecadeHorCommand",    u"ViewDecadeVerCommand",  u"ViewQuarterHorCommand",
    u"ViewQuarterVerCommand", u"WorkdayCommand",          u"WeekendCommand",        u"HolidayCommand",
    u"RaspisanieCommand",     u"LegendCommand",           u"GroupViewCommand",      u"SaveImageCommand",
};

// The standard commands by their place in the table above.
enum class ECalCommand : int {
    PageSetup,
    PrintPreview,
    Print,
    FormProperties,
    ProjectSettings,
    Font,
    Color,
    YearMinus,
    YearPlus,
    DecadesHorizontal,
    DecadesVertical,
    QuartersHorizontal,
    QuartersVertical,
    Workday,
    Weekend,
    Holiday,
    Shifts,
    Legend,
    GroupView,
    SaveImage,
    Unknown,
};

ECalCommand CalCommandOf(const std::u16string& id) noexcept
{
    for (size_t i = 0; i < std::size(kCalCommandNames); ++i)
        if (id == kCalCommandNames[i])
            return ECalCommand(i);
    return ECalCommand::Unknown;
}

// The layout index a layout command shows; -1 for other commands.
int CalCommandLayout(ECalCommand command) noexcept
{
    // A switch rather than arithmetic, because the two orders differ: the commands list decades
    // before quarters, so their values 9, 10, 11, 12 answer to the layouts 2, 3, 0, 1.
    switch (command) {
    case ECalCommand::DecadesHorizontal:
        return int(ECalLayout::DecadesHorizontal);
    case ECalCommand::DecadesVertical:
        return int(ECalLayout::DecadesVertical);
    case ECalCommand::QuartersHorizontal:
        return int(ECalLayout::QuartersHorizontal);
    case ECalCommand::QuartersVertical:
        return int(ECalLayout::QuartersVertical);
    default:
        return -1;
    }
}

// The window the print engine's dialogs belong to: up the parents of child
// windows, then the owner, until there is none.
HWND CalTopLevelWindow(HWND window) noexcept
{
    // A child view inside a child frame inside a main window climbs two parents, then finds no
    // owner and returns the main window. A null window gives null, and the dialog then gets no
    // owner.
    while (window) {
        HWND next = (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : GetWindow(window, GW_OWNER);
        if (!next)
            break;
        window = next;
    }
    return window;
}

// Task memory for shift records, freed with its owner.
struct CalTaskShifts {
    SHIFT* shifts = nullptr;
    int count = 0;
    ~CalTaskShifts() { CoTaskMemFree(shifts); }
};

}  // namespace

std::span<const char16_t* const> CCalFormView::StandardCommandNames() { return kCalCommandNames; }

void CCalFormView::ExecuteCommand(const std::u16string& id) noexcept
{
    const ECalCommand command = CalCommandOf(id);
    // Layout commands are settled first. Choosing the layout already shown changes nothing, so the
    // scroll position survives; a new one starts from the top left, since the old offset belonged
    // to content of another size, and then the content is measured again.
    if (const int layout = CalCommandLayout(command); layout >= 0) {
        if (layout != m_layoutIndex) {
            SetLayout(layout);
            m_window.SetScrollOffset(0, 0);
            UpdateContentSize();
        }
        return;
    }
    switch (command) {
    case ECalCommand::PageSetup:
        PageSetup();
        break;
    case ECalCommand::PrintPreview:
        PrintPreview();
        break;
    case ECalCommand::Print:
        Print();
        break;
    case ECalCommand::FormProperties:
        ShowProperties(true);
        break;
    case ECalCommand::ProjectSettings:
        ShowProperties(false);
        break;
    case ECalCommand::Font:
        ShowFontDialog();
        break;
    case ECalCommand::Color:
        ShowColorDialog();
        break;
    case ECalCommand::YearMinus:
        if (m_year > kCalFirstYear)
            SetYear(m_year - 1);
        break;
    case ECalCommand::YearPlus:
        if (m_year < kCalLastYear)
            SetYear(m_year + 1);
        break;
    case ECalCommand::Workday:
        SetSelectedDayType(CAL_DAY_WORKING);
        break;
    case ECalCommand::Weekend:
        SetSelectedDayType(CAL_DAY_OFF);
        break;
    case ECalCommand::Holiday:
        EditHoliday();
        break;
    case ECalCommand::Shifts:
        EditShifts();
        break;
    case ECalCommand::Legend:
        m_legend = !m_legend;
        UpdateContentSize();
        if (m_window.m_hWnd)
            InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
        break;
    case ECalCommand::GroupView:
        m_groupView = !m_groupView;
        break;
    case ECalCommand::SaveImage:
        SaveImage();
        break;
    default:
        break;
    }
}

// Only the four day commands can be disabled: they need a writable view and a day under the
// context point, and shifts also need a working or non-standard day. The type starts at -1, which
// is neither, so a day that gives no type has its shifts disabled.
bool CCalFormView::UpdateCommand(const std::u16string& id) noexcept
{
    const ECalCommand command = CalCommandOf(id);
    switch (command) {
    case ECalCommand::Workday:
    case ECalCommand::Weekend:
    case ECalCommand::Holiday:
    case ECalCommand::Shifts: {
        int month = 0, day = 0;
        if (m_readOnly || !DayUnderContextPoint(month, day))
            return false;
        if (command != ECalCommand::Shifts)
            return true;
        int type = -1;
        GetDay(GUID{}, day, month, m_year, &type, nullptr, nullptr);
        return type == CAL_DAY_WORKING || type == CAL_DAY_NONSTANDARD;
    }
    default:
        return true;
    }
}

bool CCalFormView::IsCommandChecked(const std::u16string& id) noexcept
{
    const ECalCommand command = CalCommandOf(id);
    if (const int layout = CalCommandLayout(command); layout >= 0)
        return layout == m_layoutIndex;
    int wanted = -1;
    switch (command) {
    case ECalCommand::Legend:
        return m_legend;
    case ECalCommand::GroupView:
        return m_groupView;
    case ECalCommand::Workday:
        wanted = CAL_DAY_WORKING;
        break;
    case ECalCommand::Weekend:
        wanted = CAL_DAY_OFF;
        break;
    case ECalCommand::Holiday:
        wanted = CAL_DAY_HOLIDAY;
        break;
    default:
        return false;
    }
    int month = 0, day = 0, type = -1;
    return DayUnderContextPoint(month, day) && GetDay(GUID{}, day, month, m_year, &type, nullptr, nullptr) &&
           type == wanted;
}

bool CCalFormView::DayUnderContextPoint(int& month, int& day) noexcept
{
    // Both outputs are reset first, so a missing layout leaves month 0 and day -1 rather than an
    // earlier day. A hit counts only with a day above 0 and a month from 1 to 12, which callers
    // rely on when they pass the pair to the calendar.
    CCalViewStrategy* layout = Layout();
    month = 0;
    day = -1;
    return layout && layout->HitTestDay(nullptr, m_contextPoint.x, m_contextPoint.y, &month, &day) && day > 0 &&
           month >= 1 && month <= 12;
}

void CCalFormView::SetSelectedDayType(int type) noexcept
{
    int month = 0, day = 0;
    kv::ComPtr<ICalendarSettings> calendar;
    if (m_readOnly || !DayUnderContextPoint(month, day) || FAILED(GetCalendarSettings(&calendar)) || !calendar)
        return;
    // Back to the calendar's own type first: an explicit type only where it differs.
    calendar->SetDay(GUID{}, day, month, m_year, -1, 0);
    // Suppose the calendar has this day as off (2). Choosing day off reads 2 after the reset and
    // stores nothing; choosing working day compares 2 with 0 and stores 0. If the read fills
    // nothing in, current stays -1 and the type is stored.
    int current = -1;
    calendar->GetDay(GUID{}, day, month, m_year, &current, nullptr, nullptr);
    if (current != type)
        calendar->SetDay(GUID{}, day, month, m_year, type, 0);
}

void CCalFormView::EditHoliday() noexcept
{
    int month = 0, day = 0;
    kv::ComPtr<ICalendarSettings> calendar;
    if (!DayUnderContextPoint(month, day) || FAILED(GetCalendarSettings(&calendar)) || !calendar)
        return;
    kv::Bstr description;
    int count = 0;
    if (SUCCEEDED(calendar->GetHolidayCount(&count))) {
        // The first entry for this day and month whose text can be read gives the description; an
        // unreadable text lets the search go on. With no match the dialog starts without one.
        for (int i = 0; i < count; ++i) {
            int holidayDay = 0, holidayMonth = 0, textID = 0;
            if (FAILED(calendar->GetHoliday(i, &holidayDay, &holidayMonth, &textID)) || holidayDay != day ||
                holidayMonth != month)
                continue;
            kv::Bstr text;
            if (SUCCEEDED(calendar->GetHolidayText(textID, &text))) {
                description = std::move(text);
                break;
            }
        }
    }
    CHolidaysDescrDlg dialog(std::move(description));
    if (dialog.Run(GetActiveWindow()) != IDOK)
        return;
    int type = -1;
    // For a day that is already a holiday the old entry is removed before the new one is added, so
    // that the date is not listed twice.
    calendar->GetDay(GUID{}, day, month, m_year, &type, nullptr, nullptr);
    if (type == CAL_DAY_HOLIDAY)
        calendar->RemoveHoliday(day, month);
    int textID = 0;
    kv::Bstr text(dialog.Description().View());
    calendar->AddHolidayText(text.Get(), &textID);
    calendar->AddHoliday(day, month, textID);
    // The day's own type in the shown year is cleared last, so that it can't hide the holiday just
    // added.
    calendar->SetDay(GUID{}, day, month, m_year, -1, 0);
}

void CCalFormView::EditShifts() noexcept
{
    int month = 0, day = 0;
    kv::ComPtr<ICalendarSettings> calendar;
    if (!DayUnderContextPoint(month, day) || FAILED(GetCalendarSettings(&calendar)) || !calendar)
        return;
    // Building the caption can throw, and the method is noexcept, so an exception ends the edit
    // quietly instead of the process; the CalTaskShifts blocks are freed on the way out.
    try {
        int type = -1, shiftSet = -1, mark = 0;
        calendar->GetDay(GUID{}, day, month, m_year, &type, &shiftSet, &mark);
        // A non-standard day opens with its own shifts; any other day starts from the set
        // GetJobShiftSet gives, and if that call fails there is nothing to edit.
        if (type != CAL_DAY_NONSTANDARD && FAILED(calendar->GetJobShiftSet(GUID{}, &shiftSet)))
            return;
        CalTaskShifts old;
        // The count is kept in step with the pointer: a failed call, a negative count and a null
        // array all become 0 records, so the dialog is not told of records that aren't there.
        if (FAILED(calendar->GetShifts(shiftSet, &old.shifts, &old.count)) || old.count < 0)
            old.count = 0;
        if (!old.shifts)
            old.count = 0;

        CNotStdJobDayPropWnd dialog;
        // SHIFT and SCalShift must have the same layout, since records pass between the calendar
        // and the dialog by cast alone, here and in CollectShifts below.
        dialog.SetShifts(reinterpret_cast<const SCalShift*>(old.shifts), old.count);
        dialog.SetCaption(kv::FromUtf8(std::to_string(day)) + u" " + GenitiveMonthName(month, false));
        if (dialog.Run(GetActiveWindow()) != IDOK)
            return;

        CalTaskShifts edited;
        edited.count = dialog.Count();
        // Room for at least one record, so that an empty list still gets a real block and null
        // means only that memory ran out. The count CollectShifts returns is the one passed on.
        edited.shifts = static_cast<SHIFT*>(CoTaskMemAlloc(sizeof(SHIFT) * size_t(edited.count > 0 ? edited.count : 1)));
        if (!edited.shifts)
            return;
        edited.count = dialog.CollectShifts(reinterpret_cast<SCalShift*>(edited.shifts), edited.count);
        int newSet = -1;
        if (FAILED(calendar->AddShiftSet(edited.shifts, edited.count, &newSet)) || newSet == -1)
            return;
        // The day is first put back to the calendar's default to learn that type, then given the
        // new set. If the type comes out the same as the default, the day's own setting is removed
        // again, so it remains only where it changes the type: with default 0, a set that still
        // reads as 0 is dropped.
        calendar->SetDay(GUID{}, day, month, m_year, -1, 0);
        int defaultType = -1;
        calendar->GetDay(GUID{}, day, month, m_year, &defaultType, nullptr, nullptr);
        calendar->SetDayShiftSet(GUID{}, day, month, m_year, newSet);
        int now = -1;
        calendar->GetDay(GUID{}, day, month, m_year, &now, nullptr, nullptr);
        if (now == defaultType)
            calendar->SetDay(GUID{}, day, month, m_year, -1, 0);
    } catch (...) {
    }
}

void CCalFormView::ShowFontDialog() noexcept
{
    CFontDlg dialog(m_font);
    if (dialog.Run(m_window.m_hWnd) != IDOK)
        return;
    m_font = dialog.Font();
    m_modified = 1;
    UpdateContentSize();
    if (m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
}

void CCalFormView::ShowColorDialog() noexcept
{
    CColorDlg dialog;
    // These are the dialog's own fields, so m_colors stays as it was until OK. Colours don't
    // affect the content size, so a repaint is enough, without the measuring a new font needs.
    CColorPreview& colours = dialog.Colors();
    colours.background = m_colors[size_t(ECalColor::Background)];
    colours.lines = m_colors[size_t(ECalColor::Grid)];
    colours.text = m_colors[size_t(ECalColor::Text)];
    colours.holiday = m_colors[size_t(ECalColor::Holiday)];
    colours.dayOff = m_colors[size_t(ECalColor::DayOff)];
    colours.nonStandard = m_colors[size_t(ECalColor::NonStandardDay)];
    if (dialog.Run(m_window.m_hWnd) != IDOK)
        return;
    // The working-day colour is not the dialog's.
    m_colors[size_t(ECalColor::Background)] = colours.background;
    m_colors[size_t(ECalColor::Grid)] = colours.lines;
    m_colors[size_t(ECalColor::Text)] = colours.text;
    m_colors[size_t(ECalColor::Holiday)] = colours.holiday;
    m_colors[size_t(ECalColor::DayOff)] = colours.dayOff;
    m_colors[size_t(ECalColor::NonStandardDay)] = colours.nonStandard;
    m_modified = 1;
    if (m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
}

void CCalFormView::PageSetup() noexcept
{
    if (m_printEngine)
        m_printEngine->PageSetup(CalTopLevelWindow(m_window.m_hWnd));
}

void CCalFormView::Print() noexcept
{
    if (m_printEngine)
        m_printEngine->Print(CalTopLevelWindow(m_window.m_hWnd), FALSE);
}

void CCalFormView::PrintPreview() noexcept
{
    if (!m_printEngine)
        return;
    // The wait cursor covers the time PrintPreview takes to return. Its result isn't looked at, so
    // the previous cursor comes back after a failure too.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    m_printEngine->PrintPreview(CalTopLevelWindow(m_window.m_hWnd), 0);
    SetCursor(previous);
}

}  // namespace orvane
