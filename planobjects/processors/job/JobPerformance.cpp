// CJobPerformance: a job's performance in working time, led by its percent,
// its performed volume, its performed cost or its performed finish date.

#include "processors/job/JobPerformance.h"

#include "processors/job/CostResourceReader.h"
#include "processors/job/JobCosts.h"
#include "processors/job/JobRollUp.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingTime.h"
#include "processors/job/JobProcHelpers.h"
#include "processors/job/JobRules.h"

#include "common/NumberText.h"
#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <kvcom/module.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace osgard::jobproc {

using namespace workingdays;

// Works through the changed jobs one at a time, choosing by calculation type which value leads:
// volume, percent or cost. A job of another type is left as it is. The first failure ends the
// pass, so jobs later in the list are then not recalculated.
HRESULT CJobPerformance::RecalcChangedJobsPerformance()
{
    if (!m_Ctx.faces.plan)
        return E_FAIL;
    const std::vector<GUID> jobs = m_Ctx.faces.posting->ChangedJobs();
    // The pass moves no line: whether the jobs root has a line above it is asked once.
    struct SOwnerlessRoot {
        ILine*& root;
        bool& inPass;
        kv::ComPtr<IUnknown>& ownerHost;
        // Runs on every way out, including the early return on a failure, so the root and host
        // kept for this pass cannot be used after it.
        ~SOwnerlessRoot()
        {
            root = nullptr;
            inPass = false;
            ownerHost = nullptr;
        }
    } ownerless{m_pOwnerlessRoot, m_bInPass, m_pOwnerHost};
    m_pOwnerlessRoot = OwnerlessJobsRoot(m_Ctx.faces);
    m_pOwnerHost = nullptr;
    m_bInPass = true;
    const CKeptLines& kept = m_Ctx.faces.posting->ChangedJobLines();
    for (size_t i = 0; i < jobs.size(); ++i) {
        const GUID& id = jobs[i];
        // The steps below take their job from m_Ctx, not from an argument, so it has to be set
        // before them. It is not put back afterwards: the context ends on the last job looked up,
        // or on null if that one was not found.
        m_Ctx.job = m_Ctx.JobsRootJob(id, kept.At(i, jobs.size()));
        IPlanJobLine* const job = m_Ctx.job.Get();
        if (!job)
            continue;
        int type = 0;
        job->GetVolumeCalcType(&type);
        HRESULT hr = S_OK;
        if (type == VCT_FromVolume)
            hr = PerformanceFromVolume();
        else if (type == VCT_FromPercent)
            hr = PerformanceFromPercent();
        else if (type == VCT_FromCost)
            hr = PerformanceFromCost();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

int CJobPerformance::PerformedMinutesFromPercent(ICalendarSettings* calendar)
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return 0;
    double p = 0;
    job->GetCompletionPer(&p);
    // Nothing done is no minutes, whatever the job's working time.
    if (p == 0)
        return 0;
    const int total = CountWorkingMinutes(JobDate(job, &IPlanJobLine::GetStartDate),
                                          JobDate(job, &IPlanJobLine::GetFinishDate), LineGuid(job), calendar);
    // Rounded to whole minutes: 480 minutes at 33.3 percent is 159.84 and gives 160. At 0.1
    // percent the 0.48 becomes 0, which the callers treat as not started.
    return int(RoundTo(total * p / 100, 0));
}

// Percent is the given value here; the performed date, minutes, cost, duration and volume follow
// from it. The percent is first turned into working minutes, and those are placed on the calendar
// from the job's start.
HRESULT CJobPerformance::PerformanceFromPercent()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    SYSTEMTIME d{};
    HRESULT hr = job->GetDurationTime(&d);
    if (FAILED(hr))
        return hr;
    double p = 0;
    job->GetCompletionPer(&p);
    // With no days of duration there is no time to share out, so the percent acts as a switch:
    // even 1 percent completes the job.
    if (d.wDay == 0) {
        if (p > 0)
            SetCompleted();
        else
            SetNotStarted();
        return S_OK;
    }
    kv::ComPtr<IUnknown> unk;
    hr = job->GetCalendar(unk.GetAddressOf());
    if (FAILED(hr))
        return hr;
    // A job without a calendar object is a failure, while an object that offers no calendar
    // settings leaves the job unchanged and reports success.
    if (!unk)
        return E_FAIL;
    auto calendar = Query<ICalendarSettings>(unk);
    if (!calendar)
        return S_OK;
    const int m = PerformedMinutesFromPercent(calendar);
    if (m == 0 || IsNearlyEqual(p, 0)) {
        SetNotStarted();
        return S_OK;
    }
    const SPlanDate date = PlacePerformedFinish(job, calendar, m);
    // A full percent goes to SetCompleted instead of having cost and volume worked out up to the
    // date. Both branches then go on to the groups above.
    if (IsNearlyEqual(p, 100)) {
        SetCompleted();
    } else {
        job->SetPerformedCost(RoundTo(PerformedCostAsOf(job, date, calendar), 2));
        WritePerformedUpTo(date, calendar, m);
    }
    RollUpAbove(job);
    return S_OK;
}

