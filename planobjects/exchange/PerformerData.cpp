/*
 * Collects the leaf jobs of a form and turns them into work-order tasks for a chosen period. The
 * jobs stand in one vector, and a multimap from performer text to vector index groups them, with
 * the empty text standing for no performer. Once the jobs are in, setting the project dates
 * derives the sorted list of performers, against which ticks are kept. Tasks are then computed on
 * request: jobs of a performer are filtered by days, their calendar minutes are counted, and the
 * volume is scaled to the period.
 */
#include "exchange/PerformerData.h"

#include "exchange/ModuleServices.h"
#include "recalc/CellAccess.h"

#include "common/WorkingTime.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cfloat>
#include <charconv>

namespace osgard {

namespace {

kv::ComPtr<ITypeManager2> PerformerFormTypes(IForm* form)
{
    kv::ComPtr<IQMDocument> document = FormDocument(form);
    kv::ComPtr<ITypeManager2> types;
    if (!document || FAILED(document->GetTypeManager(types.GetAddressOf())))
        return nullptr;
    return types;
}

// The getter is passed as a member pointer so that one helper serves the different text fields. A
// failed getter gives an empty text, so a job whose performer cannot be read is filed with those
// that have none.
std::string PerformerAnsi(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(BSTR*) noexcept)
{
    kv::Bstr text;
    if (job && SUCCEEDED((job->*get)(&text)))
        return kv::ToAnsi(text.Str());
    return {};
}

// The calendar's answers for one day of the job.
bool CalendarWorkDay(ICalendarSettings* calendar, const GUID& job, PlanMinutes day, SWorkDay& out)
{
    const SYSTEMTIME st = MinutesToSystemTime(day);
    int shiftSet = 0;
    return common::ReadDayShifts(calendar, job, st.wYear, st.wMonth, st.wDay, out.dayType, shiftSet,
                                 [&](const SHIFT& shift) { out.shifts.push_back(shift); });
}

}  // namespace

std::string AllPerformersItem()
{
    return kv::ToAnsi(kAllPerformersItem);
}

std::string WithoutPerformerItem()
{
    return kv::ToAnsi(kWithoutPerformerItem);
}

// Minutes after midnight are credited to the day that receives them, not to the day the shift
// began. Take a 20:00 to 04:00 shift daily and a job from 20:00 on day 1 to 04:00 on day 3: day 1
// gives 240, day 2 gives 240 + 240 = 480, and day 3 gives 0 + 240, for a total of 960. If the
// period is day 2 alone, inPeriod is 480 and a volume of 10 becomes 5.
SWorkingMinutes CountWorkingMinutes(const WorkDaySource& days, PlanMinutes start, PlanMinutes finish,
                                    PlanMinutes periodStart, PlanMinutes periodFinish)
{
    SWorkingMinutes out;
    const PlanMinutes firstInPeriod = MinutesFloorToDay(periodStart);
    const PlanMinutes lastInPeriod = MinutesFloorToDay(periodFinish);
    int64_t carry = 0;
    // The finish day is included even when the job ends early on it, because minutes carried from
    // the night before may still have to be counted there.
    for (PlanMinutes day = MinutesFloorToDay(start); day <= MinutesFloorToDay(finish); day += kPlanMinutesPerDay) {
        SWorkDay workDay;
        // The carry is left untouched on a day without work, so a night shift before a weekend is
        // completed on the next working day.
        if (!days(day, workDay) || workDay.dayType == PDT_DAY_OFF || workDay.dayType == PDT_HOLIDAY)
            continue;
        const bool inPeriod = day >= firstInPeriod && day <= lastInPeriod;
        bool crossed = false;
        for (const SHIFT& shift : workDay.shifts) {
            // The day's shifts after one that ran over midnight lie on the
            // next day: they are carried whole.
            if (crossed) {
                carry += common::ShiftFinishMinute(shift) - common::ShiftStartMinute(shift);
                continue;
            }
            const PlanMinutes from = day + common::ShiftStartMinute(shift);
            // Only the start of the shift is compared with the finish; a shift that begins before
            // the finish is not cut short at it.
            const int64_t length =
                from >= finish ? 0 : common::ShiftMinutes(shift, common::MidnightRule::CarriedToNextWorkingDay);
            const int64_t counted = length + carry;
            out.total += counted;
            if (inPeriod)
                out.inPeriod += counted;
            // The old carry has just been counted, so it is replaced, not added to.
            carry = common::ShiftMinutesAfterMidnight(shift);
            // A finish at or before the start means the shift ran over midnight: 04:00 is minute
            // 240, below 1200 for 20:00.
            crossed = common::ShiftFinishMinute(shift) <= common::ShiftStartMinute(shift);
        }
    }
    return out;
}

double PeriodVolume(double volume, const SWorkingMinutes& minutes) noexcept
{
    // Testing the total also keeps the division below away from zero.
    if (volume > DBL_EPSILON && double(minutes.total) > DBL_EPSILON && double(minutes.inPeriod) > DBL_EPSILON)
        return volume * double(minutes.inPeriod) / double(minutes.total);
    return volume;
}

std::string VolumeText(double volume)
{
    char text[64];
    // to_chars ignores the locale and writes no terminator, so the string is built up to
    // result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, volume, std::chars_format::general, 6);
    std::string out(text, result.ptr);
    const size_t e = out.find('e');
    if (e != std::string::npos && e + 1 < out.size()) {
        // For 1234567 the text is "1.23457e+06": 'e' is at 7, the digits start at 9 and there are
        // two of them, so one zero is inserted at 9, giving "1.23457e+006".
        const size_t digits = e + 2;  // after the sign
        while (out.size() - digits < 3)
            out.insert(digits, 1, '0');
    }
    return out;
}

// Exceptions are swallowed because the constructor is noexcept. A step that fails before the dates
// are set leaves the period at 0 and the performer list empty, even if some jobs were already
// added.
PerformerData::PerformerData(IForm* formIn) noexcept
{
    try {
        form = formIn;
        kv::ComPtr<IMaster> master = FirstMaster(formIn);
        if (!master)
            return;
        GUID jobType{};
        if (!LineTypeId(PerformerFormTypes(formIn).Get(), u"Работа", &jobType))
            return;
        kv::ComPtr<ILine> root = MasterDataSet(master.Get(), u"РаботыРесурсы");
        if (!root)
            return;
        tagCAUNK lines{};
        if (FAILED(root->GetSubLines(jobType, &lines, 0)))
            return;
        std::vector<kv::ComPtr<IUnknown>> all;
        // The returned array carries a reference for each element; it is released once the vector
        // holds the line, and the array itself is freed afterwards.
        for (ULONG i = 0; i < lines.cElems; ++i) {
            all.emplace_back(lines.pElems[i]);
            lines.pElems[i]->Release();
        }
        CoTaskMemFree(lines.pElems);
        for (const kv::ComPtr<IUnknown>& unknown : all) {
            kv::ComPtr<IPlanJobLine> job;
            kv::ComPtr<ILine> line;
            if (!unknown || unknown->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK ||
                unknown->QueryInterface(ILine::iid, line.PutVoid()) != S_OK)
                return;
            int below = 0;
            if (FAILED(line->GetSubLineCount(jobType, &below, 1)))
                return;
            // A job with jobs beneath it is a group; taking it too would list its work beside that
            // of its parts.
            if (below > 0)
                continue;
            AddJob(job, PerformerAnsi(job.Get(), &IPlanJobLine::GetPerformer));
        }
        SYSTEMTIME start{}, finish{};
        // This has to follow the loop, since the performers on offer are drawn from the jobs added
        // there.
        if (GetProjectDates(formIn, &start, &finish))
            SetProjectDates(SystemTimeToMinutes(start), SystemTimeToMinutes(finish));
    } catch (...) {
    }
}

// The map stores positions in the jobs vector, so that vector may grow at the end but must not be
// reordered or have elements removed.
void PerformerData::AddJob(kv::ComPtr<IPlanJobLine> job, const std::string& performer)
{
    jobs.push_back(std::move(job));
    jobsByPerformer.emplace(performer, jobs.size() - 1);
}

void PerformerData::SetProjectDates(PlanMinutes start, PlanMinutes finish)
{
    projectStart = periodStart = start;
    projectFinish = periodFinish = finish;
    performers.clear();
    // Jumping to the upper bound of each key visits every distinct performer once, in sorted
    // order. SetChecked depends on that order when it compares the ticked names with this list.
    for (auto it = jobsByPerformer.begin(); it != jobsByPerformer.end();
         it = jobsByPerformer.upper_bound(it->first))
        if (!it->first.empty())
            performers.push_back(it->first);
    allPerformers = withoutPerformer = false;
}

bool PerformerData::IsChecked(const std::string& item) const
{
    if (item == AllPerformersItem())
        return allPerformers;
    if (item == WithoutPerformerItem())
        return withoutPerformer;
    // The binary search requires the ticked names to stay sorted, which SetChecked ensures by
    // where it inserts.
    return std::binary_search(selected.begin(), selected.end(), item);
}

// The item for all performers and the single ticks are kept in step. With A, B and C on offer and
// A and C ticked, ticking B inserts it between them; the list now equals the performers, so the
// common tick is set as well. Removing one name clears it again. Jobs without a performer have a
// separate tick that the common item does not touch. Names not on offer, and names already ticked,
// are ignored.
void PerformerData::SetChecked(const std::string& item, bool ticked)
{
    if (item == AllPerformersItem()) {
        allPerformers = ticked;
        selected = ticked ? performers : std::vector<std::string>{};
        return;
    }
    if (item == WithoutPerformerItem()) {
        withoutPerformer = ticked;
        return;
    }
    if (ticked) {
        if (std::find(performers.begin(), performers.end(), item) == performers.end() || IsChecked(item))
            return;
        selected.insert(std::upper_bound(selected.begin(), selected.end(), item), item);
        if (selected == performers)
            allPerformers = true;
        return;
    }
    const auto it = std::find(selected.begin(), selected.end(), item);
    if (it == selected.end())
        return;
    selected.erase(it);
    allPerformers = false;
}

std::vector<kv::ComPtr<IPlanJobLine>> PerformerData::JobsOfPerformer(const std::string& name) const
{
    if (name.empty())
        return jobs;
    // An empty argument has already returned every job, so the tree item's text is what selects
    // the empty key here.
    const std::string key = name == WithoutPerformerItem() ? std::string() : name;
    std::vector<size_t> indexes;
    const auto [first, last] = jobsByPerformer.equal_range(key);
    for (auto it = first; it != last; ++it)
        indexes.push_back(it->second);
    // Ascending indexes give the jobs in the order in which they were added.
    std::sort(indexes.begin(), indexes.end());
    std::vector<kv::ComPtr<IPlanJobLine>> out;
    for (size_t index : indexes)
        out.push_back(jobs[index]);
    return out;
}

// A job whose data or calendar cannot be read is left out without notice. Running numbers come
// from the tasks accepted so far, so skipped jobs leave no gaps.
std::vector<WorkOrderTask> PerformerData::GetTasks(const std::string& name) const
{
    std::vector<WorkOrderTask> tasks;
    for (const kv::ComPtr<IPlanJobLine>& job : JobsOfPerformer(name)) {
        if (!job)
            continue;
        double volume = 0;
        GUID id{};
        SYSTEMTIME start{}, finish{};
        kv::ComPtr<ILine> line;
        if (FAILED(job->GetVolume(&volume)) || job->QueryInterface(ILine::iid, line.PutVoid()) != S_OK ||
            FAILED(line->GetID(&id)) || FAILED(job->GetStartDate(&start)) || FAILED(job->GetFinishDate(&finish)))
            continue;
        const PlanMinutes s = SystemTimeToMinutes(start), f = SystemTimeToMinutes(finish);
        // Whole days are compared: a job ending at 08:00 on the first day of the period still
        // belongs to it, whatever time the period starts.
        if (MinutesFloorToDay(s) > MinutesFloorToDay(periodFinish) ||
            MinutesFloorToDay(f) < MinutesFloorToDay(periodStart))
            continue;
        kv::ComPtr<IUnknown> unknown;
        kv::ComPtr<ICalendarSettings> calendar;
        if (FAILED(job->GetCalendar(unknown.GetAddressOf())) || !unknown ||
            unknown->QueryInterface(ICalendarSettings::iid, calendar.PutVoid()) != S_OK || !calendar)
            continue;
        const SWorkingMinutes minutes = CountWorkingMinutes(
            [&](PlanMinutes day, SWorkDay& out) { return CalendarWorkDay(calendar.Get(), id, day, out); }, s, f,
            periodStart, periodFinish);
        tasks.push_back({PerformerAnsi(job.Get(), &IPlanJobLine::GetNumber), std::to_string(tasks.size() + 1),
                         PerformerAnsi(job.Get(), &IPlanJobLine::GetName),
                         PerformerAnsi(job.Get(), &IPlanJobLine::GetUnit), VolumeText(PeriodVolume(volume, minutes))});
    }
    return tasks;
}

// Jobs outside the period are counted too, which makes this an upper bound. Two ticked performers
// with 3 and 1 jobs, plus 2 jobs without a performer, give 5 + 3 + 4 = 12.
int PerformerData::CountProgressSteps() const
{
    int steps = 0;
    for (const std::string& name : selected)
        steps += 2 + int(jobsByPerformer.count(name));
    if (withoutPerformer)
        steps += 2 + int(jobsByPerformer.count(std::string()));
    return steps;
}

}  // namespace osgard
