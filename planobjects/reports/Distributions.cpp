/*
 * Spreads the volumes, quantities and costs of plan jobs over the days of a DayMap. The spreads
 * read dates from line cells, take the job's calendar from CalendarOf or from the caller, and
 * leave the day arithmetic to the model's functions, whose callbacks ask the host's distribution
 * objects for amounts. The two slice functions return one sum for a period instead, and
 * PerformedCostByDay combines them for each day it walks. Results go only into the caller's map or
 * the return value; nothing is kept between calls.
 */
#include "Distributions.h"

#include "processors/filter/CellCondition.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <kvcom/unknown.h>

namespace reports {

namespace {

using namespace common;

// A date cell of a line; nullopt when the line lacks it or it is not set.
std::optional<SPlanDate> CellDate(ILine* line, const char16_t* name)
{
    SYSTEMTIME st{};
    if (FAILED(osgard::GetCellDate(line, name, &st)) || !SystemTimeIsSet(&st))
        return std::nullopt;
    return DateFromSystemTime(st);
}

double CellDouble(ILine* line, const char16_t* name)
{
    // The result of the read is ignored, so v starts at 0: a failed read that leaves it alone
    // counts as 0.
    double v = 0;
    osgard::GetCellDouble(line, name, &v);
    return v;
}

int CellInt(ILine* line, const char16_t* name)
{
    int v = 0;
    osgard::GetCellInt(line, name, &v);
    return v;
}

SYSTEMTIME ToSystemTime(const SPlanDate& d)
{
    SYSTEMTIME st{};
    DateToSystemTime(d, &st);
    return st;
}

std::optional<SPlanDate> ProjectStart(IForm* form)
{
    SYSTEMTIME st{};
    if (!form || !osgard::FormDate(form, u"StartDate", &st))
        return std::nullopt;
    return DateFromSystemTime(st);
}

// Null both for a null line and for a line that is not a plan job, so callers test only the
// result.
kv::ComPtr<IPlanJobLine> AsJob(ILine* line)
{
    kv::ComPtr<IPlanJobLine> job;
    if (line)
        line->QueryInterface(IPlanJobLine::iid, job.PutVoid());
    return job;
}

// The distribution object of a resource sub-line, given the report's form.
kv::ComPtr<IQuantityDistribution> QuantityDistribution(ILine* subLine, IForm* form)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<IQuantityDistribution> distribution;
    if (!subLine || FAILED(osgard::GetCellData(subLine, u"QuantityDistribution", data.GetAddressOf())) || !data ||
        data->QueryInterface(IQuantityDistribution::iid, distribution.PutVoid()) != S_OK || !distribution)
        return {};
    // The form is handed over before a caller can ask for a quantity or a cost; ResourceByDay and
    // ResourcesCostInSlice both rely on this step.
    distribution->SetForm(form);
    return distribution;
}

// A resource sub-line's start (the job's when its own is not set) and the
// job's planned or performed finish.
bool ResourcePeriod(ILine* job, ILine* subLine, bool planned, SPlanDate& start, SPlanDate& end)
{
    std::optional<SPlanDate> from = CellDate(subLine, u"StartDate");
    if (!from)
        from = CellDate(job, u"StartDate");
    // Only the finish depends on planned. For a sub-line without a start, in a job that starts on
    // 3 March, is due on 10 March and was performed by 7 March, the planned period is 3 to 10
    // March and the performed one 3 to 7 March.
    const std::optional<SPlanDate> to = CellDate(job, planned ? u"FinishDate" : u"PerformedFinishDate");
    if (!from || !to)
        return false;
    start = *from;
    end = *to;
    return true;
}

// Shared body of ResourceCostByDay and ResourceQuantityByDay. The quantity flag picks the method
// asked of the distribution object and is also passed on to SpreadByDay.
void ResourceByDay(const SReportContext& report, ILine* job, ILine* subLine, DayMap& map, bool planned,
                   bool quantity)
{
    if (!job || !subLine)
        return;
    kv::ComPtr<IQuantityDistribution> distribution = QuantityDistribution(subLine, report.form);
    std::optional<CJobCalendar> calendar = CalendarOf(job);
    // Filled by ResourcePeriod, the last test of the condition below, so they hold dates only once
    // that condition has been passed.
    SPlanDate start, end;
    if (!distribution || !calendar || !ResourcePeriod(job, subLine, planned, start, end))
        return;
    SpreadByDay(*calendar, start, end, quantity,
                [&](const SPlanDate& from, const SPlanDate& to) -> std::optional<double> {
                    double amount = 0;
                    const HRESULT hr = quantity
                                           ? distribution->GetQuantity(subLine, ToSystemTime(from), ToSystemTime(to), &amount)
                                           : distribution->GetCost(subLine, ToSystemTime(from), ToSystemTime(to), &amount);
                    // A failed call gives nullopt and not 0, so that SpreadByDay can tell a
                    // failure from a real amount of 0.
                    return SUCCEEDED(hr) ? std::optional<double>(amount) : std::nullopt;
                },
                map);
}

}  // namespace

