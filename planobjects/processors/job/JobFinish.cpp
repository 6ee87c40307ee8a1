// The job processor's finish step: the hierarchical numbers, the cost totals
// of the marked jobs, the sums of the marked groups, the performance of the
// changed jobs and the earned-value indicators as of the report date.
#include "processors/job/JobLineProc.h"

#include "processors/job/JobProcHelpers.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace osgard::jobproc {

int CJobLineProc::RecalcAll()
{
    ChangesDone();
    m_Performance.RestorePerformedFinishDates();
    m_bGroupQuantityGuard = 0;
    m_bMachinesQuantity = 0;
    if (m_Ctx.faces.plan) {
        m_Ctx.faces.posting->SetDurationEdited(false);
        m_Ctx.faces.posting->SetMachineDatesMode(1);
    }
    return 0;
}

int CJobLineProc::Finish()
{
    if (!m_Ctx.faces.plan)
        return 0;
    struct SKeepLines {
        SJobContext::SFinishLines& kept;
        explicit SKeepLines(SJobContext::SFinishLines& k) : kept(k) { kept.active = true; }
        ~SKeepLines()
        {
            kept.active = false;
            kept.lines.Clear();
        }
    } keep{m_Ctx.finishLines};
    ChangesDone();
    if (m_Ctx.faces.posting->JobFinishWorkRequested())
        RenumberJobs();
    CalcCostTotals();
    AggregateMarkedGroups();
    // The shares written as lines came in were worked out from the costs known
    // then: once the costs are summed anew, so are the shares.
    if (m_bCostsChanged) {
        kv::ComPtr<IForm> form;
        form.Attach(m_Ctx.faces.plan->GetForm());
        UpdateContractPriceShares(form);
        m_bCostsChanged = false;
    }
    m_bDurationsConverted = 0;
    m_Performance.RecalcChangedJobsPerformance();
    m_RollUp.RollUpMarkedGroups();
    m_EarnedValue.CalcReportDateIndicators();
    m_Float.UpdateMarkedFloat();
    m_Ctx.ReleaseJob();
    return 0;
}

void CJobLineProc::RenumberJobs()
{
    const SRecalcFaces& e = m_Ctx.faces;
    const GUID jobType = e.plan->LineType(LT_JOB);
    struct SParent {
        kv::ComPtr<ILine> line;
        std::u16string prefix;
    };
    std::vector<SParent> stack;
    auto numberBelow = [&](ILine* parent, const std::u16string& prefix) {
        long long ordinal = 0;
        for (const auto& sub : SubLines(parent, jobType, 1)) {
            auto job = Query<IPlanJobLine>(sub);
            if (!job)
                continue;
            std::u16string number = prefix + NumberText(++ordinal);
            job->SetNumber(kv::Bstr(number));
            if (SubLineCount(sub, jobType, 1) > 0)
                stack.push_back({sub, std::move(number)});
        }
    };
    numberBelow(e.plan->Root(RT_JOBS), u"");
    while (!stack.empty()) {
        SParent parent = std::move(stack.back());
        stack.pop_back();
        numberBelow(parent.line, parent.prefix + u".");
    }
}

