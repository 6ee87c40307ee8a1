// CJobEarnedValue: performance as of the report date and the comparison with
// the base plan (the earned-value cells and the deviations).

#include "processors/job/JobEarnedValue.h"

#include "processors/job/JobCosts.h"
#include "processors/job/JobRollUp.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingTime.h"
#include "processors/job/JobProcHelpers.h"
#include "processors/job/JobRules.h"

#include "common/FlatMap.h"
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

// --- performance as of the report date

HRESULT CJobEarnedValue::ReadIsReportDateSet(int* set) const
{
    // While CalcReportDateIndicators runs, the flag comes from its single read. The result code is
    // kept with the flag, so a failed read goes on answering as a failure to every step of that
    // pass.
    if (m_ReportDateSet.known) {
        *set = m_ReportDateSet.set;
        return m_ReportDateSet.hr;
    }
    *set = 0;
    kv::ComPtr<_IData> data;
    kv::ComPtr<IForm> form;
    if (m_Ctx.faces.plan)
        form.Attach(m_Ctx.faces.plan->GetForm());
    if (!form || !GetFormPropertyData(form, u"IsReportDateSet", data.GetAddressOf()) || !data)
        return E_FAIL;
    return data->get_Int(set);
}

// Folds every failure of the flag read into E_FAIL and every success code into S_OK. Callers
// therefore test only FAILED here and then look at the flag itself.
HRESULT CJobEarnedValue::ReportDateSetFor(IPlanJobLine* job, int* set) const
{
    if (!job)
        return E_INVALIDARG;
    return FAILED(ReadIsReportDateSet(set)) ? E_FAIL : S_OK;
}

// Answers 1 as soon as the form has a date cell to read, even when that cell holds no date; the
// job then keeps the report date it had. 0 means that the job, the form or the date cell could not
// be reached.
int CJobEarnedValue::CopyFormReportDate(IPlanJobLine* job)
{
    kv::ComPtr<IForm> form;
    if (m_Ctx.faces.plan)
        form.Attach(m_Ctx.faces.plan->GetForm());
    kv::ComPtr<_IData> data;
    if (!job || !form || !GetFormPropertyData(form, u"ReportDate", data.GetAddressOf()))
        return 0;
    auto date = Query<IDateTimeData>(data);
    if (!date)
        return 0;
    SYSTEMTIME st{};
    if (date->GetValue(&st) == S_OK && SystemTimeIsSet(&st))
        job->SetReportDate(st);
    return 1;
}

double CJobEarnedValue::SumPerformedResourceCost(IPlanJobLine* job, const SYSTEMTIME& from, const SYSTEMTIME& to,
                                              const GUID& lineType)
{
    double sum = 0;
    for (const auto& sub : SubLines(job, lineType, 1))
        sum += m_Costs.GetDistributionPeriodCost(sub, from, to);
    return sum;
}

