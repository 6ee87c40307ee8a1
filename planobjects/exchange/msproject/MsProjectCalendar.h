// The calendars of the MS Project export: the project's calendar, and a base
// calendar of its own for every job whose calendar differs from it.
#pragma once

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>

namespace osgard {

// What the calendar export needs of the running export.
struct MsProjectContext {
    IDispatch* application = nullptr;
    IDispatch* project = nullptr;
    ICalendarSettings* calendar = nullptr;
    bool hasDates = false;
    SYSTEMTIME start{};
    SYSTEMTIME finish{};
};

// Writes the project calendar (job null) or the job's own calendar; gives
// back the base calendar made for a job, null when it needs none. Raises a
// text or throws AutomationFailure.
kv::ComPtr<IDispatch> ExportMsProjectCalendar(const MsProjectContext& context, IPlanJobLine* job);

}  // namespace osgard
