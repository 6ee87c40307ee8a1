// CJobCosts: the costs of a job's sub-lines, in all and over a period.

#include "processors/job/JobCosts.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingTime.h"
#include "processors/job/JobProcHelpers.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

namespace osgard::jobproc {

using namespace workingdays;

namespace {

// A labour line's "TotalPrice": by the cell's ID the engine keeps for the
// type, which lines of one type share, and by its name when that read fails.
HRESULT LabourTotalPrice(const SRecalcFaces& e, ILine* line, double* total)
{
    const int cell = e.plan ? e.plan->CostCells()[CC_TotalPrice] : -1;
    if (cell >= 0 && GetCellDoubleByID(line, cell, total) == S_OK)
        return S_OK;
    *total = 0;
    return GetCellDouble(line, u"TotalPrice", total);
}

}  // namespace

double CJobCosts::GetDistributionCost(ILine* subLine, const GUID* knownType)
{
    double cost = 0;
    if (auto dist = DistributionOf(subLine, knownType))
        dist->GetTotalCost(subLine, &cost);
    else if (knownType ? subLine && *knownType == m_Ctx.faces.plan->LineType(LT_COST) : IsLabourLine(subLine))
        LabourTotalPrice(m_Ctx.faces, subLine, &cost);
    return cost;
}

double CJobCosts::GetDistributionPeriodCost(ILine* subLine, const SYSTEMTIME& from, const SYSTEMTIME& to)
{
    double cost = 0;
    if (auto dist = DistributionOf(subLine))
        dist->GetPeriodCost(subLine, from, to, &cost);
    else if (IsLabourLine(subLine))
        cost = LabourPeriodCost(subLine, DateFromSystemTime(from), DateFromSystemTime(to));
    return cost;
}

bool CJobCosts::IsLabourLine(ILine* subLine) const
{
    GUID type{};
    return subLine && SUCCEEDED(subLine->GetType(&type)) && type == m_Ctx.faces.plan->LineType(LT_COST);
}

// A labour line has no quantity distribution: its "TotalPrice" (its price
// times the job's volume) is spread evenly over the working time of its
// period, the job's period where the line has no dates of its own.
double CJobCosts::LabourPeriodCost(ILine* line, const SPlanDate& from, const SPlanDate& to)
{
    double total = 0;
    kv::ComPtr<IPlanJobLine> job;
    if (FAILED(LabourTotalPrice(m_Ctx.faces, line, &total)) || total == 0 || !FindOwnerJob(line, job.GetAddressOf()))
        return 0;
    auto calendar = JobCalendar(job);
    if (!calendar)
        return 0;
    const int* c = m_Ctx.faces.plan->CostCells();
    SYSTEMTIME s{}, f{};
    if (FAILED(GetCellDateByID(line, c[CC_StartDate], &s)) || IsUnset(s))
        job->GetStartDate(&s);
    if (FAILED(GetCellDateByID(line, c[CC_FinishDate], &f)) || IsUnset(f))
        job->GetFinishDate(&f);
    const SPlanDate start = DateFromSystemTime(s), finish = DateFromSystemTime(f);
    const GUID id = LineGuid(job);
    const int all = CountWorkingMinutes(start, finish, id, calendar);
    // A period without working time costs everything at its start.
    if (all <= 0)
        return DateLessOrEqual(from, start) && DateLessOrEqual(start, to) ? total : 0;
    const SPlanDate a = DateLess(from, start) ? start : from;
    const SPlanDate b = DateLess(finish, to) ? finish : to;
    if (!DateLess(a, b))
        return 0;
    return total * CountWorkingMinutes(a, b, id, calendar) / all;
}

double CJobCosts::GetUsersCostInPeriod(IPlanJobLine* job, const SPlanDate& from, const SPlanDate& to)
{
    if (!job || !m_Ctx.faces.plan)
        return 0.0;
    kv::ComPtr<IForm> form;
    form.Attach(m_Ctx.faces.plan->GetForm());
    kv::ComPtr<_IData> calData;
    if (!form || !GetFormPropertyData(form, u"Calendar", calData.GetAddressOf()))
        return 0.0;
    auto calendar = Query<ICalendarSettings>(calData);
    if (!calendar)
        return 0.0;
    double volume = 0;
    job->GetVolume(&volume);
    const SPlanDate js = JobDate(job, &IPlanJobLine::GetStartDate);
    const SPlanDate jf = JobDate(job, &IPlanJobLine::GetFinishDate);
    const GUID id = LineGuid(job);
    int jobMinutes = -1, periodMinutes = -1;
    double sum = 0;
    for (const auto& cost : SubLines(job, m_Ctx.faces.plan->LineType(LT_EXTRA_COST), 1)) {
        double c = 0;
        int linkVolume = 0, charging = -1;
        GetCellDouble(cost, u"Cost", &c);
        GetCellInt(cost, u"LinkVolume", &linkVolume);
        GetCellInt(cost, u"CostCharging", &charging);
        if (linkVolume == 1)
            c *= volume;
        switch (charging) {
        case 0:
            // Spread over the job's working time; a job without working time has nothing to spread over.
            if (jobMinutes < 0) {
                jobMinutes = CountWorkingMinutes(js, jf, id, calendar);
                periodMinutes = CountWorkingMinutes(from, to, id, calendar);
            }
            if (jobMinutes > 0)
                sum += c / jobMinutes * periodMinutes;
            break;
        case 1:
            if (DateLessOrEqual(from, js) && DateLessOrEqual(js, to))
                sum += c;
            break;
        case 2:
            if (DateLessOrEqual(from, jf) && DateLessOrEqual(jf, to))
                sum += c;
            break;
        default:
            break;
        }
    }
    return sum;
}

kv::ComPtr<IQuantityDistribution> CJobCosts::DistributionOf(ILine* subLine, const GUID* knownType)
{
    if (!subLine)
        return {};
    // Material and machine lines carry the cell under an ID the engine knows;
    // other lines are asked by the cell's name.
    const SRecalcFaces& e = m_Ctx.faces;
    int cell = -1;
    GUID type{};
    bool typed = true;
    if (knownType)
        type = *knownType;
    else
        typed = SUCCEEDED(subLine->GetType(&type));
    if (typed) {
        if (type == e.plan->LineType(LT_MATERIAL))
            cell = e.plan->MaterialCells()[MC_QuantityDistribution];
        else if (type == e.plan->LineType(LT_MACHINE))
            cell = e.plan->MachineCells()[HC_QuantityDistribution];
    }
    // Lines of one type carry the same cells: a type found without the cell
    // (a labour line's) is not asked again in the same step.
    const unsigned long long step = CCalendarDayScope::StepSerial();
    if (cell < 0 && typed && step != 0 && step == m_NoDistribution.step && type == m_NoDistribution.type)
        return {};
    kv::ComPtr<_IData> data;
    const HRESULT hr = cell >= 0 ? GetCellDataByID(subLine, cell, data.GetAddressOf())
                                 : GetCellData(subLine, u"QuantityDistribution", data.GetAddressOf());
    if (FAILED(hr)) {
        if (cell < 0 && typed && step != 0 && hr != E_OUTOFMEMORY)
            m_NoDistribution = {step, type};
        return {};
    }
    auto dist = Query<IQuantityDistribution>(data);
    if (!dist)
        return {};
    kv::ComPtr<IForm> form;
    form.Attach(m_Ctx.faces.plan->GetForm());
    dist->SetForm(form);
    return dist;
}

}  // namespace osgard::jobproc
