// The project statistics: four sections of labels and values (dates,
// duration, cost, the state of the jobs) across four columns, in the order
// of the template's columns.
#include "ReportRun.h"

#include "common/Numeric.h"
#include "recalc/CellAccess.h"

#include "idl/QMJobLineLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace reports {

using namespace common;

namespace {

constexpr int32_t kStatWidth = 145;

// Working days of the project calendar from `from` for the whole days up
// to `to` (a part of a day counts as a day).
int64_t ProjectWorkingDays(ICalendarSettings* calendar, const SPlanDate& from, const SPlanDate& to)
{
    const int64_t minutes = DateDiffMinutes(to, from);
    if (minutes <= 0)
        return 0;
    // A started day counts as a whole one. From Monday 00:00 to Tuesday 01:00 is 1500 minutes, one
    // day and 60 minutes over, so two calendar days are looked at; ending at Tuesday 00:00 it
    // would be Monday alone.
    const int64_t days = minutes / kMinutesPerDay + (minutes % kMinutesPerDay ? 1 : 0);
    int64_t working = 0;
    SPlanDate day = from;
    for (int64_t i = 0; i < days; ++i) {
        int type = CAL_DAY_WORKING, shiftSet = 0, mark = 0;
        // A day the calendar cannot answer for counts as working. Only days off and holidays are
        // left out.
        if (FAILED(calendar->GetDay(GUID{}, day.day, day.month, day.year, &type, &shiftSet, &mark)))
            type = CAL_DAY_WORKING;
        if (type != CAL_DAY_OFF && type != CAL_DAY_HOLIDAY)
            ++working;
        DateAddDays(day, 1);
    }
    return working;
}

// Counted from the earlier date to the later, signed by later minus earlier.
int64_t SignedWorkingDays(ICalendarSettings* calendar, const SPlanDate& from, const SPlanDate& to)
{
    // ProjectWorkingDays returns 0 for a reversed interval, so the dates are swapped and the sign
    // is put back here.
    return DateLess(to, from) ? -ProjectWorkingDays(calendar, to, from) : ProjectWorkingDays(calendar, from, to);
}

// Interval starts are moved to midnight so that the day count covers the calendar days touched.
// From 09:00 to 08:00 the next day is 1380 minutes and would count as one day; from midnight it is
// 1920 minutes and counts as two.
SPlanDate Midnight(const SPlanDate& d) { return DateMakeDay(d.year, d.month, d.day); }

std::string PlanDateText(const SPlanDate& d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
    return text;
}

std::string DaysText(int64_t days)
{
    return std::to_string(days) + " " + Ansi(u"дней");
}

// One place of a section row.
struct SStatCell {
    // The kind selects the alignment and whether text or cost is written. The borders pointer is
    // not owned, so the set it points to must outlive the addRow call that uses it.
    enum Kind { Filler, Label, Value, Cost } kind = Filler;
    std::string text;
    double cost = 0;
    const BorderMap* borders = nullptr;  // null: the row's set
};

SStatCell Filler() { return {}; }
SStatCell Label(std::u16string_view text) { return {SStatCell::Label, Ansi(text)}; }
SStatCell Value(const std::string& text) { return {SStatCell::Value, text}; }
SStatCell CostValue(double cost) { return {SStatCell::Cost, {}, cost}; }

}  // namespace