// Places the report date against the span from the job's start to the point its performed minutes
// reach, and writes the actual cost and the performed percent that belong to that position.
// UpdatePerformedBaseCost reads both cells afterwards, so this step has to run before it.
HRESULT CJobEarnedValue::UpdateReportDateState(IPlanJobLine* job)
{
    auto clear = [job] {
        job->SetPerformedWorksActualCost(0.0);
        job->SetReportPerformDuration(0.0);
        return S_OK;
    };
    int set = 0;
    if (const HRESULT hr = ReportDateSetFor(job, &set); FAILED(hr))
        return hr;
    // With no report date on the form both cells are cleared, so figures from an earlier report
    // date do not stay behind. The same is done below for a job with no completion.
    if (set == 0)
        return clear();
    auto cal = JobCalendar(job);
    if (!cal)
        return E_FAIL;
    int completion = 0;
    GetCellInt(job, u"CompletionPer", &completion);
    if (completion == 0)
        return clear();
    const GUID id = LineGuid(job);
    int minutes = 0;
    job->GetPerformedMinutes(&minutes);
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    // The performed minutes are laid out along the job's working calendar, not along the clock.
    // With one shift from 8:00 to 17:00 without a break, 600 minutes from Monday 8:00 end on
    // Tuesday at 9:00: 540 on Monday and 60 on Tuesday.
    const SPlanDate performed = AddWorkingMinutesFromStart(cal, id, start, minutes);
    SYSTEMTIME reportSt{};
    job->GetReportDate(&reportSt);
    // The form says a report date is set but the job carries none. The answer 1 is a success code,
    // and both cells keep their values.
    if (!SystemTimeIsSet(&reportSt))
        return 1;
    SPlanDate report = DateFromSystemTime(reportSt);
    MoveToPreviousWorkingDay(report, cal, id);
    // All performed work ends before the report date, so the whole performed cost and the job's
    // own completion percent count. No distribution over time is needed.
    if (DateLess(performed, report)) {
        double cost = 0, percent = 0;
        job->GetPerformedCost(&cost);
        job->GetCompletionPer(&percent);
        job->SetPerformedWorksActualCost(cost);
        job->SetReportPerformDuration(percent);
    } else if (DateGreater(start, report)) {
        // The job starts after the report date, so nothing of it can have been performed by then.
        clear();
    } else if (DateGreater(report, start) && DateGreater(performed, report)) {
        const SRecalcFaces& e = m_Ctx.faces;
        const SYSTEMTIME s = ToSystemTime(start), r = ToSystemTime(report);
        // The report date cuts through the performed work. Only the cost falling between the job's
        // start and the report date counts, gathered from the cost, material and machine lines and
        // from the users' cost of the same period.
        const double actual = SumPerformedResourceCost(job, s, r, e.plan->LineType(LT_COST)) +
                              SumPerformedResourceCost(job, s, r, e.plan->LineType(LT_MATERIAL)) +
                              SumPerformedResourceCost(job, s, r, e.plan->LineType(LT_MACHINE)) +
                              m_Costs.GetUsersCostInPeriod(job, start, report);
        job->SetPerformedWorksActualCost(actual);
        double share = 0;
        // The percent is measured up to the report date here, so it may be lower than the
        // completion percent that the first branch writes.
        m_RollUp.PercentOfWorkingTime(job, cal, report, &share);
        job->SetReportPerformDuration(share);
    }
    return S_OK;
}

// Sums the leaf jobs below a group and writes the totals into the group's own cells. It reads what
// the leaves hold at that moment, so changed leaves must be brought up to date first.
HRESULT CJobEarnedValue::RollUpGroupPerformance(ILine* group, ILine* tree)
{
    if (!group || !m_Ctx.faces.plan)
        return E_INVALIDARG;
    double actual = 0, planned = 0, performed = 0;
    // The leaf jobs at every depth, in the walk's order, each lent for the
    // visit (by levels where the plan's jobs allow it); a walk that fails
    // sums nothing, as an empty list of them did.
    const GUID jobType = m_Ctx.faces.plan->LineType(LT_JOB);
    const HRESULT walked = ForEachSubLineOfType(tree, group, jobType, [&](ILine* sub) {
        // A job with jobs of its own is passed over, because its leaves are visited as well. For a
        // group holding one leaf of 5 and a subgroup with leaves of 10 and 20, the sum is 35;
        // adding the subgroup's own 30 would make it 65.
        if (SubLineCount(sub, jobType, 1) != 0)
            return;
        auto leaf = Query<IPlanJobLine>(sub);
        if (!leaf)
            return;
        double v = 0;
        if (SUCCEEDED(leaf->GetPerformedWorksActualCost(&v)))
            actual += v;
        // The two base costs are taken only from leaves that have a line in the base plan, while
        // the actual cost above counts for each leaf. A group may thus show actual cost with no
        // planned cost beside it.
        if (m_Ctx.BasePlanLine(leaf)) {
            double p = 0, q = 0;
            leaf->GetPlanedWorksBaseCost(&p);
            leaf->GetPerformedWorksBaseCost(&q);
            planned += p;
            performed += q;
        }
    });
    if (FAILED(walked))
        actual = planned = performed = 0;
    auto job = Query<IPlanJobLine>(group);
    if (!job)
        return E_INVALIDARG;
    // The sums are written even after a failed walk, as zeros, so the group does not keep totals
    // from an earlier pass.
    job->SetPerformedWorksActualCost(actual);
    job->SetPlanedWorksBaseCost(planned);
    job->SetPerformedWorksBaseCost(performed);
    return S_OK;
}

// --- the base-plan comparison