int CJobLineProc::CalcCostTotals()
{
    const SRecalcFaces& e = m_Ctx.faces;
    const std::vector<GUID> jobs = m_CostTotalJobs.Take();
    for (const GUID& id : jobs) {
        auto line = m_Ctx.JobsRootLine(id);
        auto job = Query<IPlanJobLine>(line);
        if (!job)
            continue;
        if (!IsOuterJob(job)) {
            double wage = 0, machines = 0, materials = 0, users = 0;
            for (const auto& sub : SubLines(line, GUID_NULL, 0)) {
                GUID type{};
                sub->GetType(&type);
                if (type == e.plan->LineType(LT_COST)) {
                    kv::ComPtr<IPlanJobLine> owner;
                    if (FindOwnerJob(sub, owner.GetAddressOf()))
                        wage = m_Costs.GetDistributionCost(sub);
                } else if (type == e.plan->LineType(LT_MACHINE)) {
                    machines += m_Costs.GetDistributionCost(sub);
                } else if (type == e.plan->LineType(LT_MATERIAL)) {
                    materials += m_Costs.GetDistributionCost(sub);
                } else if (type == e.plan->LineType(LT_EXTRA_COST)) {
                    double total = 0;
                    GetCellDouble(sub, u"CostTotal", &total);
                    users += total;
                }
            }
            job->SetCostWage(wage);
            job->SetCostWageMach(0.0);
            job->SetCostMachines(machines);
            job->SetCostMaterials(materials);
            job->SetUsersCost(users);
            double before = 0, after = 0;
            job->GetCost(&before);
            job->SetCost(wage + machines + materials + users);
            job->GetCost(&after);
            if (std::memcmp(&before, &after, sizeof before) != 0)
                m_bCostsChanged = true;
            m_nSharesIdleStep = 0;
            m_Performance.CalcResidualCost(job);
            m_EarnedValue.CalcJobCostDeviation(job);
            // The daily distribution follows the costs it sums.
            e.posting->AddCostDistribJob(line);
        }
        e.posting->AddPerformanceJob(id);
    }
    return 0;
}

int CJobLineProc::AggregateMarkedGroups()
{
    if (m_GroupJobs.empty() || !m_Ctx.faces.plan)
        return 0;
    const SRecalcFaces& e = m_Ctx.faces;
    // Every group above a marked group is marked too.
    for (size_t i = 0; i < m_GroupJobs.size(); ++i) {
        const GUID id = m_GroupJobs[i];
        auto line = m_Ctx.JobsRootLine(id);
        if (!line)
            continue;
        if (HasSubJobs(line))
            m_RollUp.RecalcJobAndAncestors(line);
        int level = 0;
        line->GetLevel(&level);
        if (level != 1) {
            kv::ComPtr<IUnknown> host;
            line->GetHost(host.GetAddressOf());
            if (auto hostLine = Query<ILine>(host))
                m_GroupJobs.Add(LineGuid(hostLine));
        }
    }
    // Deeper groups first, so that each group sums sub-groups already summed.
    struct SEntry {
        kv::ComPtr<ILine> line;
        int level;
    };
    std::vector<SEntry> entries;
    for (const GUID& id : m_GroupJobs) {
        if (auto line = m_Ctx.JobsRootLine(id)) {
            int level = 0;
            line->GetLevel(&level);
            entries.push_back({line, level});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SEntry& a, const SEntry& b) { return a.level > b.level; });
    for (const SEntry& entry : entries)
        AggregateGroup(entry.line);
    kv::ComPtr<IForm> form;
    form.Attach(e.plan->GetForm());
    UpdateContractPriceShares(form);
    m_bCostsChanged = false;
    m_GroupJobs.clear();
    m_bAllGroupsMarked = false;
    m_RollUp.RollUpMarkedGroups();
    return 0;
}

