// The job's start and finish for the idle-time page.
#include "IdleTimeJob.h"

#include "IdlePeriods.h"

#include "common/PlanDate.h"
#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/ptr.h>
#include <kvcom/variant.h>

namespace brask {

namespace {

// Lines, masters and forms each name their host; a few steps reach the form.
constexpr int kMaxHostSteps = 8;

// The project's start: the "StartDate" property of the form that holds the job.
bool ProjectStart(IPlanJobLine* job, SYSTEMTIME& start)
{
    kv::ComPtr<IUnknown> at;
    job->GetHost(&at);
    for (int step = 0; at && step < kMaxHostSteps; ++step) {
        kv::ComPtr<IForm> form;
        if (SUCCEEDED(at->QueryInterface(IForm::iid, form.PutVoid())) && form) {
            kv::ComPtr<IProperty> property;
            kv::ComPtr<_IData> data;
            kv::Variant value;
            if (FAILED(form->GetPropertyByName(u"StartDate", &property)) || !property ||
                FAILED(property->GetDataCell(&data)) || !data || FAILED(data->get_Value(&value)) ||
                value.vt != VT_DATE)
                return false;
            return VariantTimeToSystemTime(value.date, &start) != 0 && start.wYear != 0;
        }
        kv::ComPtr<IUnknown> next;
        if (kv::ComPtr<ILine> line = kv::ComPtr<IUnknown>(at).As<ILine>())
            line->GetHost(&next);
        else if (kv::ComPtr<IMaster> master = kv::ComPtr<IUnknown>(at).As<IMaster>())
            master->GetHost(&next);
        at = next;
    }
    return false;
}

// The job's duration placed forward from `from` with the job's calendar:
// the finish, or false without a calendar or a placement.
bool PlacedFinish(IPlanJobLine* job, const SYSTEMTIME& from, SYSTEMTIME& finish)
{
    kv::ComPtr<IUnknown> calendarObject;
    if (FAILED(job->GetCalendar(&calendarObject)) || !calendarObject)
        return false;
    kv::ComPtr<ICalendarSettings> calendar = calendarObject.As<ICalendarSettings>();
    if (!calendar)
        return false;
    PLACE_JOB_STRUCT place{};
    job->GetID(&place.jobID);
    place.projectStart = from;
    place.from = from;
    job->GetDurationTime(&place.duration);
    if (FAILED(calendar->PlaceForward(&place)) || place.finish.wYear == 0)
        return false;
    finish = place.finish;
    return true;
}

}  // namespace

SYSTEMTIME DateAfterStart(const SYSTEMTIME& start, int64_t minutes) noexcept
{
    SYSTEMTIME date{};
    common::DateToSystemTime(common::DateFromMinutes(common::DateToMinutes(common::DateFromSystemTime(start)) + minutes),
                             &date);
    return date;
}

int64_t MinutesAfterStart(const SYSTEMTIME& start, const SYSTEMTIME& date) noexcept
{
    return common::DateToMinutes(common::DateFromSystemTime(date)) -
           common::DateToMinutes(common::DateFromSystemTime(start));
}

IdleTimeJob ReadIdleTimeJob(IPlanJobLine* job) noexcept
{
    IdleTimeJob facts;
    if (!job)
        return facts;
    job->GetStartDate(&facts.start);
    facts.hasStart = facts.start.wYear != 0;
    facts.startBound = facts.hasStart ? 0 : MinutesOfDuration(facts.start);
    SYSTEMTIME duration{};
    job->GetDurationTime(&duration);

    SYSTEMTIME finish{};
    job->GetFinishDate(&finish);
    if (facts.hasStart) {
        if (finish.wYear == 0 && !PlacedFinish(job, facts.start, finish))
            finish = DateAfterStart(facts.start, MinutesOfDuration(duration));
        facts.finishBound = MinutesAfterStart(facts.start, finish);
        facts.finishShown = finish;
        return facts;
    }
    // Without a start the periods are durations: the finish is the job's
    // length, placed from the project's start when the plan gives one.
    SYSTEMTIME projectStart{};
    SYSTEMTIME placed{};
    if (finish.wYear != 0 && ProjectStart(job, projectStart))
        facts.finishBound = facts.startBound + MinutesAfterStart(projectStart, finish);
    else if (ProjectStart(job, projectStart) && PlacedFinish(job, projectStart, placed))
        facts.finishBound = facts.startBound + MinutesAfterStart(projectStart, placed);
    else
        facts.finishBound = facts.startBound + MinutesOfDuration(duration);
    facts.finishShown = DurationFromMinutes(facts.finishBound);
    return facts;
}

}  // namespace brask