HRESULT CJobEarnedValue::UpdatePlannedBaseCost(IPlanJobLine* job)
{
    // Finds how much of the base plan's cost should have been spent by the report date: nothing
    // before the base start, the whole base cost after the base finish, and a sum of the base
    // line's price distribution in between.
    int set = 0;
    if (const HRESULT hr = ReportDateSetFor(job, &set); FAILED(hr))
        return hr;
    // Without a report date the base-plan line is not looked for.
    kv::ComPtr<ILine> base;
    if (set == 0 || !(base = m_Ctx.BasePlanLine(job)))
        return job->SetPlanedWorksBaseCost(0.0);
    SYSTEMTIME bs{}, bf{}, rep{};
    GetCellDate(base, u"StartDate", &bs);
    GetCellDate(base, u"FinishDate", &bf);
    job->GetReportDate(&rep);
    if (!SystemTimeIsSet(&rep))
        return 1;
    const SPlanDate baseStart = DateFromSystemTime(bs), baseFinish = DateFromSystemTime(bf);
    SPlanDate report = DateFromSystemTime(rep);
    if (DateLess(report, baseStart))
        return job->SetPlanedWorksBaseCost(0.0);
    if (DateGreater(report, baseFinish)) {
        double cost = 0;
        job->GetBaseCost(&cost);
        return job->SetPlanedWorksBaseCost(cost);
    }
    kv::ComPtr<IForm> form;
    // The plan needs no check of its own: without one the flag read above has already failed and
    // the method has returned.
    form.Attach(m_Ctx.faces.plan->GetForm());
    kv::ComPtr<_IData> calData;
    if (!form || !GetFormPropertyData(form, u"Calendar", calData.GetAddressOf()))
        return S_OK;
    auto cal = Query<ICalendarSettings>(calData);
    // Without calendar settings the cell is left as it was, although the answer is S_OK. The same
    // holds below when the base line offers no price distribution, so success does not prove that
    // a new value was written.
    if (!cal)
        return S_OK;
    // The tests against the base start and finish used the report date as given; it is moved only
    // now, for the sum. The base line's calendar is used for the move, while the shifts below are
    // read for the job's own line.
    MoveToPreviousWorkingDay(report, cal, LineGuid(base));
    SPlanDate end = DateLess(report, baseFinish) ? report : baseFinish;
    SCalendarDay dayRead;
    const SCalendarDay& day = CalendarDayOf(cal, LineGuid(job), end, dayRead);
    if (day.working) {
        int mark = -1;
        for (const SPlacedShift& sh : day.shifts) {
            if (sh.overnight)
                mark = -1;
            else if (sh.finish / 60 < end.hour)
                mark = sh.finish;
        }
        // A mark of -1 means that no shift finish was picked, and the end then keeps its own time.
        // Otherwise the mark is counted in minutes from the start of the same day: 1020 puts the
        // end at 17:00.
        if (mark >= 0)
            end = FromMinutes(ToMinutes(DayStart(end)) + mark);
    }
    kv::ComPtr<_IData> sumData;
    if (FAILED(GetCellData(base, u"SumPriceDistribution", sumData.GetAddressOf())))
        return S_OK;
    auto sum = Query<ISumPriceDistribution>(sumData);
    if (!sum)
        return S_OK;
    sum->SetForm(form);
    double pv = 0;
    const HRESULT hr = sum->SumBetween(form, base, bs, ToSystemTime(end), &pv);
    if (FAILED(hr))
        return hr;
    return job->SetPlanedWorksBaseCost(pv);
}

