// The spreads by day of a plan's job lines and their sub-lines: the job's
// calendar from its line, its dates and volume from its cells, and the
// amounts between two instants from the host's distribution objects of the
// sub-lines. Whatever is missing (a calendar, a distribution object, a date
// that is not set) makes a spread add nothing.
#pragma once

#include "model/Distribution.h"

#include "idl/Calendar.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

#include <optional>
#include <vector>

struct IForm;

namespace reports {

// What the spreads take from the report module: its data form and the line
// types it looked up by name.
struct SReportContext {
    IForm* form = nullptr;  // not held: the report module holds it
    GUID jobType{};
    GUID materialType{};
    GUID machineType{};
    GUID costType{};
    GUID additionalCostType{};
};

// A job's calendar as the spreads read it: ICalendarSettings::GetDay for the
// day type and shift set, GetShifts for the shifts.
class CJobCalendar final : public IWorkCalendar {
public:
    CJobCalendar(ICalendarSettings* settings, const GUID& jobID);

    int DayType(const SPlanDate& day) override;
    std::vector<SHIFT> Shifts(const SPlanDate& day) override;

private:
    kv::ComPtr<ICalendarSettings> m_settings;
    GUID m_jobID;
};

// The calendar of a job line; null when it has none.
kv::ComPtr<ICalendarSettings> JobCalendarSettings(ILine* job);
// The job's calendar with the job's ID, ready for the spreads; nullopt when it has none.
std::optional<CJobCalendar> CalendarOf(ILine* job);

// The working minutes of [from, to] in the job's calendar; a shift begun on
// an earlier working day counts too when the form gives the project start.
int64_t WorkingMinutes(IForm* form, const SPlanDate& from, const SPlanDate& to, ILine* job,
                       ICalendarSettings* calendar);

void DistributeVolumeByDay(ICalendarSettings* calendar, DayMap& map, const SReportContext& report, ILine* job,
                           bool useStoredRate);
void ResourceCostByDay(const SReportContext& report, ILine* job, ILine* subLine, DayMap& map, bool planned);
void ResourceQuantityByDay(DayMap& map, ILine* job, const SReportContext& report, ILine* subLine, bool planned);
void DaysDistributionByDay(ILine* job, ILine* subLine, DayMap& map, bool spending);
void PerformedCostByDay(const SReportContext& report, ILine* job, DayMap& map);

double AdditionalCostInSlice(const SReportContext& report, ILine* job, const SPlanDate& from, const SPlanDate& to);
double ResourcesCostInSlice(const SReportContext& report, const SPlanDate& from, const SPlanDate& to,
                            const std::vector<kv::ComPtr<ILine>>& subLines);

}  // namespace reports
