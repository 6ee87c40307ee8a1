// CJobTotals: the marks for the finish step, the cost totals of the marked
// jobs, the sums of the marked groups and the shares of the contract price.

#include "processors/job/JobTotals.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingDayTable.h"
#include "workingdays/WorkingTime.h"
#include "processors/job/JobCosts.h"
#include "processors/job/JobEarnedValue.h"
#include "processors/job/JobPerformance.h"
#include "processors/job/JobProcHelpers.h"
#include "processors/job/JobRollUp.h"

#include "common/Guarded.h"
#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <algorithm>
#include <cstring>

namespace osgard::jobproc {

using namespace workingdays;

namespace {

// The "РаботыРесурсы" roots of every master of the form.
HRESULT JobRoots(IForm* form, std::vector<kv::ComPtr<ILine>>& roots)
{
    CAUUID ids{};
    const HRESULT hr = form->GetMasterIDs(&ids);
    if (FAILED(hr))
        return hr;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<IMaster> master;
        kv::ComPtr<IProperty> prop;
        kv::ComPtr<ILine> set;
        if (FAILED(form->GetMaster(ids.pElems[i], master.GetAddressOf())) || !master ||
            FAILED(master->GetPropertyByName(u"РаботыРесурсы", prop.GetAddressOf())) || !prop ||
            FAILED(prop->GetDataSet(set.GetAddressOf())) || !set)
            continue;
        roots.push_back(set);
    }
    CoTaskMemFree(ids.pElems);
    return S_OK;
}

// The days of a working type among the D days from `day` on, as IsWorkingDay
// tells them one by one: within a calendar day scope from the calendar's
// summed table when the calendar answered for each of them (the table takes
// a day it gave no answer for as a working one, the walk as a day off).
int GroupWorkingDays(ICalendarSettings* calendar, SPlanDate day, int D)
{
    if (D <= 0)
        return 0;
    CWorkingDayTables* tables = CCalendarDayScope::Tables();
    if (tables && calendar && D < 100000 && day.year >= 1 && day.year < 65000 && day.month >= 1 &&
        day.month <= 12 && day.day >= 1 && day.day <= common::DaysInMonth(day.year, day.month) && day.hour < 24 &&
        day.minute < 60) {
        CWorkingDayTable& table = tables->For(calendar, GUID_NULL);
        const int64_t firstDay = ToMinutes(day) / kMinutesPerDay;
        if (table.Answered(firstDay, firstDay + D - 1))
            return int(table.WorkingTypeDays(firstDay, firstDay + D));
    }
    int working = 0;
    for (int i = 0; i < D; ++i, day = PlusDays(day, 1))
        if (IsWorkingDay(calendar, GUID_NULL, day))
            ++working;
    return working;
}

// Visits the jobs of every root: of the first level, or of every depth. A
// root whose walk fails counts as one without jobs: `sum`, when given, is put
// back to what it was before the root's walk.
HRESULT WalkRootJobs(IForm* form, int firstLevel, void (*visit)(IPlanJobLine*, void*), void* ctx,
                     double* sum = nullptr)
{
    if (!form)
        return E_POINTER;
    return common::Guarded([&] {
        std::vector<kv::ComPtr<ILine>> roots;
        const HRESULT hr = JobRoots(form, roots);
        if (FAILED(hr))
            return hr;
        // Each root's jobs are visited as its walk lends them, in the order
        // of its list, without a list of references to them (a line's own
        // walk does not fail once it began); those of every depth by levels
        // where the tree allows it.
        for (const auto& root : roots) {
            GUID type{};
            root->GetType(&type);
            const double before = sum ? *sum : 0;
            auto visitJob = [&](ILine* sub) {
                if (auto job = Query<IPlanJobLine>(sub))
                    visit(job, ctx);
            };
            const HRESULT walked = firstLevel ? ForEachSubLine(root.Get(), type, 1, visitJob)
                                              : ForEachSubLineOfType(root.Get(), root.Get(), type, visitJob);
            if (FAILED(walked) && sum)
                *sum = before;
        }
        return S_OK;
    }, E_FAIL);
}

}  // namespace