// Counts the minutes along the job's own calendar from its start and writes the date and the
// minutes together, so the two agree. With shifts 8:00 - 12:00 and 13:00 - 17:00 and a start at
// 8:00, 300 minutes end at 14:00.
SPlanDate CJobPerformance::PlacePerformedFinish(IPlanJobLine* job, ICalendarSettings* calendar, int minutes)
{
    const SPlanDate date =
        AddWorkingMinutesFromStart(calendar, LineGuid(job), JobDate(job, &IPlanJobLine::GetStartDate), minutes);
    job->SetPerformedFinishDate(ToSystemTime(date));
    job->SetPerformedMinutes(minutes);
    return date;
}

// Writes the performed duration and volume, then the residual values last, once the performed ones
// are in place. The performed cost is not written here: a caller that derives it does so
// beforehand.
void CJobPerformance::WritePerformedUpTo(const SPlanDate& date, ICalendarSettings* calendar, int minutes)
{
    CalcPerformedDurationTo(date, calendar);
    double v = 0;
    PerformedVolumeForMinutes(calendar, minutes, &v);
    m_Ctx.job->SetPerformedVolume(RoundTo(v, 6));
    WriteResidualValues();
}

// A job at level 0, or one whose host is not itself a job line, has no group to roll up and is
// passed over without an error.
void CJobPerformance::RollUpAbove(IPlanJobLine* job)
{
    int level = 0;
    if (FAILED(job->GetLevel(&level)) || level <= 0)
        return;
    kv::ComPtr<IUnknown> host;
    if (SUCCEEDED(job->GetHost(host.GetAddressOf())))
        if (auto group = Query<ILine>(host); group && Query<IPlanJobLine>(host))
            m_RollUp.RecalcJobAndAncestors(group);
}

// Has three outcomes: S_OK with a calendar, S_FALSE when the job has data but no calendar
// settings, and E_FAIL when it has no data. Callers must compare with S_OK, because SUCCEEDED
// would let a null calendar through; they turn S_FALSE into a plain success that changes nothing.
HRESULT CJobPerformance::CurrentCalendar(kv::ComPtr<ICalendarSettings>& calendar)
{
    bool data = false;
    const HRESULT hr = JobCalendar(m_Ctx.job.Get(), calendar, &data);
    if (FAILED(hr))
        return hr;
    if (!data)
        return E_FAIL;
    return calendar ? S_OK : S_FALSE;
}

// Spreads the volume evenly over the working minutes from start to finish: 96 units over 960
// minutes give 0.1. Once the arguments are accepted, a failure leaves the rate at 0.
HRESULT CJobPerformance::VolumePerWorkingMinute(double* rate)
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || !rate)
        return E_INVALIDARG;
    *rate = 0;
    kv::ComPtr<IUnknown> unk;
    const HRESULT hr = job->GetCalendar(unk.GetAddressOf());
    if (FAILED(hr))
        return hr;
    auto cal = Query<ICalendarSettings>(unk);
    if (!cal)
        return E_FAIL;
    const int a = CountWorkingMinutes(JobDate(job, &IPlanJobLine::GetStartDate),
                                      JobDate(job, &IPlanJobLine::GetFinishDate), LineGuid(job), cal);
    double volume = 0;
    job->GetVolume(&volume);
    // A job without working time performs nothing per minute.
    *rate = a > 0 ? volume / a : 0;
    return S_OK;
}