// Values the performed share of the job at base-plan prices: the percent is turned into a date on
// the base line, and the base cost is summed up to that date. It relies on the percent and the
// actual cost that UpdateReportDateState has written.
HRESULT CJobEarnedValue::UpdatePerformedBaseCost(IPlanJobLine* job)
{
    int set = 0;
    if (const HRESULT hr = ReportDateSetFor(job, &set); FAILED(hr))
        return hr;
    auto none = [job] {
        job->SetPerformedWorksBaseVolume(0.0);
        return job->SetPerformedWorksBaseCost(0.0);
    };
    kv::ComPtr<ILine> base;
    if (set == 0 || !(base = m_Ctx.BasePlanLine(job)))
        return none();
    const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
    const SPlanDate finish = JobDate(job, &IPlanJobLine::GetFinishDate);
    double p = 0;
    GetCellDouble(job, u"ReportPerformDuration", &p);
    if (IsNearlyEqual(p, 0) && DateNotEqual(start, finish))
        return none();
    // A job that starts and finishes at the same moment has no duration to take a percent of. It
    // counts as fully performed when it has actual cost or volume and the report date lies after
    // its start, and as not performed otherwise.
    if (!DateNotEqual(start, finish)) {
        double ac = 0, av = 0;
        job->GetPerformedWorksActualCost(&ac);
        job->GetPerformedWorksActualVolume(&av);
        const SPlanDate report = JobDate(job, &IPlanJobLine::GetReportDate);
        if ((IsNearlyEqual(ac, 0) && IsNearlyEqual(av, 0)) || !DateGreater(report, start))
            return none();
        p = 100;
    }
    auto cal = JobCalendar(job);
    if (!cal)
        return E_FAIL;
    SYSTEMTIME bs{}, bf{};
    GetCellDate(base, u"StartDate", &bs);
    GetCellDate(base, u"FinishDate", &bf);
    const SPlanDate baseStart = DateFromSystemTime(bs), baseFinish = DateFromSystemTime(bf);
    const GUID baseId = LineGuid(base);
    SPlanDate D = baseStart;
    m_RollUp.DateAtPercent(base, cal, D, p);
    // Moves the date forward off the days marked kDayOff; a holiday does not move it. The guard
    // ends the search in a calendar with nothing but days off, and a failed calendar read ends it
    // too.
    for (int guard = 0; guard <= kMaxIdleDays; ++guard) {
        int type = 0, shiftSet = 0, mark = 0;
        if (FAILED(cal->GetDay(baseId, D.day, D.month, D.year, &type, &shiftSet, &mark)) || type != kDayOff)
            break;
        D = PlusDays(D, 1);
    }
    if (SameDay(D, baseStart))
        D = baseStart;
    double completion = 0;
    job->GetCompletionPer(&completion);
    SPlanDate R = baseStart;
    // A second date is taken on the base line, this time from the job's completion percent. It may
    // replace the first one as the end of the sum, but only under the test below.
    m_RollUp.DateAtPercent(base, cal, R, completion);
    kv::ComPtr<IForm> form;
    form.Attach(m_Ctx.faces.plan->GetForm());
    kv::ComPtr<_IData> sumData;
    if (FAILED(GetCellData(base, u"SumPriceDistribution", sumData.GetAddressOf())))
        return E_FAIL;
    auto sum = Query<ISumPriceDistribution>(sumData);
    if (!sum)
        return E_FAIL;
    sum->SetForm(form);
    SPlanDate end = D;
    double ev = 0;
    // The completion date takes over only when it falls on the same day as D and not after it.
    // With D on the 12th at 17:00, a completion date on the 12th at 14:00 ends the sum at 14:00,
    // while one on the 11th leaves the end at D.
    if (!DateLess(R, DayStart(D)) && !DateGreater(R, D)) {
        // When the completion date is exactly the base finish and D has reached it too, the whole
        // distribution is summed instead of a period of it.
        if (!DateGreater(baseFinish, D) && !DateNotEqual(baseFinish, R)) {
            const HRESULT hr = sum->SumAll(form, base, &ev);
            if (FAILED(hr))
                return hr;
            return job->SetPerformedWorksBaseCost(ev);
        }
        end = R;
    }
    const HRESULT hr = sum->SumBetween(form, base, bs, ToSystemTime(end), &ev);
    if (FAILED(hr))
        return hr;
    return job->SetPerformedWorksBaseCost(ev);
}

namespace {

// The costs behind the indicators: ev is the base cost of the performed work, pv the base cost of
// the planned work, ac the actual cost and bac the job's whole base cost. They start at zero.
struct SEarned {
    double ev = 0, pv = 0, ac = 0, bac = 0;
};

SEarned ReadEarned(IPlanJobLine* job)
{
    SEarned v;
    job->GetPerformedWorksBaseCost(&v.ev);
    job->GetPlanedWorksBaseCost(&v.pv);
    job->GetPerformedWorksActualCost(&v.ac);
    job->GetBaseCost(&v.bac);
    return v;
}

// One indicator of the earned value over the planned (`pv`) or the actual
// (`ac`) cost.
HRESULT WriteEarned(IPlanJobLine* job, HRESULT (IPlanJobLine::*put)(double) noexcept,
                    double (*rule)(double, double) noexcept, double SEarned::*against)
{
    if (!job)
        return E_INVALIDARG;
    const SEarned v = ReadEarned(job);
    // The earned value goes to each rule as the first argument, and the member pointer picks the
    // cost it is held against. Swapping the two would turn the sign of a variance and invert an
    // index.
    return (job->*put)(rule(v.ev, v.*against));
}

}  // namespace