HRESULT SumFirstLevelJobCost(IForm* form, double* total)
{
    if (!total)
        return E_POINTER;
    *total = 0;
    return WalkRootJobs(
        form, 1,
        [](IPlanJobLine* job, void* ctx) {
            double cost = 0;
            if (SUCCEEDED(job->GetCost(&cost)))
                *static_cast<double*>(ctx) += cost;
        },
        total, total);
}

HRESULT UpdateContractPriceShares(IForm* form)
{
    double total = 0;
    HRESULT hr = SumFirstLevelJobCost(form, &total);
    if (FAILED(hr) || !(total > 0))
        return hr;
    return WalkRootJobs(
        form, 0,
        [](IPlanJobLine* job, void* ctx) {
            double cost = 0;
            if (SUCCEEDED(job->GetCost(&cost)))
                job->SetContractPriceShare(cost / *static_cast<double*>(ctx) * 100);
        },
        &total);
}

// --- the marks

void CJobTotals::MarkForCostTotals()
{
    const SRecalcFaces& e = m_Ctx.faces;
    switch (e.change->Change().lineKind) {
    case LineKind::Material:
    case LineKind::Machine:
    case LineKind::Cost:
    case LineKind::ExtraCost: {
        kv::ComPtr<IPlanJobLine> owner;
        auto line = m_Ctx.JobsRootLine(e.change->Change().line);
        if (!line || !FindOwnerJob(line, owner.GetAddressOf()))
            return;
        m_CostTotalJobs.Add(LineGuid(owner));
        kv::ComPtr<IPlanJobLine> group;
        if (FindOwnerJob(owner, group.GetAddressOf()))
            m_GroupJobs.Add(LineGuid(group));
        break;
    }
    case LineKind::Job:
        m_CostTotalJobs.Add(e.change->Change().line);
        break;
    default:
        break;
    }
}

void CJobTotals::MarkOwnerGroupsOf(ILine* job)
{
    kv::ComPtr<IPlanJobLine> owner;
    if (job && FindOwnerJob(job, owner.GetAddressOf()))
        m_GroupJobs.Add(LineGuid(owner));
}

void CJobTotals::MarkOwnerGroups()
{
    const SRecalcFaces& e = m_Ctx.faces;
    if (e.change->Change().lineKind == LineKind::Job) {
        MarkOwnerGroupsOf(m_Ctx.JobsRootLine(e.change->Change().line));
        return;
    }
    if (e.change->Change().lineKind != LineKind::Link)
        return;
    kv::ComPtr<ILine> link;
    if (e.change->Change().kind == EK_LINE_REMOVED) {
        link = e.change->Change().removedLine;
        kv::ComPtr<IForm> form;
        form.Attach(e.plan->GetForm());
        UpdateContractPriceShares(form);
    } else if (e.plan->Root(RT_LINKS)) {
        link = e.plan->FindLine(RT_LINKS, e.change->Change().line);
    }
    GUID from{}, to{};
    if (!link || FAILED(GetCellGuidByID(link, e.plan->LinkCells()[LC_StartJobID], &from)) ||
        FAILED(GetCellGuidByID(link, e.plan->LinkCells()[LC_FinishJobID], &to)))
        return;
    MarkOwnerGroupsOf(m_Ctx.JobsRootLine(from));
    MarkOwnerGroupsOf(m_Ctx.JobsRootLine(to));
}