CJobCalendar::CJobCalendar(ICalendarSettings* settings, const GUID& jobID) : m_settings(settings), m_jobID(jobID) {}

// A day whose settings cannot be read counts as a working day. Shifts gives an empty list for that
// same day, so a working type does not promise that there are shifts.
int CJobCalendar::DayType(const SPlanDate& day)
{
    int type = CAL_DAY_WORKING, shiftSet = 0, mark = 0;
    if (!m_settings || FAILED(m_settings->GetDay(m_jobID, day.day, day.month, day.year, &type, &shiftSet, &mark)))
        return CAL_DAY_WORKING;
    return type;
}

std::vector<SHIFT> CJobCalendar::Shifts(const SPlanDate& day)
{
    int type = 0, shiftSet = 0, mark = 0;
    SHIFT* shifts = nullptr;
    int count = 0;
    std::vector<SHIFT> out;
    if (!m_settings || FAILED(m_settings->GetDay(m_jobID, day.day, day.month, day.year, &type, &shiftSet, &mark)) ||
        FAILED(m_settings->GetShifts(shiftSet, &shifts, &count)))
        return out;
    if (shifts && count > 0)
        out.assign(shifts, shifts + count);
    // The array is task memory that this method must free once it is copied. The call stands
    // outside the count test, so an array returned with a count of 0 is freed too.
    CoTaskMemFree(shifts);
    return out;
}

kv::ComPtr<ICalendarSettings> JobCalendarSettings(ILine* job)
{
    kv::ComPtr<IPlanJobLine> line = AsJob(job);
    kv::ComPtr<IUnknown> calendar;
    kv::ComPtr<ICalendarSettings> settings;
    if (line && SUCCEEDED(line->GetCalendar(calendar.GetAddressOf())) && calendar)
        calendar->QueryInterface(ICalendarSettings::iid, settings.PutVoid());
    return settings;
}

std::optional<CJobCalendar> CalendarOf(ILine* job)
{
    kv::ComPtr<ICalendarSettings> settings = JobCalendarSettings(job);
    GUID id{};
    // Settings are found only for a non-null job line, so job needs no null test of its own before
    // GetID.
    if (!settings || FAILED(job->GetID(&id)))
        return std::nullopt;
    return CJobCalendar(settings.Get(), id);
}

int64_t WorkingMinutes(IForm* form, const SPlanDate& from, const SPlanDate& to, ILine* job,
                       ICalendarSettings* calendar)
{
    GUID id{};
    if (!job || !calendar || FAILED(job->GetID(&id)))
        return 0;
    CJobCalendar days(calendar, id);
    const std::optional<SPlanDate> projectStart = ProjectStart(form);
    // Calls the model's overload, which takes the calendar object, and not this function again.
    // The project start is passed as null when the form is null or gives no start date.
    return reports::WorkingMinutes(days, from, to, projectStart ? &*projectStart : nullptr);
}

