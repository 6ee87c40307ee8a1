// Durations in work units: the working days of a job from its resources or
// from its production norm, the calendar walk that turns them into a span of
// calendar days, and the span's text in the unit the form asks for.
//
// Every walk is bounded: by the job's day limit, and by a year in which the
// calendar gives no working time, after which the operation fails and writes
// nothing.
#include "processors/job/JobLineProc.h"

#include "processors/job/JobProcHelpers.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "common/WorkingTime.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace osgard::jobproc {

namespace {

constexpr double kMaxDurationMinutes = 2147483646.0;
constexpr int kSimpleJobDayLimit = 3000;
constexpr int kGroupDayLimit = 65534;
// Days a duration's walk may pass without any working time before it gives
// up: a year, not common::kMaxIdleDays. The limit decides results, not only
// how long a walk over an empty calendar runs: a calendar with a gap of more
// than a year before its next working day fails the duration here (nothing
// written), and a run of working days without shifts fails it before the
// job's day limit would reset it as overflowed.
constexpr int kIdleDayLimit = 366;

int DayLimit(bool group) { return group ? kGroupDayLimit : kSimpleJobDayLimit; }

// Walks from `start` until `days` working days are passed; `end` is the day
// after the last one. False when the calendar stops giving working days.
bool WalkWorkingDays(ICalendarSettings* calendar, const GUID& job, const SPlanDate& start, int days, SPlanDate& end)
{
    SPlanDate day = start;
    int counted = 0;
    if (days > 0) {
        const bool reached = common::WalkDaysForward(
            0, INT64_MAX, -1,
            [&](int64_t) {
                const bool working = IsWorkingDay(calendar, job, day);
                day = PlusDays(day, 1);
                if (!working)
                    return common::DayVisit::Idle;
                return ++counted == days ? common::DayVisit::Done : common::DayVisit::Used;
            },
            kIdleDayLimit);
        if (!reached)
            return false;
    }
    end = day;
    return true;
}

int WholeDaysBetween(const SPlanDate& from, const SPlanDate& to)
{
    return int((ToMinutes(to) - ToMinutes(from)) / 1440);
}

}  // namespace

std::u16string DurationUnitText(int unit, int days)
{
    // The schedule's text, which gives unit 3 the text of unit 2.
    return unit == 3 ? std::u16string() : CalendarDurationText(days, unit);
}

int CJobLineProc::UnitProperty(IPlanJobLine* job, int* unit)
{
    kv::ComPtr<IForm> form;
    form.Attach(m_Ctx.faces.plan->GetForm());
    const bool group = SubLineCount(job, m_Ctx.faces.plan->LineType(LT_JOB), 0) > 0;
    kv::ComPtr<_IData> data;
    if (!form || !GetFormPropertyData(form, group ? u"GroupTypeUnit" : u"WorkTypeUnit", data.GetAddressOf()) ||
        !data || FAILED(data->get_Int(unit)))
        return 0;
    return 1;
}

bool CJobLineProc::WalkStart(IPlanJobLine* job, SPlanDate& start)
{
    SYSTEMTIME st{};
    if (FAILED(GetCellDate(job, u"StartDate", &st)))
        return false;
    if (IsUnset(st)) {
        kv::ComPtr<IForm> form;
        form.Attach(m_Ctx.faces.plan->GetForm());
        SYSTEMTIME finish{};
        GetProjectDates(form, &st, &finish);
    }
    start = DateFromSystemTime(st);
    return true;
}

void CJobLineProc::WriteUnitText(IPlanJobLine* job, int days, bool unitThreeAsDays)
{
    int unit = 0;
    if (!UnitProperty(job, &unit))
        return;
    std::u16string text = DurationUnitText(unit == 3 && unitThreeAsDays ? 2 : unit, days);
    if (text.empty())
        return;
    job->SetDurationMinute(kv::Bstr(text));
}

