// The performance cells of a job: the not-started and the completed state,
// completion from volume or minutes, the performed duration, the residual
// values and the actual dates.
#include "processors/job/JobPerformance.h"

#include "processors/job/JobRollUp.h"

#include "processors/job/JobProcHelpers.h"
#include "workingdays/WorkingTime.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"

#include <cmath>

namespace osgard::jobproc {

using namespace workingdays;


// Fills the performance cells of a job, in most methods the current job of the shared context,
// from plan and performed values already stored on the line. Performed time is measured in working
// minutes of the job's own calendar, counted from its start, so completion, performed finish and
// volume rest on the same count. Performed volume, performed duration and completion have to be in
// place before WriteResidualValues, which derives the residuals and actual dates from them.
// SetNotStarted, SetCompleted and CalcCompletionFromVolume also mark the owner group for the later
// roll-up, while the other calculations only write cells.
void CJobPerformance::RestorePerformedFinishDates()
{
    // Without a plan the flag stays clear, so a later call can still do the restoring.
    if (m_bPerformedDatesRestored || !m_Ctx.faces.plan)
        return;
    m_bPerformedDatesRestored = true;
    const SRecalcFaces& e = m_Ctx.faces;
    // Each job set as the walk reaches it, not from a list of them all made
    // first: at a load's size the second pass found few of them in the caches.
    ForEachSubLine(e.plan->Root(RT_JOBS), e.plan->LineType(LT_JOB), 0, [&](ILine* line) {
        auto job = Query<IPlanJobLine>(line);
        SYSTEMTIME performed{}, start{};
        // A date already present is kept, and a job without a start offers nothing to count from.
        // Returning here leaves only this job; the walk goes on.
        if (!job || FAILED(job->GetPerformedFinishDate(&performed)) || !IsUnset(performed) ||
            FAILED(job->GetStartDate(&start)) || IsUnset(start))
            return;
        kv::ComPtr<ICalendarSettings> calendar;
        if (FAILED(JobCalendarOf(job, calendar)))
            return;
        // With 0 performed minutes the performed finish is the start itself, the same value
        // SetNotStarted writes.
        int minutes = 0;
        job->GetPerformedMinutes(&minutes);
        const SPlanDate s = DateFromSystemTime(start);
        // As the performance steps write it: the start moved on by the performed working time.
        job->SetPerformedFinishDate(
            ToSystemTime(minutes != 0 ? AddWorkingMinutesFromStart(calendar, LineGuid(job), s, minutes) : s));
    });
}

// Only marks the owner and the groups above it; their figures are written when RollUpMarkedGroups
// runs. The job's own cells can therefore still change after this call.
void CJobPerformance::RollUpOwner(IPlanJobLine* job)
{
    if (!job)
        return;
    // Within the pass the jobs of one host have one owner, marked (or found
    // to be none) for the first of them; the marks only grow while the pass
    // runs and it moves no line.
    kv::ComPtr<IUnknown> host;
    // Only the last host is remembered, so the shortcut helps jobs visited one after another under
    // the same host. Outside the pass the host is not even fetched, and each call looks for the
    // owner anew.
    if (m_bInPass && SUCCEEDED(job->GetHost(host.GetAddressOf())) && host && host.Get() == m_pOwnerHost.Get())
        return;
    if (!BelowOwnerlessRoot(job, m_pOwnerlessRoot)) {
        kv::ComPtr<IPlanJobLine> group;
        if (FindOwnerJob(job, group.GetAddressOf()))
            m_RollUp.RecalcJobAndAncestors(group);
    }
    // Kept also when no owner was found, so the next jobs of that host skip the fruitless search.
    // The held reference keeps the host alive, so its address cannot be reused by another object
    // while it is compared.
    if (m_bInPass)
        m_pOwnerHost = std::move(host);
}

HRESULT CJobPerformance::SetNotStarted()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return E_INVALIDARG;
    const SYSTEMTIME none{};
    double volume = 0, cost = 0;
    // The plan values are read first because the whole of them becomes the residual: a volume of
    // 40 gives performed 0 and residual 40.
    job->GetVolume(&volume);
    job->GetCost(&cost);
    kv::Bstr duration;
    job->GetDuration(&duration);
    SYSTEMTIME start{};
    job->GetStartDate(&start);
    job->SetPerformedVolume(0.0);
    job->SetCompletionPer(0.0);
    PutDays(job, &IPlanJobLine::SetPerformedDuration, 0);
    job->SetPerformedCost(0.0);
    job->SetResidualVolume(volume);
    job->SetResidualCost(cost);
    job->SetResidualDuration(duration);
    job->SetActualStartDate(none);
    job->SetActualFinishDate(none);
    // Unlike the actual dates, the performed finish is not cleared: zero working minutes after the
    // start is the start.
    job->SetPerformedFinishDate(start);
    job->SetPerformedMinutes(0);
    RollUpOwner(job);
    return S_OK;
}