void DistributeVolumeByDay(ICalendarSettings* calendar, DayMap& map, const SReportContext& report, ILine* job,
                           bool useStoredRate)
{
    GUID id{};
    const std::optional<SPlanDate> start = CellDate(job, u"StartDate");
    const std::optional<SPlanDate> finish = CellDate(job, u"FinishDate");
    if (!job || !calendar || !start || !finish || FAILED(job->GetID(&id)))
        return;
    CJobCalendar days(calendar, id);
    const std::optional<SPlanDate> projectStart = ProjectStart(report.form);
    // Stays empty unless the stored rate is asked for. With the flag set it always holds a number,
    // even when the VolDistribution cell cannot be read, because CellDouble does not report
    // failure.
    std::optional<double> rate;
    if (useStoredRate)
        rate = CellDouble(job, u"VolDistribution");
    DistributeVolume(days, *start, *finish, rate, CellDouble(job, u"Volume"), projectStart ? &*projectStart : nullptr,
                     map);
}

void ResourceCostByDay(const SReportContext& report, ILine* job, ILine* subLine, DayMap& map, bool planned)
{
    ResourceByDay(report, job, subLine, map, planned, false);
}

void ResourceQuantityByDay(DayMap& map, ILine* job, const SReportContext& report, ILine* subLine, bool planned)
{
    ResourceByDay(report, job, subLine, map, planned, true);
}

void DaysDistributionByDay(ILine* job, ILine* subLine, DayMap& map, bool spending)
{
    if (!job || !subLine)
        return;
    kv::ComPtr<_IData> data;
    kv::ComPtr<IDaysCostDistribution> distribution;
    if (FAILED(osgard::GetCellData(subLine, spending ? u"DaysSpendingDistribution" : u"DaysCostDistribution",
                                   data.GetAddressOf())) ||
        !data || data->QueryInterface(IDaysCostDistribution::iid, distribution.PutVoid()) != S_OK || !distribution)
        return;
    // Spending ignores the sub-line's CostCharging and is handled as a spread. Costs follow that
    // cell, and a value other than the three modes tested below adds nothing.
    const int mode = spending ? CC_SPREAD : CellInt(subLine, u"CostCharging");
    if (mode != CC_SPREAD && mode != CC_AT_START && mode != CC_AT_FINISH)
        return;
    std::optional<SPlanDate> start = CellDate(subLine, u"StartDate");
    if (!start)
        start = CellDate(job, u"StartDate");
    // Charging at the start shrinks the period to one date, so the job's finish is not needed:
    // with a start on 3 March and a finish on 10 March it is 3 to 3 March. The other two modes
    // both keep 3 to 10 March and pass false for the flag below.
    std::optional<SPlanDate> end = mode == CC_AT_START ? start : CellDate(job, u"FinishDate");
    std::optional<CJobCalendar> calendar = CalendarOf(job);
    if (!start || !end || !calendar)
        return;
    SpreadDayValues(*calendar, *start, *end, mode == CC_AT_START,
                    [&](int index) -> std::optional<double> {
                        double value = 0;
                        if (FAILED(distribution->GetDayValue(index, &value)))
                            return std::nullopt;
                        return value;
                    },
                    map);
}

double ResourcesCostInSlice(const SReportContext& report, const SPlanDate& from, const SPlanDate& to,
                            const std::vector<kv::ComPtr<ILine>>& subLines)
{
    double total = 0;
    for (const auto& sub : subLines) {
        kv::ComPtr<IQuantityDistribution> distribution = QuantityDistribution(sub.Get(), report.form);
        double cost = 0;
        // A null sub-line, one without a distribution object or one whose cost cannot be had is
        // skipped, and the others still count.
        if (distribution && SUCCEEDED(distribution->GetCost(sub.Get(), ToSystemTime(from), ToSystemTime(to), &cost)))
            total += cost;
    }
    return total;
}