// Adds up what the sub-lines' distributions and the users' costs give for the span from the job's
// start to the date. Both parts must cover the same span, or the sum would mix two periods.
double CJobPerformance::PerformedCostAsOf(IPlanJobLine* job, const SPlanDate& date, ICalendarSettings* calendar)
{
    if (!job || IsOuterJob(job) || !calendar || !m_Ctx.faces.plan)
        return 0;
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const SYSTEMTIME s = ToSystemTime(start), d = ToSystemTime(date);
    double sum = 0;
    for (const auto& sub : SubLines(job, GUID_NULL, 1))
        sum += m_Costs.GetDistributionPeriodCost(sub, s, d);
    return sum + m_Costs.GetUsersCostInPeriod(job, start, date);
}

// The minutes come from the completion percent, not from the performed volume, so the percent has
// to match the volume before this runs. The volume is the given value and is not written on the
// normal path, which is why the duration and residual steps are called here directly instead of
// through WritePerformedUpTo.
HRESULT CJobPerformance::PerformanceFromVolume()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    SYSTEMTIME d{};
    HRESULT hr = job->GetDurationTime(&d);
    if (FAILED(hr))
        return hr;
    if (d.wDay == 0) {
        double v = 0;
        job->GetPerformedVolume(&v);
        if (v > 0)
            SetCompleted();
        else
            SetNotStarted();
        return S_OK;
    }
    kv::ComPtr<ICalendarSettings> calendar;
    hr = CurrentCalendar(calendar);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    const int m = PerformedMinutesFromPercent(calendar);
    if (m == 0) {
        SetNotStarted();
        return S_OK;
    }
    const SPlanDate date = PlacePerformedFinish(job, calendar, m);
    job->SetPerformedCost(RoundTo(PerformedCostAsOf(job, date, calendar), 2));
    CalcPerformedDurationTo(date, calendar);
    WriteResidualValues();
    RollUpAbove(job);
    return S_OK;
}

HRESULT CJobPerformance::BuildJobResourceList()
{
    // Emptied before the checks, so that an early failure does not leave the resources of the job
    // handled before.
    m_Resources.clear();
    if (!m_Ctx.faces.plan || !m_Ctx.job)
        return E_FAIL;
    auto cal = JobCalendar(m_Ctx.job);
    if (!cal)
        return E_FAIL;
    return BuildJobResources(m_Ctx.faces, m_Ctx.job, cal, m_Resources, false);
}

// Finds how many working minutes it takes for the job's resources to cost the performed amount. It
// reads m_Resources, so BuildJobResourceList has to run for the same job first.
HRESULT CJobPerformance::PerformedMinutesFromCost(ICalendarSettings* calendar, int* minutes)
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || !calendar || !minutes)
        return E_INVALIDARG;
    *minutes = 0;
    double performed = 0, cost = 0;
    HRESULT hr = job->GetPerformedCost(&performed);
    if (SUCCEEDED(hr))
        hr = job->GetCost(&cost);
    if (FAILED(hr))
        return hr;
    const GUID id = LineGuid(job);
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const SPlanDate finish = JobDate(job, &IPlanJobLine::GetFinishDate);
    // Compared at two decimals, so 999.998 against 1000.00 counts as the full cost and takes the
    // whole working time without a walk.
    if (IsNearlyEqual(RoundTo(performed, 2), RoundTo(cost, 2))) {
        *minutes = CountWorkingMinutes(start, finish, id, calendar);
        return S_OK;
    }
    bool reachedEnd = false;
    CCostDistributor walk(calendar, id);
    *minutes = walk.MinutesToReachCost(m_Resources, start, finish, performed, reachedEnd);
    // When the walk reports the end, the performed cost is set to the job's full cost, so an entry
    // of 1200 on a job costing 1000 becomes 1000.
    if (reachedEnd)
        job->SetPerformedCost(cost);
    return S_OK;
}