void CJobTotals::MarkAllGroups(bool regrouping)
{
    if (!regrouping) {
        m_bAllGroupsMarked = false;
        return;
    }
    if (m_bAllGroupsMarked)
        return;
    const SRecalcFaces& e = m_Ctx.faces;
    ILine* root = e.plan->Root(RT_JOBS).Get();
    ILine* ownerlessRoot = OwnerlessJobsRoot(e);
    ForEachSubLine(root, e.plan->LineType(LT_JOB), 0, [&](ILine* line) {
        if (BelowOwnerlessRoot(line, ownerlessRoot))
            return;
        kv::ComPtr<IPlanJobLine> owner;
        if (FindOwnerJob(line, owner.GetAddressOf()))
            m_GroupJobs.Add(LineGuid(owner));
    });
    m_bAllGroupsMarked = true;
}

// --- the shares of the contract price

void CJobTotals::UpdateSharesAfterInsert(IForm* form, IPlanJobLine* job)
{
    const unsigned long long step = CCalendarDayScope::StepSerial();
    double cost = 0;
    if (step != 0 && step == m_nSharesIdleStep && job && SUCCEEDED(job->GetCost(&cost)) && cost == 0)
        return;
    m_nSharesIdleStep = 0;
    double total = 0;
    if (FAILED(SumFirstLevelJobCost(form, &total)))
        return;
    if (!(total > 0)) {
        m_nSharesIdleStep = step;
        return;
    }
    UpdateContractPriceShares(form);
}

void CJobTotals::UpdateSharesIfCostsChanged()
{
    if (!m_bCostsChanged)
        return;
    kv::ComPtr<IForm> form;
    form.Attach(m_Ctx.faces.plan->GetForm());
    UpdateContractPriceShares(form);
    m_bCostsChanged = false;
}

// --- the totals

int CJobTotals::CalcCostTotals()
{
    const SRecalcFaces& e = m_Ctx.faces;
    const std::vector<GUID> jobs = m_CostTotalJobs.Take();
    for (const GUID& id : jobs) {
        // The job line is its own ILine: one reference, its query's.
        auto job = m_Ctx.JobsRootJob(id);
        if (!job)
            continue;
        ILine* const line = job.Get();
        if (!IsOuterJob(job)) {
            double wage = 0, machines = 0, materials = 0, users = 0;
            // Every line below the job has a job above it (the job itself at
            // the latest): a labour line's cost is taken without looking for it.
            ForEachSubLine(line, GUID_NULL, 0, [&](ILine* sub) {
                GUID type{};
                // The costs need not ask the type again.
                const GUID* known = SUCCEEDED(sub->GetType(&type)) ? &type : nullptr;
                if (type == e.plan->LineType(LT_COST)) {
                    wage = m_Costs.GetDistributionCost(sub, known);
                } else if (type == e.plan->LineType(LT_MACHINE)) {
                    machines += m_Costs.GetDistributionCost(sub, known);
                } else if (type == e.plan->LineType(LT_MATERIAL)) {
                    materials += m_Costs.GetDistributionCost(sub, known);
                } else if (type == e.plan->LineType(LT_EXTRA_COST)) {
                    double total = 0;
                    GetCellDouble(sub, u"CostTotal", &total);
                    users += total;
                }
            });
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

int CJobTotals::AggregateMarkedGroups()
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
        if (m_Ctx.HasSubJobs(line))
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

HRESULT CJobTotals::AggregateGroup(ILine* groupLine)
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
    // The direct members are visited as the walk lends them; a member that
    // is no job line ends the walk, and the group is left as it was. A walk
    // that fails sums nothing, as its empty list did.
    bool notJob = false;
    const HRESULT walked = VisitSubLines(groupLine, e.plan->LineType(LT_JOB), 1, [&](ILine* sub) {
        auto job = Query<IPlanJobLine>(sub);
        if (!job) {
            notJob = true;
            return false;
        }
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
        return true;
    });
    if (notJob)
        return E_INVALIDARG;
    if (FAILED(walked)) {
        cost = materials = machines = users = wage = wageMach = labour = labourMach = 0;
        brigades = machineCount = 0;
        any = false;
        s = f = 0;
        first = SYSTEMTIME{};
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
        const int working = GroupWorkingDays(calendar, DateFromSystemTime(first), D);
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