HRESULT CJobPerformance::SetCompleted()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return E_INVALIDARG;
    double volume = 0, cost = 0;
    job->GetVolume(&volume);
    job->GetCost(&cost);
    kv::Bstr duration;
    job->GetDuration(&duration);
    SYSTEMTIME s{}, f{};
    job->GetStartDate(&s);
    job->GetFinishDate(&f);
    // The mirror of SetNotStarted: the performed cells take the plan values whole, the residuals
    // become zero, and the actual dates take the planned start and finish.
    job->SetPerformedVolume(volume);
    job->SetCompletionPer(100.0);
    job->SetPerformedDuration(duration);
    job->SetPerformedCost(cost);
    job->SetResidualVolume(0.0);
    job->SetResidualCost(0.0);
    PutDays(job, &IPlanJobLine::SetResidualDuration, 0);
    job->SetActualStartDate(s);
    job->SetActualFinishDate(f);
    kv::ComPtr<ICalendarSettings> calendar;
    // The calendar is needed only from here on, for the minutes and the performed finish; the
    // cells above do not depend on it.
    if (FAILED(JobCalendarOf(job, calendar)))
        return E_FAIL;
    const GUID id = LineGuid(job);
    const SPlanDate start = DateFromSystemTime(s);
    const int m = CountWorkingMinutes(start, DateFromSystemTime(f), id, calendar);
    job->SetPerformedMinutes(m);
    // Placed by moving the counted minutes on from the start, not by copying the finish, so a
    // completed job follows the same rule as a partly performed one.
    job->SetPerformedFinishDate(ToSystemTime(AddWorkingMinutesFromStart(calendar, id, start, m)));
    RollUpOwner(job);
    return S_OK;
}

HRESULT CJobPerformance::PerformedVolumeForMinutes(ICalendarSettings* calendar, int minutes, double* volume)
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || !volume)
        return E_INVALIDARG;
    // Success here leaves the caller's volume untouched, so the caller has to give it a starting
    // value.
    if (IsOuterJob(job) || !calendar)
        return S_OK;
    double rate = 0;
    const HRESULT hr = VolumePerWorkingMinute(&rate);
    if (FAILED(hr))
        return hr;
    const GUID id = LineGuid(job);
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    // The minutes are placed on the calendar and counted back before the rate is applied. When 240
    // minutes count back as 240, a rate of 0.5 per minute gives a volume of 120.
    const SPlanDate reached = AddWorkingMinutesFromStart(calendar, id, start, minutes);
    *volume = CountWorkingMinutes(start, reached, id, calendar) * rate;
    return S_OK;
}

HRESULT CJobPerformance::CalcCompletionFromVolume()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return E_INVALIDARG;
    // An outer job keeps the completion it has, but its owner is still marked below.
    if (!IsOuterJob(job)) {
        SYSTEMTIME d{};
        job->GetDurationTime(&d);
        double performed = 0;
        job->GetPerformedVolume(&performed);
        // With no whole day in the duration there is no partial state: any performed volume means
        // completed, otherwise not started. Both methods mark the owner themselves, hence the
        // direct return.
        if (d.wDay == 0)
            return performed > 0 ? SetCompleted() : SetNotStarted();
        kv::ComPtr<ICalendarSettings> calendar;
        if (FAILED(JobCalendarOf(job, calendar)))
            return E_FAIL;
        double rate = 0;
        const HRESULT hr = VolumePerWorkingMinute(&rate);
        if (FAILED(hr))
            return hr;
        const int T = CountWorkingMinutes(JobDate(job, &IPlanJobLine::GetStartDate),
                                          JobDate(job, &IPlanJobLine::GetFinishDate), LineGuid(job), calendar);
        // Without a volume or without working time there is no rate to measure by.
        double percent = 0;
        if (rate > 0 && std::isfinite(rate) && T != 0) {
            // The volume is turned into whole minutes, dropping a started one, and then into a
            // share of T. Volume 30 at a rate of 0.0625 is 480 minutes, which is 50 percent of
            // 960. The percent itself is not rounded.
            const double p = std::trunc(performed / rate);
            percent = p / T * 100;
        }
        job->SetCompletionPer(percent);
    }
    RollUpOwner(job);
    return S_OK;
}