HRESULT CJobLineProc::AggregateGroup(ILine* groupLine)
{
    auto group = Query<IPlanJobLine>(groupLine);
    if (!group)
        return E_POINTER;
    const SRecalcFaces& e = m_Ctx.faces;
    double cost = 0, materials = 0, machines = 0, users = 0, wage = 0, wageMach = 0, labour = 0, labourMach = 0;
    int brigades = 0, machineCount = 0;
    kv::ComPtr<IForm> form;
    form.Attach(e.plan->GetForm());
    SYSTEMTIME projectStart{}, projectFinish{};
    GetProjectDates(form, &projectStart, &projectFinish);
    const bool startSet = SystemTimeIsSet(&projectStart);
    // Without a project start the dates count from day 0 of a month.
    auto minutesOf = [startSet](const SYSTEMTIME& st) -> int64_t {
        if (startSet)
            return ToMinutes(DateFromSystemTime(st));
        return (int64_t(st.wDay) * 24 + st.wHour) * 60 + st.wMinute;
    };
    bool any = false;
    int64_t s = 0, f = 0;
    SYSTEMTIME first{};
    for (const auto& sub : SubLines(groupLine, e.plan->LineType(LT_JOB), 1)) {
        auto job = Query<IPlanJobLine>(sub);
        if (!job)
            return E_INVALIDARG;
        auto add = [&job](HRESULT (IPlanJobLine::*get)(double*) noexcept, double& sum) {
            double v = 0;
            if (SUCCEEDED((job.Get()->*get)(&v)))
                sum += v;
        };
        add(&IPlanJobLine::GetCost, cost);
        add(&IPlanJobLine::GetCostMaterials, materials);
        add(&IPlanJobLine::GetCostMachines, machines);
        add(&IPlanJobLine::GetUsersCost, users);
        add(&IPlanJobLine::GetCostWage, wage);
        add(&IPlanJobLine::GetCostWageMach, wageMach);
        add(&IPlanJobLine::GetLabour, labour);
        add(&IPlanJobLine::GetLabourMach, labourMach);
        int b = 0, m = 0;
        job->GetBrigadesQuantity(&b);
        job->GetMachinesQuantity(&m);
        brigades += b;
        machineCount += m;
        SYSTEMTIME js{}, jf{};
        job->GetStartDate(&js);
        job->GetFinishDate(&jf);
        const int64_t a = minutesOf(js), z = minutesOf(jf);
        if (!any || a < s) {
            s = a;
            first = js;
        }
        if (!any || z > f)
            f = z;
        any = true;
    }
    group->SetCost(cost);
    m_nSharesIdleStep = 0;
    group->SetCostMaterials(materials);
    group->SetCostMachines(machines);
    group->SetUsersCost(users);
    group->SetCostWage(wage);
    group->SetCostWageMach(wageMach);
    group->SetLabour(labour);
    group->SetLabourMach(labourMach);
    group->SetBrigadesQuantity(brigades);
    group->SetMachinesQuantity(machineCount);

    const int64_t span = f > s ? f - s : 0;
    const int D = int((span + 1439) / 1440);
    if (startSet) {
        kv::ComPtr<_IData> calData;
        if (!form || !GetFormPropertyData(form, u"Calendar", calData.GetAddressOf()))
            return 1;
        auto calendar = Query<ICalendarSettings>(calData);
        if (!calendar)
            return 1;
        SPlanDate day = DateFromSystemTime(first);
        int working = 0;
        for (int i = 0; i < D; ++i, day = PlusDays(day, 1))
            if (IsWorkingDay(calendar, GUID_NULL, day))
                ++working;
        group->SetDuration(kv::Bstr(DaysText(working)));
    }
    int unit = 0;
    kv::ComPtr<_IData> unitData;
    if (form && GetFormPropertyData(form, u"GroupTypeUnit", unitData.GetAddressOf()) && unitData &&
        SUCCEEDED(unitData->get_Int(&unit))) {
        const std::u16string text = unit >= 0 && unit <= 2 ? DurationUnitText(unit, D) : u"Error!!!";
        group->SetDurationMinute(kv::Bstr(text));
    }

    kv::ComPtr<ICalendarSettings> calendar;
    const HRESULT hr = JobCalendarOf(group, calendar);
    if (FAILED(hr))
        return hr;
    const bool outer = IsOuterJob(group) != 0;
    m_EarnedValue.CalcJobStartDeviation(calendar, group);
    m_EarnedValue.CalcJobFinishDeviation(group, calendar);
    if (!outer)
        m_EarnedValue.CalcJobCostDeviation(group);
    e.posting->AddPerformanceJob(LineGuid(groupLine));
    if (!outer)
        m_EarnedValue.CalcJobDurationDeviation(group);
    return S_OK;
}

}  // namespace osgard::jobproc
