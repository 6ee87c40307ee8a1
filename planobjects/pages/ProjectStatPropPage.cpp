// The project statistics page.
#include "ProjectStatPropPage.h"

#include "PageStrings.h"
#include "PlanContext.h"
#include "model/ProjectFigures.h"

#include "common/Numeric.h"
#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"
#include "recalc/CellAccess.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include <cstdlib>

namespace osgard::pages {

namespace {

// Computes the project's statistics once, when the dialog opens, and shows them as text. One pass
// over the job lines of all masters counts them by completion; lines without sub-jobs also feed
// the sums of cost, performed cost, remaining cost and minutes, as well as the earliest start.
// Durations and deviations are then derived from these sums, the project finish and the base plan,
// counted in working days of the project calendar. The base plan is read from the first master
// alone. The helpers above the class only read calendars; the page reaches its controls through
// SetText.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
// The captions share this ID because no code addresses them; only controls that SetText fills need
// an ID of their own.
constexpr WORD kNoId = WORD(-1);
using P = CProjectStatPropPage;

// Two columns of label and value.
constexpr short kLeftLabel = 13, kLeftValue = 105, kRightLabel = 160, kRightValue = 253;

// Items with empty text are the value fields, filled by ID in FillControls, so a new value needs
// both a row here and a SetText call there. Positions must stay inside the group box, which spans
// 7 to 303 across: the right values start at 253 and are 48 wide, so they end at 301. The left
// values end at 155, just before the right captions at 160.
const KvDialogItem kProjectStatPropPageItems[] = {
    {u"BUTTON", u"Статистика проекта", P::IDC_TITLE, kLabel | BS_GROUPBOX, 0, 7, 4, 296, 212},
    {u"STATIC", u"Еще не начатые задачи:", kNoId, kLabel, 0, kLeftLabel, 16, 90, 8},
    {u"STATIC", u"", P::IDC_NOT_STARTED, kLabel, 0, kLeftValue, 16, 50, 8},
    {u"STATIC", u"Выполняющиеся задачи:", kNoId, kLabel, 0, kLeftLabel, 28, 90, 8},
    {u"STATIC", u"", P::IDC_RUNNING, kLabel, 0, kLeftValue, 28, 50, 8},
    {u"STATIC", u"Завершенные задачи:", kNoId, kLabel, 0, kLeftLabel, 40, 90, 8},
    {u"STATIC", u"", P::IDC_COMPLETE, kLabel, 0, kLeftValue, 40, 50, 8},
    {u"STATIC", u"Всего задач:", kNoId, kLabel, 0, kLeftLabel, 52, 90, 8},
    {u"STATIC", u"", P::IDC_TOTAL, kLabel, 0, kLeftValue, 52, 50, 8},
    {u"STATIC", u"Текущая дата:", kNoId, kLabel, 0, kRightLabel, 16, 90, 8},
    {u"STATIC", u"", P::IDC_TODAY, kLabel, 0, kRightValue, 16, 48, 8},
    {u"STATIC", u"Текущее начало:", kNoId, kLabel, 0, kLeftLabel, 70, 90, 8},
    {u"STATIC", u"", P::IDC_START, kLabel, 0, kLeftValue, 70, 50, 8},
    {u"STATIC", u"Фактическое начало:", kNoId, kLabel, 0, kLeftLabel, 82, 90, 8},
    {u"STATIC", u"", P::IDC_ACTUAL_START, kLabel, 0, kLeftValue, 82, 50, 8},
    {u"STATIC", u"Базовое начало:", kNoId, kLabel, 0, kLeftLabel, 94, 90, 8},
    {u"STATIC", u"", P::IDC_BASE_START, kLabel, 0, kLeftValue, 94, 50, 8},
    {u"STATIC", u"Отклонение начала:", kNoId, kLabel, 0, kLeftLabel, 106, 90, 8},
    {u"STATIC", u"", P::IDC_START_DEVIATION, kLabel, 0, kLeftValue, 106, 50, 8},
    {u"STATIC", u"Текущее окончание:", kNoId, kLabel, 0, kRightLabel, 70, 90, 8},
    {u"STATIC", u"", P::IDC_FINISH, kLabel, 0, kRightValue, 70, 48, 8},
    {u"STATIC", u"Фактическое окончание:", kNoId, kLabel, 0, kRightLabel, 82, 90, 8},
    {u"STATIC", u"", P::IDC_ACTUAL_FINISH, kLabel, 0, kRightValue, 82, 48, 8},
    {u"STATIC", u"Базовое окончание:", kNoId, kLabel, 0, kRightLabel, 94, 90, 8},
    {u"STATIC", u"", P::IDC_BASE_FINISH, kLabel, 0, kRightValue, 94, 48, 8},
    {u"STATIC", u"Отклонение окончания:", kNoId, kLabel, 0, kRightLabel, 106, 90, 8},
    {u"STATIC", u"", P::IDC_FINISH_DEVIATION, kLabel, 0, kRightValue, 106, 48, 8},
    {u"STATIC", u"Длительность", kNoId, kLabel, 0, kLeftLabel, 124, 90, 8},
    {u"STATIC", u"Текущий план:", kNoId, kLabel, 0, kLeftLabel, 136, 90, 8},
    {u"STATIC", u"", P::IDC_DAYS, kLabel, 0, kLeftValue, 136, 50, 8},
    {u"STATIC", u"Базовый план:", kNoId, kLabel, 0, kLeftLabel, 148, 90, 8},
    {u"STATIC", u"", P::IDC_BASE_DAYS, kLabel, 0, kLeftValue, 148, 50, 8},
    {u"STATIC", u"Отклонение:", kNoId, kLabel, 0, kLeftLabel, 160, 90, 8},
    {u"STATIC", u"", P::IDC_DAYS_DEVIATION, kLabel, 0, kLeftValue, 160, 50, 8},
    {u"STATIC", u"Оставшаяся:", kNoId, kLabel, 0, kLeftLabel, 172, 90, 8},
    {u"STATIC", u"", P::IDC_DAYS_LEFT, kLabel, 0, kLeftValue, 172, 50, 8},
    {u"STATIC", u"Фактическая:", kNoId, kLabel, 0, kLeftLabel, 184, 90, 8},
    {u"STATIC", u"", P::IDC_DAYS_ACTUAL, kLabel, 0, kLeftValue, 184, 50, 8},
    {u"STATIC", u"Стоимость", kNoId, kLabel, 0, kRightLabel, 124, 90, 8},
    {u"STATIC", u"Текущий план:", kNoId, kLabel, 0, kRightLabel, 136, 90, 8},
    {u"STATIC", u"", P::IDC_COST, kLabel, 0, kRightValue, 136, 48, 8},
    {u"STATIC", u"Базовый план:", kNoId, kLabel, 0, kRightLabel, 148, 90, 8},
    {u"STATIC", u"", P::IDC_BASE_COST, kLabel, 0, kRightValue, 148, 48, 8},
    {u"STATIC", u"Отклонение:", kNoId, kLabel, 0, kRightLabel, 160, 90, 8},
    {u"STATIC", u"", P::IDC_COST_DEVIATION, kLabel, 0, kRightValue, 160, 48, 8},
    {u"STATIC", u"Оставшаяся:", kNoId, kLabel, 0, kRightLabel, 172, 90, 8},
    {u"STATIC", u"", P::IDC_COST_LEFT, kLabel, 0, kRightValue, 172, 48, 8},
    {u"STATIC", u"Фактическая:", kNoId, kLabel, 0, kRightLabel, 184, 90, 8},
    {u"STATIC", u"", P::IDC_COST_ACTUAL, kLabel, 0, kRightValue, 184, 48, 8},
    {u"STATIC", u"% завершения:", kNoId, kLabel, 0, kLeftLabel, 200, 90, 8},
    {u"STATIC", u"", P::IDC_PERCENT, kLabel, 0, kLeftValue, 200, 50, 8},
};

// Holds a pointer to the item array, so both need static lifetime. The item count comes from the
// array itself and follows when rows are added or removed.
const KvDialogTemplate kDialog{WS_CHILD | DS_SETFONT, 0, 0, 0, 310, 222, nullptr, nullptr, 8, u"MS Shell Dlg",
                               kProjectStatPropPageItems, int(std::size(kProjectStatPropPageItems))};

// Shown in place of a date, duration or cost that the project does not have.
constexpr const char16_t kNotAvailable[] = u"НД";

// GUID_NULL stands in the place where JobWorkingMinutes passes a job ID, so no single job's days
// are asked for. The result of GetDay is not examined; if the call writes nothing, the day type
// stays 0.
int ProjectDayType(ICalendarSettings* calendar, int day, int month, int year) noexcept
{
    int dayType = 0, shiftSet = 0, mark = 0;
    calendar->GetDay(GUID_NULL, day, month, year, &dayType, &shiftSet, &mark);
    return dayType;
}

// Working days of the project calendar over the calendar days from `from` to `to`.
int WorkingDaysBetween(ICalendarSettings* calendar, const common::SPlanDate& from, const common::SPlanDate& to)
{
    // The lambda gives the day counter its day types; the calendar pointer is borrowed and used
    // only during this call.
    return CountWorkingDays(from, CalendarDaysBetween(from, to), [calendar](int day, int month, int year) {
        return ProjectDayType(calendar, day, month, year);
    });
}

// The working minutes of a job between its start and finish, in its own
// calendar; a job without dates works no minutes.
int64_t JobWorkingMinutes(ICalendarSettings* calendar, const GUID& jobId, const SYSTEMTIME& start,
                          const SYSTEMTIME& finish)
{
    // Either date missing is enough to give 0, so an undated job adds nothing to the planned
    // minutes that weight the completion percent.
    if (!common::SystemTimeIsSet(&start) || !common::SystemTimeIsSet(&finish))
        return 0;
    // The minutes are found day by day: the callback answers false for a day that cannot be read
    // or is not a working one, and otherwise supplies that day's shifts.
    return WorkingMinutesBetween(
        common::DateFromSystemTime(start), common::DateFromSystemTime(finish),
        [&](int day, int month, int year, std::vector<DayShift>& shifts) {
            int dayType = 0, shiftSet = 0, mark = 0;
            if (FAILED(calendar->GetDay(jobId, day, month, year, &dayType, &shiftSet, &mark)) ||
                !IsWorkingDayType(dayType))
                return false;
            SHIFT* records = nullptr;
            int count = 0;
            // A working day whose shifts cannot be read is still reported as working, but with an
            // empty shift list.
            if (SUCCEEDED(calendar->GetShifts(shiftSet, &records, &count)) && records) {
                for (int i = 0; i < count; ++i)
                    shifts.push_back(DayShift{records[i].startHour, records[i].startMinute, records[i].finishHour,
                                              records[i].finishMinute});
            }
            // The shift array belongs to the caller after GetShifts. CoTaskMemFree accepts null,
            // so the path without records needs no separate branch.
            CoTaskMemFree(records);
            return true;
        });
}

// The signed working-day distance between a current and a base date:
// positive when the base date is the earlier one.
int Deviation(ICalendarSettings* calendar, const common::SPlanDate& current, const common::SPlanDate& base)
{
    // The dates are put in ascending order before counting, and the sign is added afterwards. With
    // a base date of the 7th and a current date of the 10th the result is positive, meaning the
    // plan has slipped later; swapped, the same count comes back negative.
    const bool baseEarlier = common::DateLess(base, current);
    const int days = baseEarlier ? WorkingDaysBetween(calendar, base, current)
                                 : WorkingDaysBetween(calendar, current, base);
    return baseEarlier ? days : -days;
}

}  // namespace

const KvDialogTemplate& CProjectStatPropPage::DialogTemplate() noexcept { return kDialog; }

const char16_t* CProjectStatPropPage::Title() noexcept { return PageString(170); }

void CProjectStatPropPage::SetText(int id, const std::u16string& text) noexcept
{
    SetWindowTextW(GetDlgItem(id), text.c_str());
}

// Each early return leaves the remaining fields blank, as the values are written only after the
// whole pass over the jobs has succeeded. The page works for exactly one selected object that is a
// form.
void CProjectStatPropPage::FillControls()
{
    // WS_EX_CONTROLPARENT lets keyboard navigation enter the page's controls from the surrounding
    // dialog. This call itself raises WM_STYLECHANGING, which ProcessWindowMessage handles.
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    kv::ComPtr<IForm> form;
    if (m_objects.size() != 1 || !m_objects.front() ||
        FAILED(m_objects.front()->QueryInterface(IForm::iid, form.PutVoid())) || !form)
        return;
    kv::ComPtr<ICalendarSettings> calendar = FormPropertyData(form.Get(), u"Calendar").As<ICalendarSettings>();
    if (!calendar)
        return;
    const std::vector<GUID> masters = FormMasterIds(form.Get());
    if (masters.empty())
        return;
    kv::ComPtr<ILine> basePlan = MasterDataSet(FormMaster(form.Get(), masters.front()).Get(), u"БазовыйПлан");
    if (!basePlan)
        return;
    int baseLines = 0;
    // The base plan counts as present only if its data set has at least one line; an empty set is
    // treated like no base plan.
    const bool hasBasePlan = SUCCEEDED(basePlan->GetSubLineCount(GUID_NULL, &baseLines, TRUE)) && baseLines > 0;
    kv::ComPtr<_IData> basePlanType = FormPropertyData(form.Get(), u"SetBasePlanType");
    if (!basePlanType)
        return;
    int basePlanKind = 0;
    basePlanType->get_Int(&basePlanKind);
    // These stay zeroed without base lines, and the zero year of baseStart is what later selects
    // the "not available" texts.
    SYSTEMTIME baseStart{}, baseFinish{};
    double baseCost = 0;
    if (hasBasePlan) {
        GetCellDate(basePlan.Get(), u"BasePlan_StartDate", &baseStart);
        GetCellDate(basePlan.Get(), u"BasePlan_FinishDate", &baseFinish);
        GetCellDouble(basePlan.Get(), u"BasePlan_Cost", &baseCost);
    }

    kv::Bstr name;
    form->GetName(&name);
    SetText(IDC_TITLE, StatisticsTitle(name.View()));

    SYSTEMTIME today{};
    GetLocalTime(&today);
    SYSTEMTIME projectStart{}, projectFinish{};
    GetProjectDates(form.Get(), &projectStart, &projectFinish);
    // The search for the earliest start begins at the project finish, so that any earlier job
    // start replaces it. If no job has an earlier start, the current start remains equal to the
    // finish.
    common::SPlanDate currentStart = common::DateFromSystemTime(projectFinish);
    const common::SPlanDate currentFinish = common::DateFromSystemTime(projectFinish);
    // The same moment as currentStart, kept as SYSTEMTIME for DateText. The two must change
    // together, or the shown start would disagree with the durations.
    SYSTEMTIME currentStartTime = projectFinish;

    int notStarted = 0, running = 0, complete = 0, total = 0;
    bool someStarted = false;
    double cost = 0, actualCost = 0, residualCost = 0;
    int64_t performedMinutes = 0, plannedMinutes = 0;
    for (const GUID& id : masters) {
        kv::ComPtr<ILine> root = MasterDataSet(FormMaster(form.Get(), id).Get(), u"РаботыРесурсы");
        GUID type{};
        // A master without a readable job set is passed over, and the others still count.
        if (!root || FAILED(root->GetType(&type)))
            continue;
        for (const kv::ComPtr<ILine>& line : SubLinesOf(root.Get(), type, false)) {
            kv::ComPtr<IPlanJobLine> job = line.As<IPlanJobLine>();
            if (!job)
                continue;
            // Starts at 0, so a job whose percent is not delivered is counted as not started.
            double percent = 0;
            job->GetCompletionPer(&percent);
            // The comparisons with 0 and 100 are tolerant because the percent is a double;
            // whatever is near neither end is running.
            if (common::IsNearlyEqual(percent, 0.0))
                ++notStarted;
            else if (common::IsNearlyEqual(percent, 100.0))
                ++complete;
            else
                ++running;
            ++total;
            if (!common::IsNearlyEqual(percent, 0.0))
                someStarted = true;
            int subJobs = 0;
            // Lines with sub-jobs are included in the four counts above but stop here. Adding
            // their costs and minutes to those of their sub-jobs would count the same work twice.
            // A line whose sub-job count cannot be read is left out of the sums too.
            if (FAILED(line->GetSubLineCount(type, &subJobs, TRUE)) || subJobs > 0)
                continue;
            SYSTEMTIME start{}, finish{};
            job->GetStartDate(&start);
            job->GetFinishDate(&finish);
            // A job without a start has no place in time and leaves the current start alone.
            if (common::SystemTimeIsSet(&start) &&
                common::DateLess(common::DateFromSystemTime(start), currentStart)) {
                currentStart = common::DateFromSystemTime(start);
                currentStartTime = start;
            }
            double value = 0;
            if (SUCCEEDED(job->GetCost(&value)))
                cost += value;
            // The assignment yields value itself, so this resets it and passes its address in one
            // step. Without the reset, a call that succeeded without writing would add the
            // preceding figure again.
            if (SUCCEEDED(job->GetPerformedCost(&(value = 0))))
                actualCost += value;
            if (SUCCEEDED(job->GetResidualCost(&(value = 0))))
                residualCost += value;
            int minutes = 0;
            if (SUCCEEDED(job->GetPerformedMinutes(&minutes)))
                performedMinutes += minutes;
            kv::ComPtr<IUnknown> jobCalendarObject;
            job->GetCalendar(jobCalendarObject.GetAddressOf());
            kv::ComPtr<ICalendarSettings> jobCalendar = jobCalendarObject.As<ICalendarSettings>();
            // A job without a calendar ends the whole fill: only the title has been set by then,
            // and no partial totals are shown.
            if (!jobCalendar)
                return;
            GUID jobId{};
            line->GetID(&jobId);
            // Planned minutes come from the job's own calendar, whereas the durations below use
            // the project calendar.
            plannedMinutes += JobWorkingMinutes(jobCalendar.Get(), jobId, start, finish);
        }
    }

    const int days = WorkingDaysBetween(calendar.Get(), currentStart, currentFinish);
    // True only if base lines exist and their start was read, since baseStart is otherwise still
    // zero.
    const bool hasBaseStart = baseStart.wYear != 0;
    const int baseDays = hasBaseStart ? WorkingDaysBetween(calendar.Get(), common::DateFromSystemTime(baseStart),
                                                           common::DateFromSystemTime(baseFinish))
                                      : 0;
    // Work done as a share of planned working time: 1200 of 4800 minutes give 25 percent. Below
    // one planned minute the result is 0, which avoids a division by zero.
    const double completion = plannedMinutes < 1 ? 0.0 : double(performedMinutes) * 100.0 / double(plannedMinutes);
    // Scales the plan's length by the completion: 25 percent of 12 days gives 3 actual days, and
    // the remaining duration shown below is then 9.
    const int actualDays = int(common::RoundTo(completion * days / 100.0, 0));

    SetText(IDC_NOT_STARTED, CountText("%d", notStarted));
    SetText(IDC_RUNNING, CountText("%d", running));
    SetText(IDC_COMPLETE, CountText("%d", complete));
    SetText(IDC_TOTAL, CountText("%d", total));
    SetText(IDC_TODAY, DateText(today));
    SetText(IDC_START, DateText(currentStartTime));
    // One job with a percent other than 0 is enough for the project to count as started; the date
    // shown is still the earliest start found.
    SetText(IDC_ACTUAL_START, someStarted ? DateText(currentStartTime) : kNotAvailable);
    SetText(IDC_FINISH, DateText(projectFinish));
    // The project has an actual finish only when every job is complete.
    SetText(IDC_ACTUAL_FINISH, total > 0 && complete == total ? DateText(projectFinish) : kNotAvailable);
    SetText(IDC_DAYS, CountText("%d дней", days));
    SetText(IDC_DAYS_LEFT, CountText("%d дней", std::abs(actualDays - days)));
    SetText(IDC_DAYS_ACTUAL, CountText("%d дней", actualDays));
    // The cast drops the fraction, so 66.9 is shown as 66%.
    SetText(IDC_PERCENT, CountText("%d%%", int(completion)));
    SetText(IDC_COST, MoneyText(cost));
    SetText(IDC_COST_LEFT, MoneyText(residualCost));
    SetText(IDC_COST_ACTUAL, MoneyText(actualCost));

    if (hasBaseStart) {
        SetText(IDC_START_DEVIATION,
                CountText("%d дней", Deviation(calendar.Get(), currentStart, common::DateFromSystemTime(baseStart))));
        SetText(IDC_FINISH_DEVIATION, CountText("%d дней", Deviation(calendar.Get(), currentFinish,
                                                                     common::DateFromSystemTime(baseFinish))));
        SetText(IDC_BASE_START, DateText(baseStart));
        SetText(IDC_BASE_FINISH, DateText(baseFinish));
        SetText(IDC_BASE_DAYS, CountText("%d дней", baseDays));
        // Positive when the current plan is longer than the base: 12 days against 10 gives 2. The
        // cost deviation has the same direction.
        SetText(IDC_DAYS_DEVIATION, CountText("%d дней", days - baseDays));
        SetText(IDC_BASE_COST, MoneyText(baseCost));
        SetText(IDC_COST_DEVIATION, MoneyText(hasBasePlan ? cost - baseCost : 0.0));
    } else {
        // Without a base start there is nothing to compare with: the base values read "not
        // available" and the deviations show zero.
        for (int id : {IDC_BASE_START, IDC_BASE_FINISH, IDC_BASE_DAYS, IDC_BASE_COST})
            SetText(id, kNotAvailable);
        for (int id : {IDC_START_DEVIATION, IDC_FINISH_DEVIATION, IDC_DAYS_DEVIATION})
            SetText(id, u"0 дн");
        SetText(IDC_COST_DEVIATION, MoneyText(0));
    }
}

bool CProjectStatPropPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        // The fill runs inside Initialise, which receives it as a callback and may run it with
        // steps of its own.
        Initialise([&] { FillControls(); });
        // TRUE leaves the choice of the first focused control to the dialog manager.
        result = TRUE;
        return true;
    case WM_STYLECHANGING:
        return kv::win::KeepControlParentStyle(wParam, lParam, result);
    default:
        // Everything else, notifications included, goes to the shared helper, which also decides
        // whether the message was handled.
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
}

}  // namespace osgard::pages
