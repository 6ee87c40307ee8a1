// The calendar view's commands as the GUI framework runs them (through the
// view's command factory), with the context point on a day of a Mon-Fri
// calendar of 2031 with a holiday on 8 March: their enabled and checked
// states, the day editing read back from the host's calendar, the holiday
// and shift dialogs answered by the scripted user, years and layouts, the
// colour and font dialogs, the job list of a day and the picture export.
#include "CalFormView.h"
#include "Resources.h"
#include "kit/ViewUtilities.h"
#include "dialogs/ColorDlg.h"
#include "dialogs/HolidaysDescrDlg.h"
#include "dialogs/JobDayPropWnd.h"
#include "dialogs/NotStdJobDayPropWnd.h"
#include "idl/Calendar.h"
#include "support/FixturePlan.h"

#include "common/testing/FormStub.h"

#include "common/testing/CommandOutput.h"
#include "common/testing/OwnRegistry.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>
#include <string>
#include <unistd.h>

namespace {

// The expectations lean on this year's weekdays (1 and 8 March are Saturdays, 3 March a Monday),
// and the job list headings spell out 2031 as text, so another year means revising both.
constexpr int kYear = 2031;

// The host's property frame as the tests see it: what Show was given.
class CRecordingFrame : public kv::ComImpl<CRecordingFrame, IPropertyFrame> {
public:
    // Holds copies of what one call received, so a test can look at them after the caller's arrays
    // and strings have gone.
    struct SShown {
        std::vector<SPropertyPageNode> nodes;
        std::vector<std::string> captions;
        GUID initialPage{};
        BOOL readOnly = FALSE;
        std::string caption;
    };
    // Static because the frame objects are made through a registered class object and the test
    // holds no pointer to them. The log outlives a test, so a test that counts entries clears it
    // first.
    static std::vector<SShown>& Log()
    {
        static std::vector<SShown> log;
        return log;
    }
    HRESULT Show(SPropertyFrameParams* params, GUID initialPage, BOOL readOnly) noexcept override
    {
        SShown shown;
        // This copies the node structures but not the strings they point to. The captions are
        // therefore converted to UTF-8 here, and tests read them from captions instead of through
        // the nodes. A null caption becomes "(none)", which keeps it apart from an empty one.
        shown.nodes.assign(params->nodes, params->nodes + params->count);
        for (const auto& node : shown.nodes)
            shown.captions.push_back(node.caption ? kv::ToUtf8(node.caption) : "(none)");
        shown.initialPage = initialPage;
        shown.readOnly = readOnly;
        shown.caption = kv::ToUtf8(params->caption);
        Log().push_back(std::move(shown));
        return S_OK;
    }

protected:
    ~CRecordingFrame() override = default;
};

// The pages a data form announces.
class CFormPages : public kv::ComImpl<CFormPages, ISpecifyPropertyPages> {
public:
    HRESULT GetPages(CAUUID* pages) noexcept override
    {
        pages->cElems = ULONG(list.size());
        // The array comes from the COM task allocator because the caller frees it by the CAUUID
        // convention. The extra element keeps the requested size above zero when the list is
        // empty; cElems still reports the true count.
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * (list.size() + 1)));
        for (size_t i = 0; i < list.size(); ++i)
            pages->pElems[i] = list[i];
        return S_OK;
    }
    // Read afresh on each GetPages call, so a test can change the pages between two commands on
    // the same form.
    std::vector<GUID> list;

protected:
    ~CFormPages() override = default;
};

// A data form with a fixed name whose property lookups fail, leaving the property pages as the
// part a test varies.
class CPagesForm : public common::testing::FormStub<CPagesForm> {
public:
    HRESULT GetName(BSTR* name) noexcept override { return (*name = SysAllocString(u"План работ")), S_OK; }
    HRESULT GetPropertyByName(LPCOLESTR, IProperty**) noexcept override { return E_FAIL; }
    HRESULT GetPropertyByID(GUID, IProperty**) noexcept override { return E_FAIL; }
    // Hands out the pages interface of a separate object, and only once a test has set one. Until
    // then the form answers as one that has no property pages at all, which differs from
    // announcing an empty list.
    HRESULT QueryInterfaceExtra(REFIID iid, void** out) noexcept
    {
        if (iid == ISpecifyPropertyPages::iid && pages)
            return pages->QueryInterface(iid, out);
        return E_NOINTERFACE;
    }
    // Null at first; the properties test checks that state before it creates the object.
    kv::ComPtr<CFormPages> pages;

protected:
    ~CPagesForm() override = default;
};