HRESULT CJobEarnedValue::UpdateScheduleVariance(IPlanJobLine* job)
{
    return WriteEarned(job, &IPlanJobLine::SetDeviationFormCalPlan, ScheduleVariance, &SEarned::pv);
}

HRESULT CJobEarnedValue::UpdateCostVariance(IPlanJobLine* job)
{
    return WriteEarned(job, &IPlanJobLine::SetDeviationFromCost, CostVariance, &SEarned::ac);
}

HRESULT CJobEarnedValue::UpdateCostIndex(IPlanJobLine* job)
{
    return WriteEarned(job, &IPlanJobLine::SetDeviationCostIndex, CostIndex, &SEarned::ac);
}

HRESULT CJobEarnedValue::UpdateScheduleIndex(IPlanJobLine* job)
{
    return WriteEarned(job, &IPlanJobLine::SetDeviationCalPlanIndex, ScheduleIndex, &SEarned::pv);
}

// Writes the same four cells as the single methods above, but reads the costs once for all of
// them. The first failed write ends it, and the cells after that one keep their old values.
HRESULT CJobEarnedValue::UpdateVariancesAndIndices(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    const SEarned v = ReadEarned(job);
    HRESULT hr = job->SetDeviationFormCalPlan(ScheduleVariance(v.ev, v.pv));
    if (FAILED(hr) || FAILED(hr = job->SetDeviationFromCost(CostVariance(v.ev, v.ac))) ||
        FAILED(hr = job->SetDeviationCostIndex(CostIndex(v.ev, v.ac))))
        return hr;
    return job->SetDeviationCalPlanIndex(ScheduleIndex(v.ev, v.pv));
}

HRESULT CJobEarnedValue::UpdateEfficiencyKoef(IPlanJobLine* job)
{
    int set = 0;
    if (const HRESULT hr = ReportDateSetFor(job, &set); FAILED(hr))
        return hr;
    if (set == 0)
        return job->SetEfficiencyKoef(0.0);
    kv::ComPtr<IForm> form;
    form.Attach(m_Ctx.faces.plan->GetForm());
    CAUUID ids{};
    if (!form || FAILED(form->GetMasterIDs(&ids)))
        return E_FAIL;
    // The count is copied before the array is freed. The array was allocated by GetMasterIDs and
    // belongs to the caller, so it is released on both ways out below.
    const ULONG masters = ids.cElems;
    CoTaskMemFree(ids.pElems);
    // The coefficient is worked out only for a form with exactly one master. Otherwise the cell
    // stays as it is, and the answer 1, being a success code, lets the pass go on to its next
    // step.
    if (masters != 1)
        return 1;
    const bool hasLines = SubLineCount(m_Ctx.faces.plan->Root(RT_BASE_PLAN), GUID_NULL, 1) > 0;
    const SEarned v = ReadEarned(job);
    return job->SetEfficiencyKoef(EfficiencyKoef(v.ev, v.bac, v.ac, hasLines));
}

HRESULT CJobEarnedValue::UpdateEstimateAtCompletion(IPlanJobLine* job)
{
    int set = 0;
    if (const HRESULT hr = ReportDateSetFor(job, &set); FAILED(hr))
        return hr;
    int minutes = 0;
    job->GetPerformedMinutes(&minutes);
    double cost = 0;
    job->GetCost(&cost);
    // The dates are read only for a job with performed time on a set report date.
    if (minutes != 0 && set != 0) {
        const SPlanDate start = JobDate(job, &IPlanJobLine::GetStartDate);
        const SPlanDate report = JobDate(job, &IPlanJobLine::GetReportDate);
        // The estimate needs a base-plan line and a report date that is not before the job's
        // start. In all other cases the job's own cost stands as the estimate.
        if (m_Ctx.BasePlanLine(job) && !DateLess(report, start)) {
            const SEarned v = ReadEarned(job);
            double cpi = 0;
            // The cost index is read back from its cell, so UpdateVariancesAndIndices must have
            // run for this job before.
            job->GetDeviationCostIndex(&cpi);
            return job->SetPreliminaryEstimateEnd(EstimateAtCompletion(v.ev, v.bac, v.ac, cpi, cost));
        }
    }
    return job->SetPreliminaryEstimateEnd(cost);
}