HRESULT CJobPerformance::CalcCompletionFromMinutes(int minutes)
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return E_INVALIDARG;
    if (IsOuterJob(job))
        return S_OK;
    kv::ComPtr<ICalendarSettings> calendar;
    if (FAILED(JobCalendarOf(job, calendar)))
        return E_FAIL;
    const int T = CountWorkingMinutes(JobDate(job, &IPlanJobLine::GetStartDate),
                                      JobDate(job, &IPlanJobLine::GetFinishDate), LineGuid(job), calendar);
    // Here the percent is cut to a whole number: 100 of 480 minutes is 20.83 and is stored as 20.
    // A job without working time gets 0, which also avoids dividing by zero.
    job->SetCompletionPer(T != 0 ? std::trunc(double(minutes) / T * 100) : 0.0);
    return S_OK;
}

HRESULT CJobPerformance::CalcPerformedDurationTo(const SPlanDate& date, ICalendarSettings* calendar)
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return E_INVALIDARG;
    if (IsOuterJob(job))
        return S_OK;
    const GUID id = LineGuid(job);
    SPlanDate day = JobDate(job, &IPlanJobLine::GetStartDate);
    int count = 0;
    // The end is exclusive, so a date equal to the start gives 0 days. From a Friday to the next
    // Tuesday the loop tests Friday to Monday and, with the weekend off, counts 2. The limit on n
    // ends the loop even for a damaged date.
    for (int n = 0; DateLess(day, date) && n < kMaxCountedDays; ++n, day = PlusDays(day, 1))
        if (IsWorkingDay(calendar, id, day))
            ++count;
    PutDays(job, &IPlanJobLine::SetPerformedDuration, count);
    return S_OK;
}

HRESULT CJobPerformance::CalcResidualVolume()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return E_INVALIDARG;
    if (IsOuterJob(job))
        return S_OK;
    double volume = 0, performed = 0;
    HRESULT hr = job->GetVolume(&volume);
    if (SUCCEEDED(hr))
        hr = job->GetPerformedVolume(&performed);
    if (FAILED(hr))
        return hr;
    // Rounding removes binary noise: 0.3 - 0.1 would otherwise be stored as slightly less than
    // 0.2. The difference keeps its sign when more was performed than planned.
    return job->SetResidualVolume(RoundTo(volume - performed, 6));
}

HRESULT CJobPerformance::CalcResidualCost(IPlanJobLine* job)
{
    // Works on the job passed in, not the current one, and has no outer job test of its own;
    // WriteResidualValues makes that test before calling.
    if (!job)
        return E_INVALIDARG;
    double cost = 0, performed = 0;
    HRESULT hr = job->GetCost(&cost);
    if (SUCCEEDED(hr))
        hr = job->GetPerformedCost(&performed);
    if (FAILED(hr))
        return hr;
    return job->SetResidualCost(RoundTo(cost - performed, 2));
}

HRESULT CJobPerformance::CalcResidualDuration()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return E_INVALIDARG;
    if (IsOuterJob(job))
        return S_OK;
    // Subtracts the leading numbers of the two day texts, \"12 дн\" less \"5 дн\" giving 7, so the
    // performed duration must have been written before.
    PutDays(job, &IPlanJobLine::SetResidualDuration,
            DayTextNumber(job, &IPlanJobLine::GetDuration) - DayTextNumber(job, &IPlanJobLine::GetPerformedDuration));
    return S_OK;
}

void CJobPerformance::SetActualStartFromVolume()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return;
    double performed = 0;
    job->GetPerformedVolume(&performed);
    // A negative performed volume matches neither branch and leaves the actual start as it was.
    if (performed > 0) {
        SYSTEMTIME s{};
        job->GetStartDate(&s);
        job->SetActualStartDate(s);
    } else if (performed == 0) {
        job->SetActualStartDate(SYSTEMTIME{});
    }
}

void CJobPerformance::SetActualFinishFromCompletion()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return;
    double completion = 0;
    job->GetCompletionPer(&completion);
    // Stays empty below 100 percent, so a job taken back from completed loses its actual finish.
    SYSTEMTIME f{};
    if (IsNearlyEqual(completion, 100))
        job->GetFinishDate(&f);
    job->SetActualFinishDate(f);
}

void CJobPerformance::WriteResidualValues()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return;
    // The results are not checked: a residual that cannot be computed does not keep the later
    // cells from being written. The actual dates are set for outer jobs too, although their
    // residuals are left alone.
    CalcResidualVolume();
    if (!IsOuterJob(job))
        CalcResidualCost(job);
    CalcResidualDuration();
    SetActualStartFromVolume();
    SetActualFinishFromCompletion();
}

}  // namespace osgard::jobproc