// Every test gets its own window, view and calendar, since the framework builds a new fixture
// object per test. Commands go through the view's factory while results are read from the calendar
// directly, so a test does not rely on the view to report its own edits.
struct CalCommandFixture : ::testing::Test {
    // A failed ASSERT leaves this method early and skips the test body, but TearDown still runs,
    // so it must cope with members that were never set.
    void SetUp() override
    {
        kv::win::SetMessageBoxEcho(false);
        parent = CreateWindowExW(0, u"STATIC", u"", WS_VISIBLE, 0, 0, 1600, 1200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(parent);
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        ASSERT_EQ(view->CreateWnd(parent), S_OK);
        // The same 1600 by 1200 area that DayPoint scans; a smaller window or a smaller scan could
        // leave days of the year unreachable.
        MoveWindow(view->GetWindow(), 0, 0, 1600, 1200, TRUE);
        ASSERT_EQ(kv::CreateByProgId(u"QMDataTypes.CalendarData", ICalendarSettings::iid, calendar.PutVoid()), S_OK);
        // Index 0 is Monday, so the two days off at indexes 5 and 6 are Saturday and Sunday.
        const int week[7] = {CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING,
                             CAL_DAY_WORKING, CAL_DAY_OFF,     CAL_DAY_OFF};
        // The empty GUID addresses the project's own calendar; a job with a calendar of its own is
        // addressed by the job's ID instead.
        ASSERT_EQ(calendar->SetWeek(GUID{}, week), S_OK);
        int textID = 0;
        kv::Bstr text(u"Международный женский день");
        // The text goes in first because the holiday refers to it by the ID returned here.
        ASSERT_EQ(calendar->AddHolidayText(text.Get(), &textID), S_OK);
        // Day, then month, and no year: the holiday recurs.
        ASSERT_EQ(calendar->AddHoliday(8, 3, textID), S_OK);
        view->UseCalendar(calendar.Get());
        view->SetYear(kYear);
        Paint();
        kv::ComPtr<IGuiObjectFactory> made;
        ASSERT_EQ(view->GetGuiObjectFactory(&made), S_OK);
        factory = made;
    }
    void TearDown() override
    {
        // The factory obtained from the view is let go before the view's own reference, and the
        // parent window goes after both.
        factory = nullptr;
        if (view)
            view->Release();
        if (parent)
            DestroyWindow(parent);
        kv::win::ResetUser();
    }
    // The layouts learn where the months stand when they are drawn.
    void Paint()
    {
        // UpdateWindow paints only when something is invalid, so without this call a repeated
        // Paint could leave the layout's positions as they were.
        InvalidateRect(view->GetWindow(), nullptr, TRUE);
        UpdateWindow(view->GetWindow());
        kv::win::PumpMessages();
    }
    // A client point inside the day's cell of the shown year.
    POINT DayPoint(int month, int day)
    {
        // Each day is searched for once. The stored points hold only while layout, year, window
        // size and scroll position stay the same, and nothing clears them, so a test that changes
        // one of these after asking for a point must not rely on the old entry.
        const auto key = std::make_pair(month, day);
        if (auto found = points.find(key); found != points.end())
            return found->second;
        orvane::CCalViewStrategy* layout = view->Layout();
        // Probes the layout's own hit test on a 6 pixel grid instead of computing cell positions.
        // The first hit lies 0 to 5 pixels past the cell's edge and the answer adds 4 more: for a
        // cell starting at x = 100 the probes are 98 and 104, giving 108. A cell must thus be at
        // least 10 pixels in each direction.
        for (int y = 2; layout && y < 1200; y += 6)
            for (int x = 2; x < 1600; x += 6) {
                // Reset for every probe to values that match no day, so a result from the previous
                // point cannot be taken for a hit.
                int m = 0, d = -1;
                if (layout->HitTestDay(nullptr, x, y, &m, &d) && m == month && d == day)
                    return points[key] = POINT{x + 4, y + 4};
            }
        // Records the failure without stopping the test; the caller goes on with a point outside
        // the client area.
        ADD_FAILURE() << "no cell for " << day << "." << month;
        return POINT{-1, -1};
    }
    // Answers null when the factory makes nothing or the object is no ICommand. Callers that use
    // the result directly depend on the ID being known.
    kv::ComPtr<ICommand> Command(const char16_t* id)
    {
        kv::ComPtr<IUnknown> made;
        kv::ComPtr<ICommand> command;
        kv::Bstr name(id);
        EXPECT_EQ(factory->CreateCommand(name.Get(), &made), S_OK) << kv::ToUtf8(id);
        if (made)
            made->QueryInterface(ICommand::iid, command.PutVoid());
        return command;
    }
    // Executes without asking IsEnabled, so a test that runs a disabled command checks that the
    // command itself refuses to act.
    void Run(const char16_t* id)
    {
        if (auto command = Command(id))
            command->Execute();
    }
    // Takes the day before the month, the reverse of DayPoint: 4 March is DayType(4, 3) but
    // DayPoint(3, 4). It answers -1 when the calendar fills nothing in.
    int DayType(int day, int month, int year = kYear)
    {
        int type = -1;
        calendar->GetDay(GUID{}, day, month, year, &type, nullptr, nullptr);
        return type;
    }
    // Counts the days stored explicitly in the project's calendar; days that follow the week or
    // the holiday list add nothing.
    int SpecialDays()
    {
        int count = -1;
        calendar->GetSpecialDayCount(GUID{}, &count);
        return count;
    }

    HWND parent = nullptr;
    // A raw pointer that owns one reference, given by CreateObject and released in TearDown.
    orvane::CCalFormView* view = nullptr;
    kv::ComPtr<ICalendarSettings> calendar;
    kv::ComPtr<IGuiObjectFactory> factory;
    // Keyed by month, then day, in the order of DayPoint's arguments.
    std::map<std::pair<int, int>, POINT> points;
};

TEST_F(CalCommandFixture, EnabledAndCheckedByDayTypeAndReadOnlyMode)
{
    // 3 March 2031 is a Monday, 1 March a Saturday, 8 March the holiday; 0 is no day.
    const struct {
        const char16_t* id;
        bool readOnly;
        int day;  // of March
        // The two are independent: in read-only mode the workday command is disabled on the 3rd
        // and still checked, as it shows the day's type.
        bool enabled, checked;
    } cases[] = {
        {u"WorkdayCommand", false, 3, true, true},      {u"WorkdayCommand", false, 1, true, false},
        {u"WeekendCommand", false, 1, true, true},      {u"WeekendCommand", false, 3, true, false},
        {u"HolidayCommand", false, 8, true, true},      {u"HolidayCommand", false, 3, true, false},
        {u"WorkdayCommand", true, 3, false, true},      {u"WeekendCommand", false, 0, false, false},
        {u"RaspisanieCommand", false, 3, true, false},  {u"RaspisanieCommand", false, 1, false, false},
        {u"RaspisanieCommand", false, 8, false, false}, {u"RaspisanieCommand", true, 3, false, false},
        {u"ViewDecadeHorCommand", false, 0, true, true}, {u"ViewQuarterHorCommand", false, 0, true, false},
        {u"LegendCommand", true, 0, true, true},        {u"GroupViewCommand", false, 0, true, true},
        {u"FilePrintCommand", true, 0, true, false},    {u"SaveImageCommand", false, 0, true, false},
    };
    for (const auto& c : cases) {
        view->SetReadOnly(c.readOnly);
        // The corner point (1, 1) stands for "no day"; the rows with day 0 rely on no cell
        // reaching it.
        view->SetContextPoint(c.day ? DayPoint(3, c.day) : POINT{1, 1});
        kv::ComPtr<ICommand> command = Command(c.id);
        ASSERT_TRUE(command);
        // S_OK and S_FALSE are both success codes, so a SUCCEEDED test could not tell yes from no;
        // the exact values are compared.
        EXPECT_EQ(command->IsEnabled(), c.enabled ? S_OK : S_FALSE) << kv::ToUtf8(c.id) << " " << c.day;
        EXPECT_EQ(command->IsChecked(), c.checked ? S_OK : S_FALSE) << kv::ToUtf8(c.id) << " " << c.day;
    }
    // An ID of no command of the view: enabled, not checked, doing nothing.
    EXPECT_TRUE(view->UpdateCommand(u"NoSuchCommand"));
    EXPECT_FALSE(view->IsCommandChecked(u"NoSuchCommand"));
    view->ExecuteCommand(u"NoSuchCommand");
    // The print commands do nothing without a print engine.
    view->UsePrintEngine(nullptr);
    // There is nothing to compare here: the check is that the three commands return without an
    // engine.
    Run(u"FilePrintCommand");
    Run(u"FilePageSetupCommand");
    Run(u"FilePrintPreviewCommand");
}

TEST_F(CalCommandFixture, DayTypesAreStoredOnlyWhereTheyDifferFromTheDefault)
{
    view->SetContextPoint(DayPoint(3, 3));
    // Monday is a working day by the week already, so choosing that type must leave no record
    // behind.
    Run(u"WorkdayCommand");
    EXPECT_EQ(SpecialDays(), 0);
    EXPECT_EQ(DayType(3, 3), CAL_DAY_WORKING);

    Run(u"WeekendCommand");
    EXPECT_EQ(SpecialDays(), 1);
    EXPECT_EQ(DayType(3, 3), CAL_DAY_OFF);
    // Returning to the week's type removes the record, taking the count from 1 back to 0, instead
    // of storing a second explicit type.
    Run(u"WorkdayCommand");
    EXPECT_EQ(SpecialDays(), 0);

    // A day off on the holiday: the explicit type, and the holiday stays listed.
    view->SetContextPoint(DayPoint(3, 8));
    Run(u"WeekendCommand");
    EXPECT_EQ(DayType(8, 3), CAL_DAY_OFF);
    // The holiday list is separate from the types of single days, so overriding the day in one
    // year must not shorten it.
    int holidays = 0;
    calendar->GetHolidayCount(&holidays);
    EXPECT_EQ(holidays, 1);

    // Read-only: nothing changes.
    view->SetReadOnly(1);
    // Another Tuesday that no earlier step touched, so a working type afterwards can only mean the
    // command changed nothing.
    view->SetContextPoint(DayPoint(3, 4));
    Run(u"WeekendCommand");
    EXPECT_EQ(DayType(4, 3), CAL_DAY_WORKING);
}

TEST_F(CalCommandFixture, HolidayDialogKeepsOneDescriptionPerDayForEveryYear)
{
    view->SetContextPoint(DayPoint(3, 8));
    std::u16string shown;
    // The handler is set before the command because the dialog runs inside Run. Locals captured by
    // reference are therefore filled by the time Run returns.
    kv::win::OnDialog(u"Праздник", [&](HWND d) {
        shown = kv::win::GetField(d, orvane::CHolidaysDescrDlg::IDC_DESCRIPTION);
        kv::win::SetField(d, orvane::CHolidaysDescrDlg::IDC_DESCRIPTION, u"8 Марта");
        kv::win::PressButton(d, IDOK);
    });
    Run(u"HolidayCommand");
    EXPECT_EQ(kv::ToUtf8(shown), "Международный женский день");
    int count = 0, day = 0, month = 0, textID = 0;
    calendar->GetHolidayCount(&count);
    ASSERT_EQ(count, 1);
    // The text ID is read back from the holiday, not remembered from SetUp, so the check holds
    // whether the edit rewrites the text or adds another.
    calendar->GetHoliday(0, &day, &month, &textID);
    kv::Bstr text;
    calendar->GetHolidayText(textID, &text);
    EXPECT_EQ(text.Utf8(), "8 Марта");
    // Describing a holiday must not turn the day into an explicit entry for this year.
    EXPECT_EQ(SpecialDays(), 0);

    // A new holiday on a Monday, cancelled first.
    view->SetContextPoint(DayPoint(3, 3));
    kv::win::OnDialog(u"Праздник", [](HWND d) { kv::win::PressButton(d, IDCANCEL); });
    Run(u"HolidayCommand");
    EXPECT_EQ(DayType(3, 3), CAL_DAY_WORKING);
    kv::win::OnDialog(u"Праздник", [](HWND d) { kv::win::PressButton(d, IDOK); });
    Run(u"HolidayCommand");
    EXPECT_EQ(DayType(3, 3), CAL_DAY_HOLIDAY);
    // 3 March 2040 is a Saturday, so this also shows that the holiday takes precedence over the
    // week's day off.
    EXPECT_EQ(DayType(3, 3, 2040), CAL_DAY_HOLIDAY);
}

TEST_F(CalCommandFixture, YearAndLayoutCommands)
{
    // Starts one step from each end: 2049 reaches 2050 and stays there, and 2001 reaches 2000 and
    // stays there.
    view->SetYear(2049);
    Run(u"ViewYearPlusCommand");
    EXPECT_EQ(view->GetYear(), 2050);
    Run(u"ViewYearPlusCommand");
    EXPECT_EQ(view->GetYear(), 2050);
    view->SetYear(2001);
    Run(u"ViewYearMinusCommand");
    Run(u"ViewYearMinusCommand");
    EXPECT_EQ(view->GetYear(), 2000);

    // A small window makes the content larger than the view, so the page down can move it.
    // Changing the layout must then bring the position back to 0, as checked below.
    MoveWindow(view->GetWindow(), 0, 0, 300, 200, TRUE);
    SendMessageW(view->GetWindow(), WM_VSCROLL, SB_PAGEDOWN, 0);
    Run(u"ViewQuarterVerCommand");
    EXPECT_EQ(view->LayoutIndexValue(), 1);
    // The expected size comes from the view's own calculation with the legend counted in, so this
    // checks that the scroll size follows the new layout, not the formula itself.
    const SIZE expected = orvane::CCalFormView::ContentSize(1, view->HeaderModeValue(), true, 16);
    EXPECT_EQ(view->ScrollSize().cx, expected.cx);
    EXPECT_EQ(view->ScrollSize().cy, expected.cy);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(view->GetWindow(), SB_VERT, &info);
    EXPECT_EQ(info.nPos, 0);

    Run(u"LegendCommand");
    // Hiding the legend takes its width off the content: 14 * 16 + 10 = 234.
    EXPECT_EQ(view->ScrollSize().cx, expected.cx - (14 * 16 + 10));
    EXPECT_EQ(Command(u"LegendCommand")->IsChecked(), S_FALSE);
    Run(u"GroupViewCommand");
    EXPECT_FALSE(view->GroupViewShown());
}

TEST_F(CalCommandFixture, ColourAndFontDialogsChangeTheViewOnlyOnOk)
{
    const COLORREF working = view->Color(orvane::ECalColor::WorkingDay);
    const COLORREF holiday = view->Color(orvane::ECalColor::Holiday);
    // Clears whatever SetUp left, so the flag reflects the dialogs alone.
    view->ClearModified();
    kv::win::OnDialog(u"Цвет", [](HWND d) {
        // Queued before the button is pressed, because the colour chooser opens and is answered
        // within PressButton.
        kv::win::QueueColorAnswer(RGB(1, 2, 3));
        kv::win::PressButton(d, orvane::CColorDlg::IDC_HOLIDAY);
        kv::win::PressButton(d, IDCANCEL);
    });
    Run(u"FormatColorCommand");
    EXPECT_EQ(view->Color(orvane::ECalColor::Holiday), holiday);
    EXPECT_FALSE(view->Modified());

    kv::win::OnDialog(u"Цвет", [](HWND d) {
        kv::win::QueueColorAnswer(RGB(1, 2, 3));
        kv::win::PressButton(d, orvane::CColorDlg::IDC_HOLIDAY);
        kv::win::QueueColorAnswer(RGB(4, 5, 6));
        kv::win::PressButton(d, orvane::CColorDlg::IDC_BACKGROUND);
        kv::win::PressButton(d, IDOK);
    });
    // Sent as a window message this time, so the menu route is covered as well as the command
    // object.
    SendMessageW(view->GetWindow(), WM_COMMAND, orvane::CVC_COLORS, 0);
    EXPECT_EQ(view->Color(orvane::ECalColor::Holiday), RGB(1, 2, 3));
    EXPECT_EQ(view->Color(orvane::ECalColor::Background), RGB(4, 5, 6));
    EXPECT_EQ(view->Color(orvane::ECalColor::WorkingDay), working);
    EXPECT_TRUE(view->Modified());

    const SIZE before = view->ScrollSize();
    kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Arial"), 16));
    Run(u"FormatFontCommand");
    LOGFONTA font{};
    view->GetFont(&font);
    EXPECT_EQ(font.lfHeight, 16);
    EXPECT_GT(view->ScrollSize().cx, before.cx);
    // An empty answer plays the user cancelling the font dialog; the height must stay at the 16
    // set before.
    kv::win::QueueFontAnswer(std::nullopt);
    SendMessageW(view->GetWindow(), WM_COMMAND, orvane::CVC_FONT, 0);
    view->GetFont(&font);
    EXPECT_EQ(font.lfHeight, 16);
}

TEST_F(CalCommandFixture, ShiftScheduleOfADayBecomesANewShiftSet)
{
    int normalSet = -1, normalCount = 0;
    ASSERT_EQ(calendar->GetJobShiftSet(GUID{}, &normalSet), S_OK);
    SHIFT* normal = nullptr;
    calendar->GetShifts(normalSet, &normal, &normalCount);
    // GetShifts allocates the array for the caller, who frees it. The test needs the count alone
    // and frees it at once.
    CoTaskMemFree(normal);

    view->SetContextPoint(DayPoint(3, 4));
    std::u16string caption;
    // Two dialogs nest here: this handler runs inside the command, and the one it sets for the
    // interval dialog runs inside Add. Each must be in place before the call that opens its
    // dialog.
    kv::win::OnDialog(u"График смен для нестандартного рабочего дня", [&](HWND d) {
        auto* dialog = orvane::CNotStdJobDayPropWnd::FromHandle(d);
        // A failed ASSERT in the lambda returns from the lambda only, not from the test.
        ASSERT_NE(dialog, nullptr);
        orvane::CJobDayPropWnd& schedule = dialog->ScheduleWindow();
        caption = kv::win::GetField(schedule.m_hWnd, orvane::CJobDayPropWnd::IDC_LABEL);
        // One interval more, where Add proposes it.
        kv::win::OnDialog(u"График работы смены", [](HWND s) { kv::win::PressButton(s, IDOK); });
        // The interval dialog is accepted unedited, so the proposed interval itself has to fit
        // into the schedule.
        schedule.Add();
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        kv::win::PressButton(d, IDOK);
    });
    Run(u"RaspisanieCommand");
    EXPECT_EQ(kv::ToUtf8(caption), "Расписание рабочих смен на 4 марта:");

    int type = -1, daySet = -1;
    calendar->GetDay(GUID{}, 4, 3, kYear, &type, &daySet, nullptr);
    EXPECT_EQ(type, CAL_DAY_NONSTANDARD);
    // The day must get a set of its own; sharing the normal one would change every ordinary
    // working day along with it.
    EXPECT_NE(daySet, normalSet);
    SHIFT* shifts = nullptr;
    int count = 0;
    ASSERT_EQ(calendar->GetShifts(daySet, &shifts, &count), S_OK);
    // The window starts from the normal shifts, so one addition gives exactly one more.
    EXPECT_EQ(count, normalCount + 1);
    CoTaskMemFree(shifts);
    // The project's normal set is untouched.
    int again = 0;
    calendar->GetShifts(normalSet, &shifts, &again);
    CoTaskMemFree(shifts);
    EXPECT_EQ(again, normalCount);

    // Cancelled: nothing changes.
    view->SetContextPoint(DayPoint(3, 5));
    kv::win::OnDialog(u"График смен для нестандартного рабочего дня",
                      [](HWND d) { kv::win::PressButton(d, IDCANCEL); });
    Run(u"RaspisanieCommand");
    EXPECT_EQ(DayType(5, 3), CAL_DAY_WORKING);
}

TEST_F(CalCommandFixture, JobListOfADayFollowsGroupsAndTheJobsOwnCalendars)
{
    caltest::FixturePlan plan;
    const SYSTEMTIME m3 = caltest::Date(kYear, 3, 3), m5 = caltest::Date(kYear, 3, 5);
    const SYSTEMTIME m10 = caltest::Date(kYear, 3, 10), m12 = caltest::Date(kYear, 3, 12);
    plan.AddJob(u"1", u"Котлован", &m3, &m5);
    caltest::CFixtureLine* own = plan.AddJob(u"2", u"Опалубка", &m3, &m3);
    own->m_id = kv::MakeGuid("{0C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E}");
    const int allOff[7] = {CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF};
    // Gives job 2 its own calendar with no working day. The 3rd is a working day for the project,
    // yet this job must be missing from that day's list.
    ASSERT_EQ(calendar->AddJob(own->m_id), S_OK);
    ASSERT_EQ(calendar->SetWeek(own->m_id, allOff), S_OK);
    // The parent spans the 10th to the 12th while its one child covers the 12th alone, so the 10th
    // tells the parent's row from the child's.
    caltest::CFixtureLine* group = plan.AddJob(u"3", u"Каркас", &m10, &m12);
    group->Add(caltest::CFixtureLine::Job(caltest::FixturePlan::kJobType, u"3.1", u"Колонны", &m12, &m12).Get());
    view->UseForm(plan.form.Get());
    view->UseCalendar(calendar.Get());
    Paint();

    auto listed = [&](int day) {
        std::vector<std::string> items;
        HWND list = view->JobListWindow();
        // Hidden before each double click; otherwise a list left open by the previous day would
        // pass for an answer to this one.
        ShowWindow(list, SW_HIDE);
        const POINT at = DayPoint(3, day);
        SendMessageW(view->GetWindow(), WM_LBUTTONDBLCLK, 0, MAKELPARAM(at.x, at.y));
        if (!IsWindowVisible(list))
            return items;
        const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // LB_GETTEXT has no length argument, so the buffer must hold the longest item and its
            // terminator.
            char16_t text[256] = {};
            SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            items.push_back(kv::ToUtf8(text));
        }
        return items;
    };
    // The first item is the date heading; the jobs follow it.
    EXPECT_EQ(listed(3), (std::vector<std::string>{"3 Марта 2031", "1. Котлован"}));
    RECT placed{};
    GetWindowRect(view->JobListWindow(), &placed);
    EXPECT_EQ(placed.right - placed.left, 150);
    EXPECT_EQ(placed.bottom - placed.top, 200);
    // Only the parent covers the 10th: listed while the group view is on.
    EXPECT_EQ(listed(10), (std::vector<std::string>{"10 Марта 2031", "3. Каркас"}));
    view->ExecuteCommand(u"GroupViewCommand");
    // Without groups the parent is left out and its child does not cover the 10th, so no list
    // opens at all, not even one with a bare heading.
    EXPECT_TRUE(listed(10).empty());
    EXPECT_EQ(listed(12), (std::vector<std::string>{"12 Марта 2031", "3.1. Колонны"}));
    // No job on the 20th: no list.
    EXPECT_TRUE(listed(20).empty());
}