// Here the performed cost leads, and the percent is a result, worked out from the minutes the cost
// buys.
HRESULT CJobPerformance::PerformanceFromCost()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    kv::Bstr text;
    job->GetDuration(&text);
    // Zero duration is judged by the leading number of the duration text, not by the day field the
    // other calculations use.
    if (LeadingInt(text.View()) == 0) {
        double c = 0;
        job->GetPerformedCost(&c);
        if (c > 0)
            SetCompleted();
        else
            SetNotStarted();
        return S_OK;
    }
    kv::ComPtr<ICalendarSettings> calendar;
    HRESULT hr = CurrentCalendar(calendar);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    BuildJobResourceList();
    int m = 0;
    hr = PerformedMinutesFromCost(calendar, &m);
    if (FAILED(hr))
        return hr;
    if (m == 0) {
        SetNotStarted();
        return S_OK;
    }
    const SPlanDate date = PlacePerformedFinish(job, calendar, m);
    // A performed finish on or after the job's finish means completed, whatever share the minutes
    // would give. This comes before the percent is worked out.
    if (DateLessOrEqual(JobDate(job, &IPlanJobLine::GetFinishDate), date)) {
        SetCompleted();
        return S_OK;
    }
    CalcCompletionFromMinutes(m);
    WritePerformedUpTo(date, calendar, m);
    RollUpAbove(job);
    return S_OK;
}

// Besides returning the minutes done, this writes the completion percent, which
// PerformanceFromFinishDate reads back straight afterwards. For example, 720 of 960 minutes done
// gives 75.
int CJobPerformance::PerformedMinutesFromFinishDate(ICalendarSettings* calendar)
{
    IPlanJobLine* job = m_Ctx.job.Get();
    const GUID id = LineGuid(job);
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const int total = CountWorkingMinutes(start, JobDate(job, &IPlanJobLine::GetFinishDate), id, calendar);
    const int done = CountWorkingMinutes(start, JobDate(job, &IPlanJobLine::GetPerformedFinishDate), id, calendar);
    // A job without working time has no share to give.
    job->SetCompletionPer(total > 0 ? done * 100.0 / total : 0.0);
    return done;
}

// The performed finish date leads. It is turned into minutes and a percent, and the other
// performed values are then worked out from the minutes.
HRESULT CJobPerformance::PerformanceFromFinishDate()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || IsOuterJob(job))
        return S_OK;
    SYSTEMTIME d{};
    HRESULT hr = job->GetDurationTime(&d);
    if (FAILED(hr))
        return hr;
    // Without duration the job is completed by this path alone; there is no amount to compare with
    // zero as in the other calculations.
    if (d.wDay == 0) {
        SetCompleted();
        return S_OK;
    }
    kv::ComPtr<ICalendarSettings> calendar;
    hr = CurrentCalendar(calendar);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    const int m = PerformedMinutesFromFinishDate(calendar);
    double p = 0;
    job->GetCompletionPer(&p);
    if (m == 0 || IsNearlyEqual(p, 0)) {
        SetNotStarted();
        return S_OK;
    }
    // The date is written again from the counted minutes, so one entered in non-working time is
    // replaced by the date the calendar gives for the same amount of work.
    const SPlanDate date = PlacePerformedFinish(job, calendar, m);
    if (IsNearlyEqual(p, 100)) {
        SetCompleted();
        return S_OK;
    }
    // The cost comes from walking the resources over the performed minutes, so the list has to be
    // filled for this job before the walk.
    BuildJobResourceList();
    CCostDistributor walk(calendar, LineGuid(job));
    job->SetPerformedCost(
        RoundTo(walk.ResourceCostUpTo(m_Resources, JobDate(job, &IPlanJobLine::GetStartDate), m), 2));
    WritePerformedUpTo(date, calendar, m);
    RollUpAbove(job);
    return S_OK;
}

}  // namespace osgard::jobproc