// Works in three steps: reads the calendar and the base plan, gathers totals in one pass over the
// jobs, then writes the sections from those totals. Without a calendar it returns S_OK and without
// the base plan type it returns 1, in both cases before any column is added. A failed base plan
// look-up throws.
HRESULT CReportRun::BuildStatistics()
{
    kv::ComPtr<_IData> calendarData;
    kv::ComPtr<ICalendarSettings> calendar;
    if (!osgard::GetFormPropertyData(m_report.m_form.Get(), u"Calendar", calendarData.GetAddressOf()) ||
        !calendarData || calendarData->QueryInterface(ICalendarSettings::iid, calendar.PutVoid()) != S_OK ||
        !calendar)
        return S_OK;

    kv::ComPtr<_IData> baseTypeData;
    if (!osgard::GetFormPropertyData(m_report.m_form.Get(), u"SetBasePlanType", baseTypeData.GetAddressOf()) ||
        !baseTypeData)
        return 1;
    int basePlanType = 0;
    baseTypeData->get_Int(&basePlanType);
    kv::ComPtr<ILine> baseSet;
    if (FAILED(GetBasePlanSet(m_report.m_form.Get(), baseSet)))
        throw SRunFailure{E_FAIL};
    bool baseRead = false;
    SYSTEMTIME baseStartTime{}, baseFinishTime{};
    double baseCost = 0;
    // The base figures are read only when there is a base set and the plan type is 1; otherwise
    // they stay zero and the report shows "НД" for them.
    if (baseSet && basePlanType == 1) {
        osgard::GetCellDate(baseSet.Get(), u"BasePlan_StartDate", &baseStartTime);
        osgard::GetCellDate(baseSet.Get(), u"BasePlan_FinishDate", &baseFinishTime);
        osgard::GetCellDouble(baseSet.Get(), u"BasePlan_Cost", &baseCost);
        baseRead = true;
    }
    const SPlanDate baseStart = Midnight(DateFromSystemTime(baseStartTime));
    const SPlanDate baseFinish = DateFromSystemTime(baseFinishTime);
    // The start time is zeroed beforehand, so year 0 means that no base start was read. This one
    // flag decides for the base dates, duration and cost together.
    const bool baseKnown = baseRead && baseStartTime.wYear != 0;

    // The figures over the job list.
    int notStarted = 0, inProgress = 0, completed = 0, total = 0;
    // someStarted stays set once any job has progress, while lastCompleted is overwritten by each
    // job and ends up describing the last readable job in the list.
    bool someStarted = false, lastCompleted = false;
    const SPlanDate projectFinish = DateFromSystemTime(m_report.m_projectFinish);
    // Starts at the project finish and only moves earlier, giving the earliest start among the
    // jobs without sub-jobs. If there are none, it remains the finish date.
    SPlanDate currentStart = projectFinish;
    double cost = 0, performedCost = 0, residualCost = 0;
    int64_t performedMinutes = 0, plannedMinutes = 0;
    for (const auto& job : m_jobs) {
        kv::ComPtr<IPlanJobLine> jobLine;
        if (!job || job->QueryInterface(IPlanJobLine::iid, jobLine.PutVoid()) != S_OK || !jobLine)
            continue;
        double completion = 0;
        jobLine->GetCompletionPer(&completion);
        const bool isCompleted = IsNearlyEqual(completion, 100.0);
        if (IsNearlyEqual(completion, 0.0))
            ++notStarted;
        else if (isCompleted)
            ++completed;
        else
            ++inProgress;
        ++total;
        someStarted = someStarted || !IsNearlyEqual(completion, 0.0);
        lastCompleted = isCompleted;

        int subJobs = 0;
        job->GetSubLineCount(m_report.m_jobType, &subJobs, 1);
        // A job with sub-jobs counts in the state figures above but adds nothing to the start
        // date, costs and minutes below, which are summed over the lowest level only.
        if (subJobs > 0)
            continue;
        SYSTEMTIME startTime{}, finishTime{};
        jobLine->GetStartDate(&startTime);
        jobLine->GetFinishDate(&finishTime);
        const SPlanDate start = DateFromSystemTime(startTime);
        if (DateLess(start, currentStart))
            currentStart = start;
        double value = 0;
        jobLine->GetCost(&value);
        cost += value;
        // Cleared before each getter, whose result is not checked, so that a call that writes
        // nothing adds 0 and not the preceding figure once more.
        value = 0;
        jobLine->GetPerformedCost(&value);
        performedCost += value;
        value = 0;
        jobLine->GetResidualCost(&value);
        residualCost += value;
        int minutes = 0;
        jobLine->GetPerformedMinutes(&minutes);
        performedMinutes += minutes;
        kv::ComPtr<ICalendarSettings> jobCalendar = JobCalendarSettings(job.Get());
        // Planned time is measured by the job's own calendar between its start and finish. A job
        // without such a calendar adds no planned minutes.
        if (jobCalendar)
            plannedMinutes +=
                WorkingMinutes(m_context.form, start, DateFromSystemTime(finishTime), job.Get(), jobCalendar.Get());
    }
    currentStart = Midnight(currentStart);

    const int64_t planDays = ProjectWorkingDays(calendar.Get(), currentStart, projectFinish);
    const int64_t baseDays = baseKnown ? ProjectWorkingDays(calendar.Get(), baseStart, baseFinish) : 0;
    // The share of work done is weighted by minutes, not by the number of jobs. 1440 performed of
    // 4800 planned minutes give 30.0; with 10 plan days that makes 3 actual and 7 remaining days.
    // The test for less than 1 avoids a division by zero when nothing is planned.
    const double complete = plannedMinutes < 1 ? 0.0 : double(performedMinutes) * 100.0 / double(plannedMinutes);
    const int64_t actualDays = int64_t(RoundTo(complete * double(planDays) / 100.0, 0));
    const int64_t remainingDays = std::llabs(actualDays - planDays);
    const std::string none = Ansi(u"НД");

    // The four columns, and the sections in the template's order.
    for (int c = 0; c < 4; ++c)
        m_report.m_columns.emplace_back(std::string(), kFormatCenter, kStatWidth, kRowHeight, NoBorders(), m_scaleX,
                                        m_scaleY);
    const BorderMap grid = AllThinBorders(), totalSet = TotalBorders(), noBorders = NoBorders();
    // Writes one cell into each of the four columns, filling missing places at the end with
    // borderless empty cells, so the columns stay equally long. A cell's own border set goes
    // before the row's set, but a filler ignores both.
    auto addRow = [&](const std::vector<SStatCell>& cells, const BorderMap& rowBorders) {
        for (size_t c = 0; c < 4; ++c) {
            const SStatCell& cell = c < cells.size() ? cells[c] : SStatCell{};
            const BorderMap& borders = cell.kind == SStatCell::Filler ? noBorders
                                       : cell.borders                   ? *cell.borders
                                                                        : rowBorders;
            // The four statistics columns are the last ones in the table, so they are addressed
            // from its end: with four columns in all, c = 0 gives index 0.
            auto& column = m_report.m_columns[m_report.m_columns.size() - 4 + c].children;
            switch (cell.kind) {
            case SStatCell::Filler:
                column.emplace_back(std::string(), kFormatCenter, kStatWidth, kRowHeight, borders, m_scaleX, m_scaleY);
                break;
            case SStatCell::Label:
                column.emplace_back(cell.text, kFormatLeft, kStatWidth, kRowHeight, borders, m_scaleX, m_scaleY);
                break;
            case SStatCell::Value:
                column.emplace_back(cell.text, kFormatRight, kStatWidth, kRowHeight, borders, m_scaleX, m_scaleY);
                break;
            case SStatCell::Cost:
                column.emplace_back(kFormatRight, 2, kStatWidth, kRowHeight, cell.cost, borders, m_scaleX, m_scaleY);
                break;
            }
        }
    };
    auto addTitle = [&](std::u16string_view title) {
        // The title is a Value cell because a Filler would drop its text. The other three places
        // of the row become fillers.
        SStatCell cell{SStatCell::Value, Ansi(title)};
        cell.borders = &noBorders;
        addRow({cell}, noBorders);
    };
    // The argument is built before this choice is made, even when no base plan is known. Costly or
    // date-dependent texts therefore need their own test at the call, as the deviations below
    // have.
    auto orNone = [&](const std::string& text) { return Value(baseKnown ? text : none); };

    // The template's columns serve as a list of sections here: their order sets the order of the
    // sections, a repeated ID repeats its section, and an unknown ID adds nothing.
    for (const ReportColumn& column : m_t.Columns) {
        Step();
        switch (column.ColumnID) {
        case CC_SECTION_DATES:
            addTitle(u"\r\nДаты");
            addRow({Label(u"Текущее начало:"), Value(PlanDateText(currentStart)), Label(u"Текущее окончание:"),
                    Value(PlanDateText(projectFinish))},
                   totalSet);
            addRow({Label(u"Базовое начало:"), orNone(PlanDateText(baseStart)), Label(u"Базовое окончание:"),
                    orNone(PlanDateText(baseFinish))},
                   grid);
            // The actual dates are the current plan's dates, shown once the matching condition
            // holds: any progress for the start, a completed last job for the finish. Otherwise
            // "НД" stands there.
            addRow({Label(u"Фактическое начало:"), Value(someStarted ? PlanDateText(currentStart) : none),
                    Label(u"Фактическое окончание:"), Value(lastCompleted ? PlanDateText(projectFinish) : none)},
                   grid);
            // Positive means later than the base plan. A base start on the 10th and a current
            // start on the 13th give 3 days if none of the days between is off. The inner test
            // keeps the calendar from being walked from a base date that was never read.
            addRow({Label(u"Отклонение начала:"),
                    orNone(baseKnown ? DaysText(SignedWorkingDays(calendar.Get(), baseStart, currentStart)) : none),
                    Label(u"Отклонение окончания:"),
                    orNone(baseKnown ? DaysText(SignedWorkingDays(calendar.Get(), baseFinish, projectFinish)) : none)},
                   grid);
            break;
        case CC_SECTION_DURATION: {
            char percent[32];
            // The fraction is cut, so 99.9 shows as "99%".
            std::snprintf(percent, sizeof percent, "%d%%", int(complete));
            addTitle(u"\r\nДлительность");
            addRow({Label(u"Текущий план:"), Value(DaysText(planDays)), Label(u"Оставшаяся:"),
                    Value(DaysText(remainingDays))},
                   totalSet);
            addRow({Label(u"Базовый план:"), orNone(DaysText(baseDays)), Label(u"Фактическая:"),
                    Value(DaysText(actualDays))},
                   grid);
            addRow({Label(u"Отклонение:"), orNone(DaysText(planDays - baseDays)), Label(u"% завершения:"),
                    Value(percent)},
                   grid);
            break;
        }
        case CC_SECTION_COST:
            addTitle(u"\r\nСтоимость");
            addRow({Label(u"Текущий план:"), CostValue(cost), Label(u"Оставшаяся:"), CostValue(residualCost)},
                   totalSet);
            addRow({Label(u"Базовый план:"), baseKnown ? CostValue(baseCost) : Value(none), Label(u"Фактическая:"),
                    CostValue(performedCost)},
                   grid);
            // A positive amount means the current plan costs more than the base plan: 1200 against
            // 1000 gives 200. The two places on the right stay empty.
            addRow({Label(u"Отклонение:"), baseKnown ? CostValue(baseRead ? cost - baseCost : 0.0) : Value(none)},
                   grid);
            break;
        case CC_SECTION_JOBS: {
            addTitle(u"\r\nСостояние задач");
            addRow({Label(u"Еще не начатые задачи:"), Value(std::to_string(notStarted))}, totalSet);
            addRow({Label(u"Выполняющиеся задачи:"), Value(std::to_string(inProgress))}, grid);
            addRow({Label(u"Завершенные задачи:"), Value(std::to_string(completed))}, grid);
            SStatCell label = Label(u"Всего задач:");
            // Gives the label the thin grid while its value takes the row's total borders. The
            // pointer refers to the local set, which lives until the function returns.
            label.borders = &grid;
            addRow({label, Value(std::to_string(total))}, totalSet);
            break;
        }
        default:
            break;
        }
    }
    return S_OK;
}

}  // namespace reports