TEST_F(CalCommandFixture, PictureOfTheWholeYearUnderAJpegName)
{
    // The process ID keeps test runs that overlap from sharing a folder.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("orvane-picture-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    // The settings the export keeps go to a registry of this test's own.
    common::testing::OwnRegistry registry(dir + "/registry.txt");

    // A small, scrolled window shows that the picture takes the whole content from its origin and
    // not the visible part.
    MoveWindow(view->GetWindow(), 0, 0, 300, 200, TRUE);
    SendMessageW(view->GetWindow(), WM_VSCROLL, SB_PAGEDOWN, 0);
    // The name asks for png, but the export writes a JPEG and must replace the extension to match.
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(dir + "/plan.png"));
    EXPECT_EQ(view->SaveImage(), S_OK);
    ASSERT_TRUE(std::filesystem::exists(dir + "/plan.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/plan.png"));
    const SIZE size = view->ScrollSize();
    // The djpeg tool must be on the path. It decodes the file to PNM, which opens with "P6", a
    // line break, then width and height; 20 bytes are enough for two four-digit sizes, which take
    // 13.
    const std::string header = common::testing::CommandOutput("djpeg -pnm '" + dir + "/plan.jpg' | head -c 20");
    EXPECT_EQ(header.rfind("P6\n" + std::to_string(size.cx) + " " + std::to_string(size.cy) + "\n", 0), 0u)
        << header;
    ASSERT_FALSE(kv::win::MessageBoxLog().empty());
    EXPECT_EQ(kv::ToUtf8(kv::win::MessageBoxLog().back().text), "Сохранение завершено");
    // The folder is kept for the next picture.
    {
        kv::ComPtr<IAppRegistry> settings;
        ASSERT_EQ(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_ALL, IAppRegistry::iid, settings.PutVoid()),
                  S_OK);
        kv::Bstr folder;
        ASSERT_EQ(settings->ReadString(u"MainWindow\\Recent", u"ImagePath", &folder), S_OK);
        // The folder is stored with its closing slash and without the file name.
        EXPECT_EQ(folder.Utf8(), dir + "/");
    }
    // Without a settings store nothing is written and the user is told.
    {
        const std::string empty = dir + "/empty-registry.txt";
        std::ofstream(empty).flush();
        kv::RegistrySetFile(empty);
        kv::win::QueueFileDialogAnswer(kv::FromUtf8(dir + "/unsaved.jpg"));
        EXPECT_EQ(view->SaveImage(), E_FAIL);
        // Points the registry back to this test's file before the checks go on.
        kv::RegistrySetFile(dir + "/registry.txt");
        EXPECT_FALSE(std::filesystem::exists(dir + "/unsaved.jpg"));
        EXPECT_EQ(kv::ToUtf8(kv::win::MessageBoxLog().back().text), "Ошибка при сохранении");
    }

    // Without a calendar nothing is written.
    orvane::CCalFormView* bare = nullptr;
    ASSERT_EQ(kv::CreateObject(&bare), S_OK);
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(dir + "/bare.jpg"));
    // A view without a calendar still answers S_OK, so the missing file is what shows that nothing
    // was written.
    EXPECT_EQ(bare->SaveImage(), S_OK);
    EXPECT_FALSE(std::filesystem::exists(dir + "/bare.jpg"));
    bare->Release();
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST_F(CalCommandFixture, PropertiesOfTheDataFormInTheHostsFrame)
{
    constexpr GUID kPageA = kv::MakeGuid("{11111111-2222-4333-8444-555555555555}");
    constexpr GUID kPageB = kv::MakeGuid("{66666666-7777-4888-8999-AAAAAAAAAAAA}");
    // None of the announced pages has this ID; the view passes it as the initial page whatever the
    // form lists.
    constexpr GUID kProjectPrice = kv::MakeGuid("{CE9D43CD-C0BF-44C9-81CB-9C745806C433}");
    // Hides the fixture's member of the same name within this body only. Run and Command still use
    // the view's factory.
    kv::ComPtr<IUnknown> factory;
    ASSERT_EQ(kv::ClassObjectOf<CRecordingFrame>(IUnknown::iid, factory.PutVoid()), S_OK);
    DWORD cookie = 0;
    // From here until the revoke, creating the property frame by its class ID yields the recorder
    // instead of the host's frame.
    ASSERT_EQ(CoRegisterClassObject(CLSID_PropertyFrame, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    CRecordingFrame::Log().clear();
    kv::ComPtr<CPagesForm> form;
    ASSERT_EQ(kv::CreateObject(&form), S_OK);
    view->UseForm(form.Get());

    // No pages: no frame.
    SendMessageW(view->GetWindow(), WM_COMMAND, MAKEWPARAM(orvane::CVC_PROPERTIES, 1), 0);
    EXPECT_TRUE(CRecordingFrame::Log().empty());

    ASSERT_EQ(kv::CreateObject(&form->pages), S_OK);
    form->pages->list = {kPageA};
    SendMessageW(view->GetWindow(), WM_COMMAND, MAKEWPARAM(orvane::CVC_PROPERTIES, 1), 0);
    form->pages->list = {kPageA, kPageB};
    // Set between the calls, so the first entry is recorded as editable and the later ones as
    // read-only.
    view->SetReadOnly(1);
    Run(u"ProjectSettingsCommand");
    Run(u"FormPropertiesCommand");
    // Revoked before the assertions, so a failing one cannot leave the recorder registered for
    // later tests.
    CoRevokeClassObject(cookie);

    const auto& log = CRecordingFrame::Log();
    // Three commands ran with pages present, and the log keeps their order: the window message,
    // the project settings, then the form properties.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].caption, "Свойства");
    ASSERT_EQ(log[0].nodes.size(), 1u);
    EXPECT_EQ(log[0].captions[0], "План работ");
    EXPECT_EQ(log[0].nodes[0].page, kPageA);
    // A parent of -1 marks a node at the top level; a single page stands there itself under the
    // form's name.
    EXPECT_EQ(log[0].nodes[0].parent, -1);
    EXPECT_EQ(log[0].initialPage, kProjectPrice);
    EXPECT_FALSE(log[0].readOnly);
    // Several pages: a folder named after the form, a node per page under it.
    ASSERT_EQ(log[1].nodes.size(), 3u);
    EXPECT_EQ(log[1].nodes[0].group, 1);
    EXPECT_EQ(log[1].captions, (std::vector<std::string>{"План работ", "(none)", "(none)"}));
    EXPECT_EQ(log[1].nodes[2].parent, 0);
    EXPECT_EQ(log[1].nodes[2].id, 2);
    EXPECT_EQ(log[1].nodes[2].page, kPageB);
    // The project settings command names no initial page, unlike the other two routes.
    EXPECT_EQ(log[1].initialPage, GUID{});
    EXPECT_TRUE(log[1].readOnly);
    EXPECT_EQ(log[2].initialPage, kProjectPrice);
}

}  // namespace

namespace {

TEST_F(CalCommandFixture, ProfileBindsItsItemsToTheViewsCommands)
{
    const HINSTANCE module = orvane::ResourceInstance();
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(orvane::IDR_CALVIEW_PROFILE), u"XMLDATA");
    ASSERT_TRUE(resource);
    // Stored in code page 1251: one byte a Cyrillic letter.
    EXPECT_EQ(SizeofResource(module, resource), kv::ToAnsi(kv::FromUtf8(orvane::CalProfileXml())).size());
    tavrin::kit::TextKeepList keep;
    const char16_t* loaded = tavrin::kit::LoadTextResource(resource, module, keep);
    ASSERT_TRUE(loaded);
    const std::string text = kv::ToUtf8(loaded);
    // A match at position 0 also shows that nothing, such as a byte order mark, comes before the
    // root element.
    EXPECT_EQ(text.rfind("<Profile Name=\"CalcViewProfile\" Version=\"1\">", 0), 0u);
    for (const char* part : {"IntName=\"Menu\"", "IntName=\"Band.Std\"", "IntName=\"Band.Std2\"",
                             "IntName=\"ContextMenu.1\"", "Value=\"Тип дня\"", "Value=\"Следующий год\"",
                             "Value=\"CalScale\""}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    // The band's "next year" begins with a Latin C, the menu's with a Cyrillic one.
    EXPECT_NE(text.find("Tooltip\" Value=\"C\xD0\xBB\xD0\xB5\xD0\xB4"), std::string::npos);

    // Every command of the profile is made by the view's factory, but the
    // form commands, which the host's default factory makes.
    size_t at = 0;
    int commands = 0;
    while ((at = text.find("<Command ID=\"", at)) != std::string::npos) {
        // The length of the searched text, up to and including the opening quote. It puts the
        // position on the ID's first character and also moves the next search past this match.
        at += 13;
        const std::string id = text.substr(at, text.find('"', at) - at);
        if (id == "FormCloseCommand" || id == "FormCloseAllCommand" || id == "FormDeleteCommand" ||
            id == "FormAddViewCommand" || id == "FormDeleteViewCommand")
            continue;
        ++commands;
        EXPECT_TRUE(Command(kv::FromUtf8(id).c_str())) << id;
    }
    // Guards the loop: if the search text no longer matched the profile, no command would be
    // checked and the test would otherwise pass.
    EXPECT_GT(commands, 20);
}

}  // namespace