HRESULT CJobEarnedValue::UpdateDeviationCompletion(IPlanJobLine* job)
{
    int set = 0;
    if (const HRESULT hr = ReportDateSetFor(job, &set); FAILED(hr))
        return hr;
    GUID base{};
    job->GetBaseLineID(&base);
    if (set == 0 || base == GUID_NULL)
        return job->SetDeviationCompletion(0.0);
    double bac = 0, estimate = 0;
    job->GetBaseCost(&bac);
    // This reads the cell written by UpdateEstimateAtCompletion, which therefore has to come
    // first.
    job->GetPreliminaryEstimateEnd(&estimate);
    return job->SetDeviationCompletion(DeviationCompletion(bac, estimate));
}

// --- the finish step's pass

int CJobEarnedValue::CalcReportDateIndicators()
{
    // Without a plan the pass ends before the changed jobs are taken, so they remain in the
    // engine.
    if (!m_Ctx.faces.plan)
        return 0;
    const SRecalcFaces& e = m_Ctx.faces;
    // Taken out of the engine first: the steps below may add jobs for the next pass.
    const std::vector<GUID> jobs = e.posting->TakePerformanceJobs();
    // The flag ownResources is filled in only for groups. A leaf has it false and is measured all
    // the same, because the first loop below skips only groups without resources of their own.
    struct SEntry {
        kv::ComPtr<IPlanJobLine> job;
        bool group;
        bool ownResources;
    };
    const GUID jobType = e.plan->LineType(LT_JOB);
    // Only a group's own resources are asked for.
    // Each entry holds its job (a job line is its own ILine), so that the
    // pass below climbs from lines it holds.
    auto entryOf = [&](kv::ComPtr<IPlanJobLine>&& job) {
        ILine* const line = job.Get();
        // A sub-job of its own answers before the whole tree below is counted.
        const bool group = SubLineCount(line, jobType, 1) > 0 || SubLineCount(line, jobType, 0) > 0;
        const bool ownResources = group && (SubLineCount(line, e.plan->LineType(LT_MACHINE), 1) > 0 ||
                                            SubLineCount(line, e.plan->LineType(LT_MATERIAL), 1) > 0 ||
                                            SubLineCount(line, e.plan->LineType(LT_COST), 1) > 0);
        // The job is moved into the entry last, since the counts above still use the line it
        // holds.
        return SEntry{std::move(job), group, ownResources};
    };
    std::vector<SEntry> entries;
    for (const GUID& id : jobs)
        if (auto job = m_Ctx.JobsRootJob(id))
            entries.push_back(entryOf(std::move(job)));
    // The groups above a changed job sum it up: they are brought up to date
    // with it, so that the set only needs the jobs that changed.
    common::FlatMap<GUID, char, GuidHash> seen;
    seen.Reserve(jobs.size());
    // The changed jobs are marked before any climb begins. A climb that meets one of them may stop
    // there, because that job climbs to the higher groups from its own entry.
    for (const GUID& id : jobs)
        seen.TryEmplace(id);
    // The pass moves no line: whether the jobs root has a line above it is
    // asked once, and a job right below it has no owner to look for.
    ILine* ownerlessRoot = OwnerlessJobsRoot(e);
    auto ownerOf = [ownerlessRoot](ILine* line, kv::ComPtr<IPlanJobLine>& owner) {
        owner = nullptr;
        if (BelowOwnerlessRoot(line, ownerlessRoot))
            return false;
        return FindOwnerJob(line, owner.ReleaseAndGetAddressOf());
    };
    // Every line the climb stands on is held by an entry: the changed job's
    // own, then each owner's, handed to its entry before the climb goes on
    // from it (the list may grow and move its entries, not the jobs).
    // The jobs of one host climb to the same owners: after the first of
    // them the climb would stop at an owner seen already.
    kv::ComPtr<IUnknown> lastHost;
    // The bound is fixed before the list grows, so the owners added on the way are not climbed
    // from again. Entries are reached by index because adding one may move the list in memory.
    for (size_t i = 0, n = entries.size(); i < n; ++i) {
        kv::ComPtr<IUnknown> jobHost;
        if (SUCCEEDED(entries[i].job->GetHost(jobHost.GetAddressOf())) && jobHost) {
            // Only the host of the last job that gave one is remembered, so this saves work for
            // neighbours in the list. Jobs of one host that lie apart climb again and stop at the
            // first owner seen.
            if (jobHost.Get() == lastHost.Get())
                continue;
            lastHost = std::move(jobHost);
        }
        kv::ComPtr<IPlanJobLine> host;
        for (ILine* cur = entries[i].job.Get(); ownerOf(cur, host);) {
            const GUID id = LineGuid(host);
            // An owner met before already has its own owners in the list or about to be added.
            // With jobs A and B in group G inside group H, A adds G and H, and B stops at G.
            if (!seen.TryEmplace(id).second)
                break;
            // The raw pointer is taken before the owner is moved away; the new entry keeps that
            // job alive for the next round.
            cur = host.Get();
            entries.push_back(entryOf(std::move(host)));
        }
    }
    // Every job's steps read the flag: it is read once for the pass, and
    // forgotten when the pass ends however it ends.
    m_ReportDateSet = {};
    SReportDateSet flag;
    flag.hr = ReadIsReportDateSet(&flag.set);
    flag.known = true;
    m_ReportDateSet = flag;
    struct SForget {
        SReportDateSet& flag;
        ~SForget() { flag = {}; }
    } forget{m_ReportDateSet};
    // A failing step is answered, but the remaining jobs are still brought up
    // to date: the set they came from is already empty.
    HRESULT result = S_OK;
    auto common = [this](IPlanJobLine* job) {
        HRESULT hr = S_OK;
        // The order matters: the estimate reads the cost index written by the first step, and the
        // completion deviation reads the estimate. A failure ends the chain for this job, so later
        // steps do not work from cells that were not renewed.
        for (auto step : {&CJobEarnedValue::UpdateVariancesAndIndices, &CJobEarnedValue::UpdateEfficiencyKoef,
                          &CJobEarnedValue::UpdateEstimateAtCompletion, &CJobEarnedValue::UpdateDeviationCompletion})
            if (FAILED(hr = (this->*step)(job)))
                break;
        return hr;
    };
    // The entries lend their jobs to the steps below.
    SLetGoStepJob letGo{m_Ctx.job};
    // First the jobs that measure their own resources, then the sums of the groups.
    for (const SEntry& entry : entries) {
        // A group without resources of its own has nothing to measure here; its costs come only
        // from the sums in the second loop.
        if (entry.group && !entry.ownResources)
            continue;
        m_Ctx.job.Lend(entry.job.Get());
        // The answers of these three steps are not looked at. The result of the pass reports only
        // the first failure among the indicator steps that follow.
        UpdateReportDateState(entry.job);
        UpdatePlannedBaseCost(entry.job);
        UpdatePerformedBaseCost(entry.job);
        if (const HRESULT hr = common(entry.job); FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    // The groups wait until all measured jobs are done, because their sums read the leaves' cells.
    // Their order among themselves does not matter, since no group reads another group's sums. A
    // group with its own resources goes through both loops, and the sums replace the costs from
    // the first.
    for (const SEntry& entry : entries) {
        if (!entry.group)
            continue;
        m_Ctx.job.Lend(entry.job.Get());
        // The entries lie below the jobs root when it has no line above it.
        RollUpGroupPerformance(entry.job, ownerlessRoot);
        if (const HRESULT hr = common(entry.job); FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    m_Ctx.ReleaseJob();
    return result;
}

// --- the deviations from the base plan

namespace {

// The id starts as GUID_NULL, so a getter that writes nothing counts as no base plan.
bool HasBasePlan(IPlanJobLine* job)
{
    GUID base{};
    job->GetBaseLineID(&base);
    return base != GUID_NULL;
}

// "%d дн" with the working days between the base date and the current one,
// negative when the current date is the earlier; 1 when there is nothing to compare.
HRESULT WriteDateDeviation(IPlanJobLine* job, ICalendarSettings* calendar,
                           HRESULT (IPlanJobLine::*getBase)(SYSTEMTIME*) noexcept,
                           HRESULT (IPlanJobLine::*getCurrent)(SYSTEMTIME*) noexcept,
                           HRESULT (IPlanJobLine::*put)(BSTR) noexcept)
{
    if (!job)
        return E_INVALIDARG;
    // An outer job is left alone: its deviation cell is not written, and the answer is still S_OK.
    if (IsOuterJob(job))
        return S_OK;
    SYSTEMTIME baseSt{}, currentSt{};
    (job->*getBase)(&baseSt);
    (job->*getCurrent)(&currentSt);
    if (!HasBasePlan(job) || IsUnset(baseSt))
        return 1;
    const SPlanDate base = DateFromSystemTime(baseSt), current = DateFromSystemTime(currentSt);
    // The two dates are put in order so that the count can run forward; the sign is put back when
    // the text is written.
    const bool early = DateLess(current, base);
    SPlanDate a = early ? current : base;
    const SPlanDate b = early ? base : current;
    const GUID id = LineGuid(job);
    int count = 0;
    // The earlier day is counted and the later one is not. From Friday 8:00 to Tuesday 8:00, with
    // the weekend off, Friday and Monday count, giving 2, or -2 when the current date is the
    // earlier. At kMaxCountedDays the walk stops with the days counted so far.
    for (int n = 0; DateLess(a, b) && n < kMaxCountedDays; ++n, a = PlusDays(a, 1)) {
        int type = 0, shiftSet = 0, mark = 0;
        // A missing calendar or a failed read gives an empty text rather than a partial count. For
        // equal dates the loop does not run, so the calendar is not needed and 0 is written.
        if (!calendar || FAILED(calendar->GetDay(id, a.day, a.month, a.year, &type, &shiftSet, &mark)))
            return (job->*put)(kv::Bstr(u""));
        if (type != kDayOff && type != kHoliday)
            ++count;
    }
    return (job->*put)(kv::Bstr(DaysText(early ? -count : count)));
}

}  // namespace

HRESULT CJobEarnedValue::CalcJobStartDeviation(ICalendarSettings* calendar, IPlanJobLine* job)
{
    // With no job given, the job of the current step is used. CalcJobFinishDeviation has no such
    // fallback and answers E_INVALIDARG.
    return WriteDateDeviation(job ? job : m_Ctx.job.Get(), calendar, &IPlanJobLine::GetBaseStartDate,
                              &IPlanJobLine::GetStartDate, &IPlanJobLine::SetStartDateDeviation);
}

HRESULT CJobEarnedValue::CalcJobFinishDeviation(IPlanJobLine* job, ICalendarSettings* calendar)
{
    return WriteDateDeviation(job, calendar, &IPlanJobLine::GetBaseFinishDate, &IPlanJobLine::GetFinishDate,
                              &IPlanJobLine::SetFinishDateDeviation);
}

HRESULT CJobEarnedValue::CalcJobDurationDeviation(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    if (!HasBasePlan(job))
        return 1;
    // Both durations are taken as day numbers from their texts. The result is positive when the
    // job has grown: 12 days now against 10 in the base plan give 2.
    PutDays(job, &IPlanJobLine::SetDurationDeviation,
            DayTextNumber(job, &IPlanJobLine::GetDuration) - DayTextNumber(job, &IPlanJobLine::GetBaseDuration));
    return S_OK;
}

HRESULT CJobEarnedValue::CalcJobCostDeviation(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    if (!HasBasePlan(job))
        return 1;
    double cost = 0, base = 0;
    job->GetCost(&cost);
    job->GetBaseCost(&base);
    // A positive result means the job costs more than the base plan. Rounding to two places also
    // removes the binary remainder of the subtraction: 0.3 - 0.1 leaves 0.19999999999999998, which
    // is stored as 0.2.
    return job->SetCostDeviation(RoundTo(cost - base, 2));
}

HRESULT CJobEarnedValue::CalcJobVolumeDeviation(IPlanJobLine* job)
{
    if (!job)
        return E_INVALIDARG;
    if (!HasBasePlan(job))
        return 1;
    double volume = 0, base = 0;
    job->GetVolume(&volume);
    job->GetBaseVolume(&base);
    // Volumes keep six places where costs keep two, so small differences in quantity are not
    // rounded away.
    return job->SetVolumeDeviation(RoundTo(volume - base, 6));
}

}  // namespace osgard::jobproc