// Works out the full cost of each additional-cost sub-line, then lets AdditionalCostShare decide
// how much of it belongs to the slice, and sums the shares. Without a calendar or a plan job the
// result is 0.
double AdditionalCostInSlice(const SReportContext& report, ILine* job, const SPlanDate& from, const SPlanDate& to)
{
    kv::ComPtr<ICalendarSettings> calendar = JobCalendarSettings(job);
    kv::ComPtr<IPlanJobLine> line = AsJob(job);
    if (!calendar || !line)
        return 0;
    const std::optional<SPlanDate> start = CellDate(job, u"StartDate");
    const std::optional<SPlanDate> finish = CellDate(job, u"FinishDate");
    // Both ends of the slice count as inside, and a date that is not set is outside.
    auto within = [&](const std::optional<SPlanDate>& d) {
        return d && DateLessOrEqual(from, *d) && DateLessOrEqual(*d, to);
    };
    std::vector<kv::ComPtr<ILine>> costs;
    osgard::ListSubLines(job, report.additionalCostType, 1, costs);
    double total = 0;
    for (const auto& sub : costs) {
        if (!sub)
            continue;
        double cost = CellDouble(sub.Get(), u"Cost");
        // With LinkVolume 1 the cost is per unit of volume: a cost of 50 in a job of volume 4
        // becomes 200. With another value the 50 is already the whole cost.
        if (CellInt(sub.Get(), u"LinkVolume") == 1) {
            double volume = 0;
            line->GetVolume(&volume);
            cost *= volume;
        }
        const int charging = CellInt(sub.Get(), u"CostCharging");
        // Minutes are counted only for a spread cost of a job with both dates. Otherwise both stay
        // 0, and the share has to follow from the charging mode and the two within flags.
        int64_t sliceMinutes = 0, jobMinutes = 0;
        if (charging == CC_SPREAD && start && finish) {
            sliceMinutes = WorkingMinutes(report.form, from, to, job, calendar.Get());
            jobMinutes = WorkingMinutes(report.form, *start, *finish, job, calendar.Get());
        }
        total += AdditionalCostShare(charging, cost, sliceMinutes, jobMinutes, within(start), within(finish));
    }
    return total;
}

void PerformedCostByDay(const SReportContext& report, ILine* job, DayMap& map)
{
    kv::ComPtr<IPlanJobLine> line = AsJob(job);
    int subJobs = 0;
    // A job that has sub-jobs adds nothing itself, so a caller who wants the costs below it must
    // call this for the sub-jobs.
    if (!line || FAILED(job->GetSubLineCount(report.jobType, &subJobs, 1)) || subJobs > 0)
        return;
    SYSTEMTIME startTime{}, endTime{};
    line->GetStartDate(&startTime);
    line->GetPerformedFinishDate(&endTime);
    std::optional<CJobCalendar> calendar = CalendarOf(job);
    if (!SystemTimeIsSet(&startTime) || !SystemTimeIsSet(&endTime) || !calendar)
        return;
    // These three lists are gathered once and reused for each day, whereas AdditionalCostInSlice
    // lists its sub-lines again on each call.
    std::vector<kv::ComPtr<ILine>> materials, machines, costs;
    osgard::ListSubLines(job, report.materialType, 0, materials);
    osgard::ListSubLines(job, report.machineType, 0, machines);
    osgard::ListSubLines(job, report.costType, 0, costs);
    // The day is the key in the map; from and to bound the slice whose costs are added under it.
    WalkDays(*calendar, DateFromSystemTime(startTime), DateFromSystemTime(endTime),
             [&](const SPlanDate& day, const SPlanDate& from, const SPlanDate& to) {
                 AddToDay(map, day,
                          AdditionalCostInSlice(report, job, from, to) + ResourcesCostInSlice(report, from, to, materials) +
                              ResourcesCostInSlice(report, from, to, machines) +
                              ResourcesCostInSlice(report, from, to, costs));
             });
}

}  // namespace reports