HRESULT CJobLineProc::CalcDurationFromResources(int labourOnly, int raiseSchedule)
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    const SRecalcFaces& e = m_Ctx.faces;
    // Only the first labour line is read and written.
    bool hasLabourLine = false;
    kv::ComPtr<ILine> labourLine;
    VisitSubLines(job, e.plan->LineType(LT_COST), 1, [&](ILine* first) {
        hasLabourLine = true;
        labourLine = first;
        return false;
    });
    if (!hasLabourLine) {
        if (!labourOnly)
            job->SetDurationTime(SYSTEMTIME{});
        return S_OK;
    }
    double rate = 0, volume = 0;
    // The line's values asked for once, for the rate and the quantity held.
    const CLineCells cells(labourLine.Get());
    cells.GetDouble(e.plan->CostCells()[CC_Rate], &rate);
    job->GetVolume(&volume);
    const double L = rate * volume;
    const int quantityCell = e.plan->CostCells()[CC_Quantity];
    double held = 0;
    if (cells.GetDouble(quantityCell, &held) != S_OK || std::memcmp(&held, &L, sizeof held) != 0)
        PutCellDoubleByID(labourLine, quantityCell, L);
    job->SetLabour(L);
    if (labourOnly)
        return S_OK;

    int brigades = 0;
    SettleCrews(job);
    job->GetBrigadesQuantity(&brigades);
    const double B = brigades > 0 ? L / brigades : 0.0;
    double M = 0;
    VisitSubLines(job, e.plan->LineType(LT_MACHINE), 1, [&](ILine* machine) {
        double machineRate = 0;
        int amount = 0;
        GetCellDoubleByID(machine, e.plan->MachineCells()[HC_Rate], &machineRate);
        GetCellIntByID(machine, e.plan->MachineCells()[HC_Amount], &amount);
        const double hours = amount != 0 ? machineRate * volume / amount : 0.0;
        if (hours > M)
            M = hours;
        return true;
    });
    const double minutes = (B > M ? B : M) * 60;
    if (!(minutes <= kMaxDurationMinutes)) {
        e.posting->ResetOverflowedDuration(job);
        return S_FALSE;
    }
    const int T = int(minutes);
    const bool group = m_Ctx.HasSubJobs(job);
    const int limit = DayLimit(group);
    SPlanDate start;
    if (!WalkStart(job, start))
        return E_FAIL;
    const GUID id = LineGuid(job);
    ICalendarSettings* calendar = e.calendar->Calendar();
    SPlanDate day = start;
    int remaining = T, W = 0, idle = 0;
    while (remaining > 0) {
        SCalendarDay todayRead;
        const SCalendarDay& today = CalendarDayOf(calendar, id, day, todayRead);
        const int worked = today.working ? today.TotalMinutes() : 0;
        if (today.working) {
            // Whole shifts count, whatever is left of the labour.
            remaining -= worked;
            ++W;
        }
        day = PlusDays(day, 1);
        // A working day without shifts counts as a day of the job but passes
        // as idle; the day that exhausts the patience fails the duration even
        // when it also overflows.
        idle = worked > 0 ? 0 : idle + 1;
        if (idle > kIdleDayLimit)
            return E_FAIL;
        if (W > limit) {
            e.posting->ResetOverflowedDuration(job);
            return S_FALSE;
        }
    }
    // A day without shifts cannot measure the limit; it is taken as kept.
    const int daily = GetDailyShiftMinutes(id);
    if (daily > 0 && T / daily > limit) {
        e.posting->ResetOverflowedDuration(job);
        return S_FALSE;
    }
    SYSTEMTIME before{};
    job->GetDurationTime(&before);
    SYSTEMTIME record{};
    record.wDay = WORD(W);
    job->SetDurationTime(record);
    if (W != before.wDay && raiseSchedule)
        e.posting->RequestSchedule();
    WriteUnitText(job, WholeDaysBetween(start, day), false);
    return S_OK;
}

HRESULT CJobLineProc::CalcDurationFromProduction()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    const SRecalcFaces& e = m_Ctx.faces;
    double V = 0, P = 0;
    job->GetVolume(&V);
    job->GetProduction(&P);
    long long N = 0;
    if (P > 0) {
        const double q = V / P;
        if (!(q <= kMaxDurationMinutes)) {
            e.posting->ResetOverflowedDuration(job);
            return S_FALSE;
        }
        N = static_cast<long long>(q);
        if (V - P * double(N) > 0)
            ++N;
    } else {
        N = V > 0 ? 1 : 0;
    }
    if (N > DayLimit(m_Ctx.HasSubJobs(job))) {
        e.posting->ResetOverflowedDuration(job);
        return S_FALSE;
    }
    SPlanDate start;
    if (!WalkStart(job, start))
        return E_FAIL;
    // Walked before anything is written, so that a calendar without working
    // days leaves the job as it was.
    SPlanDate end;
    if (!WalkWorkingDays(e.calendar->Calendar(), LineGuid(job), start, int(N), end))
        return E_FAIL;
    SYSTEMTIME record{};
    record.wDay = WORD(N);
    job->SetDurationTime(record);
    e.posting->RequestSchedule();
    WriteUnitText(job, WholeDaysBetween(start, end), false);
    return S_OK;
}

int CJobLineProc::FormatDurationText()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || IsOuterJob(job))
        return 0;
    const SRecalcFaces& e = m_Ctx.faces;
    SYSTEMTIME record{};
    job->GetDurationTime(&record);
    SPlanDate start;
    if (!WalkStart(job, start))
        return 1;
    SPlanDate end;
    if (!WalkWorkingDays(e.calendar->Calendar(), LineGuid(job), start, record.wDay, end))
        return E_FAIL;
    e.posting->RequestSchedule();
    WriteUnitText(job, WholeDaysBetween(start, end), true);
    return 0;
}

int CJobLineProc::GetDailyShiftMinutes(const GUID& job)
{
    ICalendarSettings* calendar = m_Ctx.faces.plan ? m_Ctx.faces.calendar->Calendar() : nullptr;
    int shiftSet = 0;
    SHIFT* shifts = nullptr;
    int count = 0;
    if (!calendar || FAILED(calendar->GetJobShiftSet(job, &shiftSet)) ||
        FAILED(calendar->GetShifts(shiftSet, &shifts, &count))) {
        CoTaskMemFree(shifts);
        return 0;
    }
    int total = 0;
    for (int i = 0; shifts && i < count; ++i) {
        const SHIFT& s = shifts[i];
        auto minute = [](int m) { return m < 0 ? 0 : m > 59 ? 59 : m; };
        auto hour = [](int h) { return h < 0 ? 0 : h; };
        const int from = hour(s.startHour) * 60 + minute(s.startMinute);
        int to = hour(s.finishHour) * 60 + minute(s.finishMinute);
        if (to <= from)
            to += 24 * 60;
        total += to - from;
    }
    CoTaskMemFree(shifts);
    return total;
}

}  // namespace osgard::jobproc
