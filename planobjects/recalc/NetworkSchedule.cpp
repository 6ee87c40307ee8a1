#include "recalc/NetworkSchedule.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingDayTable.h"

#include "common/FlatMap.h"
#include "common/Guarded.h"
#include "common/GuidHash.h"
#include "common/NumberText.h"
#include "common/WorkingTime.h"
#include "helpers/PlanDate.h"
#include "recalc/CellAccess.h"
#include "recalc/JobLines.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/text.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace osgard {

namespace {

struct HrThrow {
    HRESULT hr;
};

void Check(HRESULT hr)
{
    if (FAILED(hr))
        throw HrThrow{hr};
}

SYSTEMTIME ToSystemTime(const SPlanDate& d)
{
    SYSTEMTIME st{};
    DateToSystemTime(d, &st);
    return st;
}

SPlanDate FromSystemTime(const SYSTEMTIME& st)
{
    return DateMake(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
}

// The plan's day number of a date's day: DateToMinutes(DateMakeDay(...)) /
// kMinutesPerDay, without the calls for fields DateMake leaves as they are.
int64_t PlanDayOf(const SYSTEMTIME& st)
{
    if (st.wYear >= 1 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 && st.wDay <= 28)
        return common::PlanDayNumber(st.wYear, st.wMonth, st.wDay);
    return DateToMinutes(DateMakeDay(st.wYear, st.wMonth, st.wDay)) / kMinutesPerDay;
}

// A span of the plan's minutes [planFirst, planEnd) whose dates the calendar's
// civil count has alike, each date's moment `shift` minutes before its plan
// minute. The plan's calendar has a 29 February every fourth year, the civil
// one not in a year of a hundred that is not of four hundred: the two differ
// by one day more from each such year's 1 March, and such a 29 February has no
// civil date. False for a minute outside years 200 to 9800, left to the
// dates' own conversions.
struct SMomentWindow {
    int64_t planFirst = 0, planEnd = 0, shift = 0;
};
bool MomentWindowOf(int64_t minutes, SMomentWindow& w)
{
    if (minutes < 0)
        return false;
    const common::SPlanYearDay date = common::PlanYearDayOf(minutes / kMinutesPerDay);
    if (date.year < 200 || date.year > 9800)
        return false;
    const auto civilSkips = [](int64_t year) { return year % 100 == 0 && year % 400 != 0; };
    // The last such year whose 1 March is not after the date, and the next.
    int64_t first = date.year / 100 * 100;
    while (!civilSkips(first) || (first == date.year && date.month < 3))
        first -= 100;
    int64_t end = first + 100;
    while (!civilSkips(end))
        end += 100;
    w.planFirst = common::PlanDayNumber(first, 3, 1) * kMinutesPerDay;
    w.planEnd = common::PlanDayNumber(end, 2, 29) * kMinutesPerDay;
    w.shift = w.planFirst - common::DaysFromCivil(first, 3, 1) * kMinutesPerDay;
    return minutes >= w.planFirst && minutes < w.planEnd;
}

bool IsWorkingDayType(int t)
{
    return !common::IsNonWorkingDay(t);
}

int DayType(ICalendarSettings* cal, const GUID& id, const SPlanDate& d, int* shiftSet = nullptr)
{
    // Within a step the day read once is answered again.
    if (workingdays::CCalendarDayScope::Active()) {
        workingdays::SCalendarDay scratch;
        const workingdays::SCalendarDay& day = workingdays::CalendarDayOf(cal, id, d, scratch);
        if (day.read) {
            if (shiftSet)
                *shiftSet = day.shiftSet;
            return day.type;
        }
    }
    int type = 0, set = 0, mark = 0;
    if (FAILED(cal->GetDay(id, d.day, d.month, d.year, &type, &set, &mark)))
        return CAL_DAY_WORKING;
    if (shiftSet)
        *shiftSet = set;
    return type;
}

using SShiftSets = std::vector<SScheduleContext::SShiftSet>;

// The shifts of a shift set as the calendar hands them out (none when it
// refuses), from `sets` when it holds them, else asked for and kept there.
const std::vector<SHIFT>& ShiftsOf(SShiftSets& sets, ICalendarSettings* cal, int set)
{
    for (const SScheduleContext::SShiftSet& s : sets)
        if (s.calendar.Get() == cal && s.set == set)
            return s.shifts;
    SScheduleContext::SShiftSet entry;
    entry.calendar = cal;
    entry.set = set;
    SHIFT* shifts = nullptr;
    int count = 0;
    if (SUCCEEDED(cal->GetShifts(set, &shifts, &count)) && shifts && count > 0) {
        try {
            entry.shifts.assign(shifts, shifts + count);
        } catch (...) {
            CoTaskMemFree(shifts);
            throw;
        }
    }
    CoTaskMemFree(shifts);
    sets.push_back(std::move(entry));
    return sets.back().shifts;
}

// The shifts of a day's shift set, as the calendar hands them out; empty
// when the day has none. With `sets`, each set is asked for once.
class CDayShifts {
public:
    CDayShifts(ICalendarSettings* cal, const GUID& id, const SPlanDate& d, SShiftSets* sets = nullptr)
    {
        int set = 0;
        DayType(cal, id, d, &set);
        if (sets) {
            const std::vector<SHIFT>& shifts = ShiftsOf(*sets, cal, set);
            m_pFirst = shifts.data();
            m_nCount = shifts.size();
            return;
        }
        int count = 0;
        if (SUCCEEDED(cal->GetShifts(set, &m_pOwned, &count)) && m_pOwned)
            m_nCount = size_t(std::max(count, 0));
        m_pFirst = m_pOwned;
    }
    ~CDayShifts() { CoTaskMemFree(m_pOwned); }
    CDayShifts(const CDayShifts&) = delete;
    CDayShifts& operator=(const CDayShifts&) = delete;

    const SHIFT* begin() const { return m_pFirst; }
    const SHIFT* end() const { return m_pFirst + m_nCount; }
    bool empty() const { return m_nCount == 0; }
    const SHIFT& front() const { return m_pFirst[0]; }
    const SHIFT& back() const { return m_pFirst[m_nCount - 1]; }

private:
    SHIFT* m_pOwned = nullptr;
    const SHIFT* m_pFirst = nullptr;
    size_t m_nCount = 0;
};

using SPlacedResources = SScheduleContext::SPlacedResources;

// Notes that cannot tell what a change reached: the next run works on every
// job, as it does without notes.
template <class Kept>
void Forget(Kept& kept) noexcept
{
    kept.held = false;
    kept.changed.clear();
    kept.dated.clear();
}

// Cell IDs as bits (an ID below 0 names no cell).
void SetCellBit(std::vector<uint64_t>& bits, int id)
{
    if (id < 0)
        return;
    if (size_t(id / 64) >= bits.size())
        bits.resize(size_t(id / 64) + 1);
    bits[size_t(id / 64)] |= uint64_t(1) << (id % 64);
}

bool CellBitSet(const std::vector<uint64_t>& bits, int id)
{
    return id >= 0 && size_t(id / 64) < bits.size() && ((bits[size_t(id / 64)] >> (id % 64)) & 1);
}

// The cells the placement reads or writes, those of a job and of its three
// families of resource lines, as bits by ID.
void MarkPlacementCells(CPlanRecalcEngine& e, std::vector<uint64_t>& bits)
{
    bits.clear();
    const int *j = e.JobCells(), *c = e.CostCells(), *m = e.MaterialCells(), *h = e.MachineCells();
    for (int id : {j[JC_StartDate], j[JC_FinishDate], j[JC_Duration], j[JC_DurationCalcType], c[CC_StartDate],
                   c[CC_FinishDate], c[CC_StartDateOffset], c[CC_FinishDateOffset], c[CC_Duration], m[MC_StartDate],
                   m[MC_FinishDate], m[MC_StartOffset], m[MC_FinishOffset], m[MC_Duration], h[HC_StartDate],
                   h[HC_FinishDate], h[HC_StartOffset], h[HC_FinishOffset], h[HC_Duration]})
        SetCellBit(bits, id);
}

using SScheduled = SScheduleContext::SScheduled;

// The cells a schedule run reads or writes, as bits by ID: those of a job it
// reads and of a link (`cells`), and a job's dates and critical mark, which
// it writes (`dates`); false when a job cell the run writes cannot be found
// by its name.
bool MarkScheduleCells(CPlanRecalcEngine& e, std::vector<uint64_t>& cells, std::vector<uint64_t>& dates)
{
    cells.clear();
    dates.clear();
    const int *j = e.JobCells(), *l = e.LinkCells();
    for (int k : {JC_ConstraintDate, JC_Duration, JC_DurationCalcType, JC_ID, JC_Side, JC_CalendarSettings})
        SetCellBit(cells, j[k]);
    for (int k = 0; k < LC_COUNT; ++k)
        SetCellBit(cells, l[k]);
    for (int k : {JC_StartDate, JC_FinishDate, JC_StartDateEarly, JC_StartDateLate, JC_FinishDateEarly,
                  JC_FinishDateLate, JC_Critical})
        SetCellBit(dates, j[k]);
    // The calendar duration the write-back writes (and the job's handling too).
    const kv::ComPtr<ILine>& root = e.Root(RT_JOBS);
    kv::ComPtr<ICell> cell;
    int id = -1;
    if (!root || FAILED(root->GetCellByName(kv::Bstr(u"DurationMinute"), cell.GetAddressOf())) || !cell ||
        FAILED(cell->GetID(&id)) || id < 0)
        return false;
    SetCellBit(cells, id);
    return true;
}

// Lines noted at most, whatever the count of jobs (an eighth of them).
constexpr size_t kMostNotedLines = size_t(1) << 16;
constexpr size_t kFewestNotedLines = 64;

// Whether the cells of `line` with these IDs (-1: none) all report their
// changes; the answer is kept by the line's type in `placed`.
void CheckReporting(SPlacedResources& placed, ILine* line, std::initializer_list<int> cells)
{
    GUID type{};
    if (!line || FAILED(line->GetType(&type))) {
        placed.unreported = true;
        return;
    }
    for (const GUID& known : placed.reporting)
        if (known == type)
            return;
    // A job line reports every change of its cells, whatever their flags.
    GUID lineClass{};
    const bool jobLine = SUCCEEDED(line->GetClassID(&lineClass)) && lineClass == CLSID_QMPlanJobLine;
    for (int id : jobLine ? std::initializer_list<int>{} : cells) {
        if (id == -1)
            continue;
        kv::ComPtr<ICell> cell;
        int flags = 0;
        if (FAILED(line->GetCellByID(id, cell.GetAddressOf())) || !cell || FAILED(cell->GetFlags(&flags)) ||
            !(flags & CELL_FLAG_NOTIFY)) {
            placed.unreported = true;
            return;
        }
    }
    placed.reporting.push_back(type);
}

// Whether lines of this type are known to report the changes of the cells
// the placement reads and writes (CheckReporting found so in this run).
bool KnownReporting(const SPlacedResources& placed, const GUID& type)
{
    if (type == GUID_NULL)
        return false;
    for (const GUID& known : placed.reporting)
        if (known == type)
            return true;
    return false;
}

class CScheduler {
public:
    CScheduler(CPlanRecalcEngine& e, const SGraphLines* lines, SPlacedResources& placed, SScheduled& kept)
        : m_e(e), m_pLines(lines), m_Placed(placed), m_Kept(kept)
    {
        m_origin = e.ProjectStart();
        m_originMinutes = DateToMinutes(m_origin);
        m_originSt = ToSystemTime(m_origin);
    }

    HRESULT Run()
    {
        kv::ComPtr<IDirectionalGraphWeight> weight;
        if (IDirectionalGraphForm* graph = m_e.Graph())
            graph->QueryInterface(IDirectionalGraphWeight::iid, weight.PutVoid());
        if (!weight)
            return E_FAIL;
        ICalendarSettings* cal = m_e.Calendar();
        if (!cal)
            return E_FAIL;
        KnowMoments(cal);
        // The jobs as the graph was loaded, by their place in its list (the
        // list's index of IDs is kept with the graph): no lookup in the tree,
        // and no table of every job made for each run.
        if (m_pLines) {
            m_Listed.resize(m_pLines->jobs.size());
            m_bDistinct = m_pLines->IdsDistinct();
        }
        if (IDirectionalGraphForm* graph = m_e.Graph())
            graph->QueryInterface(IDirectionalGraphAnswers::iid, m_pAnswers.PutVoid());
        m_bStamped = CalendarStamp(&m_nCalendarStamp);
        m_bIncremental = KeptResultsHold();
        // A run that places the resource lines of every job writes every
        // job: the jobs whose dates changed since need no look.
        const bool placing = m_e.DateEditMark() == 2 && m_e.DurationEdited();
        m_bWritesAll = !m_bIncremental ||
                       (placing && (!m_Placed.held || m_e.CalendarChanged() || !m_bStamped ||
                                    m_nCalendarStamp != m_Placed.calendarStamp));
        NameChangedJobs(weight);
        Forget(m_Kept);
        Check(Requests(weight, cal));
        m_Kept.conflicted.swap(m_Conflicted);
        if (m_pAnswers)
            m_pAnswers->GetAskedCount(&m_Kept.asked);
        const HRESULT written = WriteBack(weight);
        if (written == S_OK && m_Kept.check && m_bIncremental)
            Check(CompareWithFullRun(weight, cal));
        return written;
    }

private:
    // Whether the last run's results hold for this one but for the lines
    // noted since: the graph kept its answers, and nothing the notes cannot
    // tell changed.
    bool KeptResultsHold() const
    {
        return m_Kept.held && m_pLines && m_pAnswers && m_pAnswers->AnswersKept() == S_OK && m_bStamped &&
               m_nCalendarStamp == m_Kept.calendarStamp && !m_e.CalendarChanged() &&
               m_originMinutes == m_Kept.originMinutes && m_Kept.jobCount == m_pLines->jobs.size() &&
               m_Kept.linkCount == m_pLines->links.size() && m_pLines->linkEnds.size() == m_pLines->links.size() &&
               m_Kept.flags.size() == m_pLines->jobs.size() && m_e.DateEditMark() != 1 &&
               m_e.MachineDatesMode() != 0;
    }

    // Tells the graph which jobs to ask again (all of them when the kept
    // results do not hold), and lists their places for the write-back.
    void NameChangedJobs(IDirectionalGraphWeight* weight)
    {
        if (!m_pAnswers)
            return;
        Check(m_pAnswers->KeepAnswers(1));
        if (!m_bIncremental) {
            Check(m_pAnswers->AskAllAgain());
            return;
        }
        // A job whose dates changed since is written where it no longer
        // holds what the last run wrote (the run's own writes come back so).
        // With every job's ID its own, the write-back looks at such a job
        // when it does not write it anyway: a job this run does not move
        // has the graph's answer of the last run then, and a moved one is
        // written whatever it holds (the jobs a run moves are mostly those
        // the last run wrote, each read here once more otherwise).
        SShiftSets shiftSets;
        const std::vector<GUID> none;
        for (const GUID& id : m_bWritesAll ? none : m_Kept.dated) {
            const uint32_t* at = m_pLines->JobPosition(id);
            if (at && m_bDistinct) {
                m_Dated.push_back({*at, id});
                continue;
            }
            kv::ComPtr<IPlanJobLine> job;
            if (!at || !(job = m_pLines->jobs[*at].As<IPlanJobLine>()))
                continue;
            DGNodeWeight w{};
            w.guidID = id;
            if (FAILED(weight->GetNode(&w)) || DatesMove(job, DatesOf(w, shiftSets).held, w.iCritPath))
                m_Noted.push_back(*at);
        }
        for (const std::vector<GUID>* ids : {&m_Kept.changed, &m_Kept.conflicted}) {
            for (const GUID& id : *ids) {
                const uint32_t* at = m_pLines->JobPosition(id);
                if (!at) {
                    m_NotedOthers.push_back(id);  // a link, a resource line, or a line gone
                    continue;
                }
                Check(m_pAnswers->AskAgain(&id));
                m_Noted.push_back(*at);
            }
        }
    }

    // The graph's requests answered with the calendar's placement.
    HRESULT Requests(IDirectionalGraphWeight* weight, ICalendarSettings* cal)
    {
        for (;;) {
            GUID id{};
            LONG isLink = 0, finalPass = 0;
            int position = 0;
            HRESULT hr = weight->GetRequest(&id, &isLink, &position, &finalPass);
            if (FAILED(hr))
                return hr;
            if (hr == S_FALSE)
                break;
            int begin = -1, end = -1;
            if (id != GUID_NULL) {
                PLACE_JOB_STRUCT p{};
                p.jobID = id;
                p.projectStart = m_originSt;
                // On moments where the request's date has one (p.from is
                // then made only for a placement that reads it).
                SMoments at;
                const int64_t fromMinutes = m_originMinutes + std::abs(int64_t(position));
                at.use = m_pPlacement && InWindow(fromMinutes);
                if (at.use)
                    at.from = fromMinutes - m_Window.shift;
                else
                    p.from = At(std::abs(int64_t(position)));
                bool answered = true;
                if (isLink) {
                    PlaceLink(cal, p, position, at);
                } else {
                    // The graph's place of the job, where its list has it.
                    int place = -1;
                    if (m_pAnswers && m_pLines)
                        m_pAnswers->GetRequestPlace(&place);
                    answered = PlaceJob(cal, p, position, finalPass != 0, place, at);
                }
                if (answered && at.use) {
                    begin = OffsetOfMoment(at.start);
                    end = OffsetOfMoment(at.finish);
                } else if (answered) {
                    begin = Offset(p.start);
                    end = Offset(p.finish);
                }
            }
            Check(weight->AnsRequest(begin, end));
        }
        return S_OK;
    }

    // A placement on moments (ICalendarPlacement): the calendar counts
    // civil days, the plan its own days, and over a window of years (see
    // SMomentWindow) a plan's minute and the calendar's moment of the same
    // date differ by a fixed count.
    struct SMoments {
        bool use = false;  // the request is placed on moments: `from` holds its date
        int64_t from = 0, start = 0, finish = 0;
    };
    void KnowMoments(ICalendarSettings* cal)
    {
        if (!MomentWindowOf(m_originMinutes, m_Window))
            return;  // the project's start has no such window: the records are placed
        if (cal->QueryInterface(ICalendarPlacement::iid, m_pPlacement.PutVoid()) != S_OK)
            m_pPlacement = nullptr;
        m_nOriginMoment = m_originMinutes - m_Window.shift;
    }
    // Whether the window holds the plan's minute, made anew where it does not.
    bool InWindow(int64_t minutes)
    {
        return (minutes >= m_Window.planFirst && minutes < m_Window.planEnd) || MomentWindowOf(minutes, m_Window);
    }
    // A placed moment's position: Offset of the date the calendar's record
    // would hold.
    int OffsetOfMoment(int64_t moment) const
    {
        if (moment >= m_Window.planFirst - m_Window.shift && moment < m_Window.planEnd - m_Window.shift)
            return int(moment + m_Window.shift - m_originMinutes);
        return Offset(common::SystemTimeFromMoment(moment));
    }
    HRESULT ForwardAt(const GUID& id, const SYSTEMTIME& duration, int64_t from, SMoments& at) const
    {
        const HRESULT hr = m_pPlacement->PlaceForwardAt(id, duration, from, &at.start, &at.finish);
        Check(hr);
        return hr;
    }
    HRESULT BackwardAt(const GUID& id, const SYSTEMTIME& duration, int64_t from, SMoments& at) const
    {
        const HRESULT hr = m_pPlacement->PlaceBackwardAt(id, duration, from, m_nOriginMoment, &at.start, &at.finish);
        Check(hr);
        return hr;
    }

    // A position of the graph as a date, and a placed date as a position.
    // The dates of a run fall on few days: each day met is worked out once
    // and kept in a small table by day, and its time of day set on it.
    SYSTEMTIME At(int64_t offset) const
    {
        const int64_t minutes = m_originMinutes + offset;
        if (minutes < 0)
            return common::SystemTimeFromMinutes(minutes);
        const int64_t day = minutes / kMinutesPerDay;
        SKnownDay& known = m_KnownDays[size_t(day) % m_KnownDays.size()];
        if (known.day != day) {
            known.day = day;
            known.date = common::SystemTimeFromMinutes(day * kMinutesPerDay);
        }
        SYSTEMTIME st = known.date;
        const int64_t minuteOfDay = minutes - day * kMinutesPerDay;
        st.wHour = WORD(minuteOfDay / 60);
        st.wMinute = WORD(minuteOfDay % 60);
        return st;
    }
    // A placed date's position: DateToMinutes(FromSystemTime(st)) without
    // the calls, for fields DateMake leaves as they are (the placement
    // answers real dates); other fields are clamped the long way.
    int Offset(const SYSTEMTIME& st) const
    {
        if (st.wYear >= 1 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 && st.wHour <= 23 &&
            st.wMinute <= 59 && (st.wDay <= 28 || st.wDay <= common::DaysInMonth(st.wYear, st.wMonth))) {
            const int64_t day = common::PlanDayNumber(st.wYear, st.wMonth, st.wDay);
            return int((day * 24 + st.wHour) * 60 + st.wMinute - m_originMinutes);
        }
        return int(DateToMinutes(FromSystemTime(st)) - m_originMinutes);
    }

    void PlaceLink(ICalendarSettings* cal, PLACE_JOB_STRUCT& p, int position, SMoments& at)
    {
        kv::ComPtr<ILine> link;
        if (!(link = m_e.FindLine(RT_LINKS, p.jobID)))
            throw HrThrow{E_FAIL};
        // The delay's text seen where the line holds it, else read as a copy.
        const int delayCell = m_e.LinkCells()[LC_Delay];
        std::u16string_view seen;
        int n = 0;
        if (CLineCells(link.Get()).ViewText(delayCell, seen)) {
            n = LeadingInt(seen);
        } else {
            std::u16string delay;
            GetCellTextByID(link, delayCell, delay);
            n = LeadingInt(delay);
        }
        p.duration = SYSTEMTIME{};
        p.duration.wDay = WORD(std::abs(n));
        if (at.use) {
            PlaceLag(
                n, position, [&] { ForwardAt(p.jobID, p.duration, at.from, at); },
                [&] {
                    if (BackwardAt(p.jobID, p.duration, at.from, at) == S_FALSE)
                        ForwardAt(p.jobID, p.duration, m_nOriginMoment, at);
                },
                [&] { std::swap(at.start, at.finish); });
            return;
        }
        PlaceLag(
            n, position, [&] { Check(cal->PlaceForward(&p)); },
            [&] {
                HRESULT hr = cal->PlaceBackward(&p);
                Check(hr);
                if (hr == S_FALSE) {
                    p.from = p.projectStart;
                    Check(cal->PlaceForward(&p));
                }
            },
            [&] { std::swap(p.start, p.finish); });
    }

    // A link's lag of n days from the link's position: a lag and a position
    // of the same sign run forward, others backward (forward from the project
    // start where backward finds no room); a lag of no days or fewer gives its
    // ends swapped.
    template <class Forward, class Backward, class SwapEnds>
    static void PlaceLag(int n, int position, Forward forward, Backward backward, SwapEnds swapEnds)
    {
        if ((n > 0) == (position >= 0))
            forward();
        else
            backward();
        if (n <= 0)
            swapEnds();
    }

    // What the requests read of a job, read at its first request: the graph
    // asks for each job in every pass, and nothing of this changes in a run.
    // Small, as a request reads it for every job in each pass: what a
    // constrained side reads lies apart (m_Constraints).
    struct SJob {
        kv::ComPtr<IPlanJobLine> job;
        SYSTEMTIME duration{};
        uint32_t constraint = 0;  // the entry of m_Constraints, for the sides that read one
        int8_t side = JS_EARLY;
        bool read = false;
        bool group = false;
        // Whether this run set the job's conflict to none and nothing else since.
        bool noConflict = false;
    };
    // The constraint K and the end of its day K + 1.
    struct SConstraint {
        SPlanDate K{}, K1{};
        SYSTEMTIME Kst{}, K1st{};
    };

    // The place in the graph's list of the job of this ID, whose vertex the
    // graph names by `place` (-1: none); null when the list holds no such
    // job. With every ID of the list its own, the graph's place of a job's
    // vertex is the job's place in the list the graph was loaded from.
    const uint32_t* ListedAt(const GUID& id, int place)
    {
        if (!m_pLines)
            return nullptr;
        if (m_bDistinct && place >= 0 && size_t(place) < m_pLines->jobs.size()) {
            m_nListedAt = uint32_t(place);
            return &m_nListedAt;
        }
        return m_pLines->JobPosition(id, place);
    }

    // `place` is where the list is looked at first (-1: nowhere).
    SJob& JobOf(const GUID& id, int place)
    {
        SJob* found = nullptr;
        int group = -1;  // whether the job is a group, when the list tells
        if (const uint32_t* at = ListedAt(id, place)) {
            found = &m_Listed[*at];
            if (!found->job && !(found->job = m_pLines->jobs[*at].As<IPlanJobLine>()))
                found = nullptr;
            else if (*at < m_pLines->groups.size())
                group = m_pLines->groups[*at];
        }
        if (!found)
            found = m_Jobs.Find(id);
        if (!found) {
            kv::ComPtr<ILine> line;
            kv::ComPtr<IPlanJobLine> job;
            if (!(line = m_e.FindLine(RT_JOBS, id)) || !line || !(job = line.As<IPlanJobLine>()))
                throw HrThrow{E_FAIL};
            found = m_Jobs.TryEmplace(id).first;
            found->job = std::move(job);
        }
        SJob& j = *found;
        if (j.read)
            return j;
        if (group < 0) {
            int subJobs = 0;
            j.job->GetSubLineCount(m_e.LineType(LT_JOB), &subJobs, 1);
            group = subJobs > 0;
        }
        j.group = group > 0;
        if (!j.group) {
            j.job->GetDurationTime(&j.duration);
            JobSide side = JS_EARLY;
            if (FAILED(j.job->GetSide(&side)))
                side = JS_EARLY;
            // A side of no known kind is refused by the placement whatever its number.
            j.side = side >= JS_FIXED && side <= JS_FIXED_END ? int8_t(side) : int8_t(-1);
            if (side != JS_EARLY && side != JS_LATER) {
                SYSTEMTIME kst{};
                j.job->GetConstraintDate(&kst);
                SConstraint c;
                c.K = FromSystemTime(kst);
                c.K1 = c.K;
                DateAddDay(c.K1);
                c.Kst = ToSystemTime(c.K);
                c.K1st = ToSystemTime(c.K1);
                m_Constraints.push_back(c);
                j.constraint = uint32_t(m_Constraints.size() - 1);
            }
        }
        j.read = true;
        return j;
    }

    // Answers false for a group: the graph derives its dates from its children.
    bool PlaceJob(ICalendarSettings* cal, PLACE_JOB_STRUCT& p, int position, bool finalPass, int place,
                  SMoments& at)
    {
        SJob& j = JobOf(p.jobID, place);
        IPlanJobLine* job = j.job.Get();
        // Setting none again changes nothing: the job is not read for it.
        if (!finalPass && !j.noConflict) {
            job->SetConflict(CT_NONE);
            j.noConflict = true;
        }
        if (j.group)
            return false;
        p.duration = j.duration;
        const JobSide side = JobSide(j.side);
        if (at.use) {
            // A job placed from where the graph asks, on moments; a
            // constrained side reads dates, on the record.
            if (side == JS_EARLY || side == JS_LATER) {
                if (position >= 0) {
                    ForwardAt(p.jobID, p.duration, at.from, at);
                } else if (BackwardAt(p.jobID, p.duration, at.from, at) == S_FALSE) {
                    if (finalPass) {
                        job->SetConflict(CT_TOO_EARLY);
                        j.noConflict = false;
                        m_Conflicted.push_back(p.jobID);
                    }
                    ForwardAt(p.jobID, p.duration, m_nOriginMoment, at);
                }
                return true;
            }
            at.use = false;
            p.from = At(std::abs(int64_t(position)));
        }
        static const SConstraint kNoConstraint{};
        const SConstraint& constraint =
            side != JS_EARLY && side != JS_LATER ? m_Constraints[j.constraint] : kNoConstraint;
        const SPlanDate &K = constraint.K, &K1 = constraint.K1;
        const SYSTEMTIME &Kst = constraint.Kst, &K1st = constraint.K1st;
        const SYSTEMTIME X = p.from;

        auto conflict = [&](ConflictType c) {
            if (finalPass) {
                job->SetConflict(c);
                j.noConflict = false;
                m_Conflicted.push_back(p.jobID);
            }
        };
        auto forward = [&](const SYSTEMTIME& from) {
            p.from = from;
            HRESULT hr = cal->PlaceForward(&p);
            Check(hr);
            return hr;
        };
        auto forwardStrict = [&](const SYSTEMTIME& from) {
            if (forward(from) != S_OK)
                throw HrThrow{E_FAIL};
        };
        // Inline: the backward pass places most jobs through it.
        auto backFwd = [&](const SYSTEMTIME& from) __attribute__((always_inline)) {
            p.from = from;
            HRESULT hr = cal->PlaceBackward(&p);
            Check(hr);
            if (hr == S_FALSE) {
                conflict(CT_TOO_EARLY);
                forward(p.projectStart);
            }
            return hr;
        };
        // A one-day placement that moves the constraint onto working time.
        auto probe = [&](bool forwardProbe, const SYSTEMTIME& from, HRESULT* result) {
            PLACE_JOB_STRUCT q = p;
            q.duration = SYSTEMTIME{};
            q.duration.wDay = 1;
            q.from = from;
            HRESULT hr = forwardProbe ? cal->PlaceForward(&q) : cal->PlaceBackward(&q);
            Check(hr);
            if (result)
                *result = hr;
            if (forwardProbe && hr != S_OK)
                throw HrThrow{E_FAIL};
            return forwardProbe ? FromSystemTime(q.start) : FromSystemTime(q.finish);
        };
        switch (side) {
        case JS_FIXED:
            forward(Kst);
            break;
        case JS_EARLY:
        case JS_LATER:
            if (position >= 0)
                forward(X);
            else
                backFwd(X);
            break;
        case JS_NOT_EARLIER:
            if (position >= 0) {
                forward(DateGreaterOrEqual(K, FromSystemTime(X)) ? Kst : X);
            } else if (backFwd(X) == S_OK && DateGreater(K, FromSystemTime(p.start))) {
                forward(Kst);
            }
            break;
        case JS_NOT_LATER: {
            const SPlanDate K2 = probe(true, Kst, nullptr);
            if (position >= 0) {
                if (DateGreaterOrEqual(K2, FromSystemTime(X))) {
                    forward(X);
                } else {
                    conflict(CT_CONSTRAINT);
                    forward(ToSystemTime(K2));
                }
            } else if (backFwd(X) == S_OK && DateGreater(FromSystemTime(p.start), K2)) {
                forward(ToSystemTime(K2));
            }
            break;
        }
        case JS_ENDS_NOT_EARLIER:
            if (position >= 0) {
                forwardStrict(X);
                if (DateGreater(K1, FromSystemTime(p.finish))) {
                    p.from = K1st;
                    Check(cal->PlaceBackward(&p));
                }
            } else if (backFwd(X) == S_OK && DateGreater(K1, FromSystemTime(p.finish))) {
                p.from = K1st;
                Check(cal->PlaceBackward(&p));
            }
            break;
        case JS_ENDS_NOT_LATER: {
            HRESULT probeResult = S_OK;
            const SPlanDate K2 = probe(false, K1st, &probeResult);
            if (probeResult == S_FALSE) {
                conflict(CT_TOO_EARLY);
                forward(p.projectStart);
                break;
            }
            if (position >= 0) {
                forwardStrict(X);
                if (DateGreater(FromSystemTime(p.finish), K2)) {
                    conflict(CT_CONSTRAINT);
                    backFwd(ToSystemTime(K2));
                }
            } else {
                p.from = X;
                HRESULT hr = cal->PlaceBackward(&p);
                Check(hr);
                if (hr == S_FALSE) {
                    conflict(CT_TOO_EARLY);
                    forward(p.projectStart);
                } else if (DateGreater(FromSystemTime(p.finish), K2)) {
                    backFwd(ToSystemTime(K2));
                }
            }
            break;
        }
        case JS_FIXED_END:
            backFwd(K1st);
            break;
        default:
            throw HrThrow{E_FAIL};
        }
        return true;
    }

    // What the write-back writes of a job: its dates in the order of
    // JobDateKind (a milestone's late dates at the end of its day's last
    // shift), with its late start as first written.
    struct SJobDates {
        std::array<SYSTEMTIME, JD_Count> held;  // start, finish, SE, SL2, FE, FL
        SYSTEMTIME SL;
    };

    SJobDates DatesOf(const DGNodeWeight& w, SShiftSets& shiftSets) const
    {
        // Each position converted once: a date is written twice, and a job
        // mostly begins (ends) at its early date, often at its late one too.
        int positions[6];
        SYSTEMTIME dates[6];
        int converted = 0;
        auto at = [&](int position) {
            for (int i = 0; i < converted; ++i)
                if (positions[i] == position)
                    return dates[i];
            positions[converted] = position;
            dates[converted] = At(position);
            return dates[converted++];
        };
        const SYSTEMTIME SE = at(w.iBeginEarly), SL = at(w.iBeginLate), FE = at(w.iEndEarly);
        SYSTEMTIME FL = at(w.iEndLate), SL2 = SL;
        if (std::memcmp(&SE, &FE, sizeof SE) == 0) {
            // A milestone's late dates sit at the end of the last shift of its day.
            SPlanDate fl = FromSystemTime(FL);
            for (const SHIFT& sh : CDayShifts(m_e.Calendar(), w.guidID, fl, &shiftSets)) {
                if (sh.startHour >= sh.finishHour)
                    DateAddDay(fl);
                DateSetTimeOfDay(fl, sh.finishHour, sh.finishMinute);
            }
            SL2 = FL = ToSystemTime(fl);
        }
        const SYSTEMTIME start = at(w.iBegin), finish = at(w.iEnd);
        return SJobDates{{start, finish, SE, SL2, FE, FL}, SL};
    }

    // What the write-back of one run shares from job to job.
    struct SWriting {
        IDirectionalGraphWeight* weight;
        SScheduleContext& context;
        bool placing, placeAll;
        const std::vector<GUID>& reached;
        const std::vector<uint8_t>& dated;  // by place in the list, when not empty
    };

    // Writes the results of the job at place `i` of the list; `known`, when
    // given, is what the graph answers for the job's ID.
    HRESULT WriteJob(size_t i, ILine* line, SWriting& x, const DGNodeWeight* known = nullptr)
    {
        uint8_t& flags = m_Kept.flags[i];
        flags = 0;
        // The face the requests asked of the job, where they asked for it
        // (the run's records hold it until the run ends); else asked here.
        kv::ComPtr<IPlanJobLine> held;
        IPlanJobLine* job = nullptr;
        if (m_pLines && i < m_Listed.size() && m_Listed[i].job && line == m_pLines->jobs[i].Get())
            job = m_Listed[i].job.Get();
        else if ((held = kv::ComPtr<ILine>(line).As<IPlanJobLine>()))
            job = held.Get();
        if (!job)
            return S_OK;
        DGNodeWeight w{};
        if (known) {
            w = *known;
        } else {
            job->GetID(&w.guidID);
            if (FAILED(x.weight->GetNode(&w)))
                return E_FAIL;
        }
        ++m_Kept.written;
        const SJobDates d = DatesOf(w, x.context.shiftSets);
        const SYSTEMTIME &start = d.held[JD_Start], &finish = d.held[JD_Finish], &SE = d.held[JD_StartEarly],
                         &SL2 = d.held[JD_StartLate], &FE = d.held[JD_FinishEarly], &FL = d.held[JD_FinishLate];
        const SYSTEMTIME& SL = d.SL;
        // A job whose dates all stay as they are needs no report of its
        // early start (the report its handling keys on) unless that
        // handling reads what the writes below change.
        const bool moves = DatesMove(job, d.held, w.iCritPath);
        if (moves || RepeatsEarlyStart(job, SE))
            job->SetStartDateEarly(SE);
        job->SetStartDateLate(SL);
        job->SetStartDate(start);
        job->SetFinishDateEarly(FE);
        job->SetFinishDateLate(FL);
        job->SetFinishDate(finish);
        job->SetCritical(w.iCritPath);
        int8_t* holdsJobs = m_pLines && i < m_Kept.holdsJobs.size() ? &m_Kept.holdsJobs[i] : nullptr;
        if (WriteCalendarDuration(job, x.context, &start, holdsJobs) == S_OK)
            flags |= SScheduled::kRequestsSchedule;
        m_e.MarkDatesWritten();
        flags |= SScheduled::kWritten;
        if (x.placeAll || moves || std::binary_search(x.reached.begin(), x.reached.end(), w.guidID) ||
            (i < x.dated.size() && x.dated[i] && !JobResourcesPlaced(job, x.context))) {
            if (x.placing) {
                const int* j = m_e.JobCells();
                CheckReporting(m_Placed, job,
                               {j[JC_StartDate], j[JC_FinishDate], j[JC_Duration], j[JC_DurationCalcType]});
            }
            PlaceJobResources(w, m_e.DateEditMark(), job, x.context, &start);
        }
        PlaceMachineLines(job, x.context, m_e.MachineDatesMode());
        // The early start is reported on every write, and each report
        // reaches the processors. Written again only where the report
        // itself does something the first did not: the job still holds
        // SE (nothing above wrote it), and only a job whose duration
        // comes from its resources, or a changed calendar, makes the
        // job's handling read what the writes in between changed.
        if (RepeatsEarlyStart(job, SE))
            job->SetStartDateEarly(SE);
        job->SetStartDateLate(SL2);
        // The early finish is reported on every write, and nothing above
        // wrote it since: written again only when it no longer holds FE.
        SYSTEMTIME heldFE{};
        if (FAILED(job->GetFinishDateEarly(&heldFE)) || std::memcmp(&heldFE, &FE, sizeof FE) != 0)
            job->SetFinishDateEarly(FE);
        job->SetFinishDateLate(FL);
        job->SetCritical(w.iCritPath);
        // A job whose duration comes from its resources is written at every
        // run (its early start reported again).
        int calcType = -1;
        if (FAILED(job->GetDurationCalcType(&calcType)) || calcType == DCT_FromResources)
            flags |= SScheduled::kFromResources;
        return S_OK;
    }

    // The jobs and type of link `i` as the graph knows them.
    DGLinkWeight LinkOf(ILine* link, const SGraphLines::SLinkEnds* ends, size_t i) const
    {
        DGLinkWeight w{};
        if (ends) {
            w.guidBeginNode = ends[i].begin;
            w.guidEndNode = ends[i].end;
            w.iType = LinkType(ends[i].type);
        } else {
            const CLineCells cells(link);
            cells.GetGuid(m_e.LinkCells()[LC_StartJobID], &w.guidBeginNode);
            cells.GetGuid(m_e.LinkCells()[LC_FinishJobID], &w.guidEndNode);
            int type = 0;
            cells.GetInt(m_e.LinkCells()[LC_Type], &type);
            w.iType = LinkType(type);
        }
        return w;
    }

    // Writes the critical mark of link `i`. `mark`, when given, is what the
    // link's line holds as the last write left it (-1: not known), kept up
    // to date here; with `trusted`, a link whose mark stays is not read.
    HRESULT WriteLink(IDirectionalGraphWeight* weight, ILine* link, const SGraphLines::SLinkEnds* ends, size_t i,
                      int8_t* mark = nullptr, bool trusted = false)
    {
        if (!link)
            return S_OK;
        DGLinkWeight w = LinkOf(link, ends, i);
        if (FAILED(weight->GetLink(&w)))
            return E_FAIL;
        if (mark && trusted && *mark >= 0 && *mark == w.iCritPath)
            return S_OK;
        const HRESULT hr = CLineCells(link).UpdateInt(m_e.LinkCells()[LC_Critical], w.iCritPath);
        if (mark)
            *mark = hr == S_OK && (w.iCritPath == 0 || w.iCritPath == 1) ? int8_t(w.iCritPath) : int8_t(-1);
        return S_OK;
    }

    // The links by the places of the jobs at their ends, from the ends the
    // load read; kept while the graph's lists are.
    void IndexLinks()
    {
        if (m_Kept.linksStamp != 0 && m_Kept.linksStamp == m_pLines->Stamp())
            return;
        const std::vector<SGraphLines::SLinkEnds>& ends = m_pLines->linkEnds;
        const size_t jobs = m_pLines->jobs.size();
        std::vector<uint32_t> at(ends.size() * 2, UINT32_MAX);
        m_Kept.linkStart.assign(jobs + 1, 0);
        for (size_t i = 0; i < ends.size(); ++i) {
            for (int side = 0; side < 2; ++side) {
                if (const uint32_t* p = m_pLines->JobPosition(side ? ends[i].end : ends[i].begin)) {
                    at[2 * i + size_t(side)] = *p;
                    ++m_Kept.linkStart[*p + 1];
                }
            }
        }
        for (size_t k = 0; k < jobs; ++k)
            m_Kept.linkStart[k + 1] += m_Kept.linkStart[k];
        m_Kept.linkEntries.assign(m_Kept.linkStart[jobs], 0);
        std::vector<uint32_t> fill(m_Kept.linkStart.begin(), m_Kept.linkStart.end() - 1);
        for (size_t k = 0; k < at.size(); ++k)
            if (at[k] != UINT32_MAX)
                m_Kept.linkEntries[fill[at[k]]++] = uint32_t(k / 2);
        m_Kept.linksStamp = m_pLines->Stamp();
    }

    // Marks in `picked` (a bit per place in the list of links) the lines
    // noted among `ids`: one pass over the links, each looked up among the
    // few noted.
    void PickNotedLinks(const std::vector<GUID>& ids, std::vector<uint64_t>& picked) const
    {
        if (ids.empty())
            return;
        common::FlatMap<GUID, bool, common::GuidHash> noted;
        noted.Reserve(ids.size());
        for (const GUID& id : ids)
            noted.TryEmplace(id, true);
        const std::vector<SGraphLines::SLinkEnds>& ends = m_pLines->linkEnds;
        for (size_t i = 0; i < ends.size(); ++i)
            if (noted.Find(ends[i].id))
                picked[i >> 6] |= uint64_t(1) << (i & 63);
    }

    HRESULT WriteBack(IDirectionalGraphWeight* weight)
    {
        std::vector<kv::ComPtr<ILine>> listedJobs, listedLinks;
        if (!m_pLines)
            Check(ListSubLines(m_e.Root(RT_JOBS), m_e.LineType(LT_JOB), 0, listedJobs));
        SScheduleContext context{&m_e};
        // The resource lines are placed in this run (an edited duration): of
        // every job, or, when they held their placement before the changes
        // noted since, of the jobs those changes reach and the jobs whose
        // dates the run moves.
        const bool placing = m_e.DateEditMark() == 2 && m_e.DurationEdited();
        bool placeAll = true;
        std::vector<GUID> reached;
        const std::vector<kv::ComPtr<ILine>>& jobs = m_pLines ? m_pLines->jobs : listedJobs;
        // The jobs whose cells, or whose lines' cells, changed since: placed
        // again only where their lines no longer hold their placement.
        std::vector<uint8_t> dated;
        if (placing) {
            placeAll = !m_Placed.held || m_e.CalendarChanged() || !m_bStamped ||
                       m_nCalendarStamp != m_Placed.calendarStamp || !JobsReached(m_Placed.changed, reached) ||
                       !JobsDated(m_Placed.dated, dated, reached);
            Forget(m_Placed);
            m_Placed.unreported = false;
            m_Placed.reporting.clear();  // each run asks the types it meets again
            m_Placed.reportingFamilies = 0;
            context.placing = &m_Placed;
        }
        SWriting writing{weight, context, placing, placeAll, reached, dated};
        if (m_pLines && m_Kept.holdsJobsStamp != m_pLines->Stamp()) {
            m_Kept.holdsJobs.assign(jobs.size(), -1);
            m_Kept.holdsJobsStamp = m_pLines->Stamp();
        }
        // Only the jobs the run may have changed are written when the kept
        // results hold and the run places no job's resource lines whatever
        // its dates: the jobs whose results moved, the jobs noted, the jobs
        // the noted lines reach, and the jobs written at every run.
        const bool some = m_bIncremental && !(placing && placeAll);
        std::vector<uint32_t> moved;
        m_Kept.written = 0;
        if (!some) {
            m_Kept.flags.assign(jobs.size(), 0);
            for (size_t i = 0; i < jobs.size(); ++i)
                if (FAILED(WriteJob(i, jobs[i].Get(), writing)))
                    return E_FAIL;
        } else {
            // Of each job, 0 when not to be written, else 1 or, where the
            // graph's answer for it is known already, its entry in `weights`
            // plus 2 (with every ID its own, the moved vertex is the one the
            // graph answers for the job's ID).
            std::vector<uint32_t> marked(jobs.size(), 0);
            std::vector<DGNodeWeight> weights;
            int count = 0;
            Check(m_pAnswers->GetMovedCount(&count));
            if (m_bDistinct)
                weights.reserve(size_t(std::max(count, 0)));
            for (int k = 0; k < count; ++k) {
                DGNodeWeight w{};
                int place = -1;
                Check(m_pAnswers->GetMovedNode(k, &w));
                Check(m_pAnswers->GetMovedPlace(k, &place));
                if (const uint32_t* at = ListedAt(w.guidID, place)) {
                    if (m_bDistinct) {
                        weights.push_back(w);
                        marked[*at] = uint32_t(weights.size() + 1);
                    } else {
                        marked[*at] = 1;
                    }
                    moved.push_back(*at);
                }
            }
            for (uint32_t at : m_Noted)
                marked[at] = std::max(marked[at], uint32_t(1));
            for (const GUID& id : reached)
                if (const uint32_t* at = m_pLines->JobPosition(id))
                    marked[*at] = std::max(marked[*at], uint32_t(1));
            // Of each job, 0 or its entry in m_Dated plus 1.
            std::vector<uint32_t> datedJobs;
            if (!m_Dated.empty()) {
                datedJobs.assign(jobs.size(), 0);
                for (size_t k = 0; k < m_Dated.size(); ++k)
                    datedJobs[m_Dated[k].at] = uint32_t(k + 1);
            }
            uint8_t skipped = 0;
            for (size_t i = 0; i < jobs.size(); ++i) {
                // A job noted for its placement alone is written (as the jobs
                // the noted lines reach) where its lines no longer hold it.
                if (marked[i] || (m_Kept.flags[i] & SScheduled::kFromResources) ||
                    (!datedJobs.empty() && datedJobs[i] &&
                     DatedJobMoves(weight, jobs[i].Get(), m_Dated[datedJobs[i] - 1].id, context)) ||
                    (!dated.empty() && dated[i] && !LinesPlaced(jobs[i].Get(), context))) {
                    const DGNodeWeight* known = marked[i] >= 2 ? &weights[marked[i] - 2] : nullptr;
                    if (FAILED(WriteJob(i, jobs[i].Get(), writing, known)))
                        return E_FAIL;
                } else {
                    skipped |= m_Kept.flags[i];
                }
            }
            // What the write of the jobs left as they are did besides.
            if (skipped & SScheduled::kRequestsSchedule)
                m_e.RequestSchedule();
            if (skipped & SScheduled::kWritten)
                m_e.MarkDatesWritten();
        }
        // Every job's lines hold their placement now, unless a line type
        // met does not report the changes that would undo it.
        if (placing) {
            m_Placed.held = !m_Placed.unreported && m_bStamped;
            m_Placed.calendarStamp = m_nCalendarStamp;
            m_Placed.mostNoted = std::clamp(jobs.size() / 8, kFewestNotedLines, kMostNotedLines);
            m_Placed.mostDated = 8 * jobs.size() + kFewestNotedLines;
            MarkPlacementCells(m_e, m_Placed.cells);
        }
        if (!m_pLines)
            Check(ListSubLines(m_e.Root(RT_LINKS), m_e.LineType(LT_LINK), 0, listedLinks));
        const std::vector<kv::ComPtr<ILine>>& links = m_pLines ? m_pLines->links : listedLinks;
        // The jobs and type of each link as the load read them, when it did.
        const SGraphLines::SLinkEnds* ends =
            m_pLines && m_pLines->linkEnds.size() == links.size() ? m_pLines->linkEnds.data() : nullptr;
        // The marks the links hold, by their place in the graph's list.
        std::vector<int8_t>* marks = nullptr;
        if (m_pLines && ends) {
            if (m_Kept.linkMarksStamp != m_pLines->Stamp() || m_Kept.linkMarks.size() != links.size()) {
                m_Kept.linkMarks.assign(links.size(), -1);
                m_Kept.linkMarksStamp = m_pLines->Stamp();
            }
            marks = &m_Kept.linkMarks;
        } else {
            m_Kept.linkMarks.clear();
            m_Kept.linkMarksStamp = 0;
        }
        if (!some) {
            for (size_t i = 0; i < links.size(); ++i)
                if (FAILED(WriteLink(weight, links[i].Get(), ends, i, marks ? &(*marks)[i] : nullptr)))
                    return E_FAIL;
        } else {
            // The links of the jobs whose results moved, and the links noted,
            // each once, in the order of the list: a bit per link marked,
            // then the bits read in order (no sort of the marks).
            IndexLinks();
            std::vector<uint64_t> picked((links.size() + 63) / 64, 0);
            for (uint32_t at : moved)
                for (uint32_t k = m_Kept.linkStart[at]; k < m_Kept.linkStart[at + 1]; ++k) {
                    const uint32_t i = m_Kept.linkEntries[k];
                    picked[i >> 6] |= uint64_t(1) << (i & 63);
                }
            // A noted link is read and written whatever its kept mark; the
            // link of a moved job is read only where the graph's mark differs
            // from the one its line was left with.
            std::vector<uint64_t> noted(picked.size(), 0);
            PickNotedLinks(m_NotedOthers, noted);
            for (size_t word = 0; word < picked.size(); ++word)
                picked[word] |= noted[word];
            for (size_t word = 0; word < picked.size(); ++word)
                for (uint64_t bits = picked[word]; bits; bits &= bits - 1) {
                    const unsigned bit = unsigned(std::countr_zero(bits));
                    const size_t i = word * 64 + bit;
                    const bool trusted = !(noted[word] >> bit & 1);
                    if (FAILED(WriteLink(weight, links[i].Get(), ends, i, marks ? &(*marks)[i] : nullptr, trusted)))
                        return E_FAIL;
                }
        }
        int len = 0;
        if (FAILED(weight->GetLen(&len)))
            return E_INVALIDARG;
        kv::ComPtr<IProperty> finishProp, durationProp;
        if (!m_e.Form() || FAILED(m_e.Form()->GetPropertyByName(u"FinishDate", finishProp.GetAddressOf())) ||
            !finishProp || FAILED(m_e.Form()->GetPropertyByName(u"Duration", durationProp.GetAddressOf())) ||
            !durationProp)
            return E_INVALIDARG;
        kv::ComPtr<_IData> finishData, durationData;
        kv::ComPtr<IDateTimeData> finishDate;
        if (SUCCEEDED(finishProp->GetDataCell(finishData.GetAddressOf())) && finishData &&
            (finishDate = finishData.As<IDateTimeData>()))
            finishDate->SetValue(At(len));
        if (SUCCEEDED(durationProp->GetDataCell(durationData.GetAddressOf())) && durationData)
            durationData->put_Int(len / 1440 + (len % 1440 ? 1 : 0));
        // The results this run wrote hold for the next, but for the lines
        // changed since.
        m_Kept.held = m_pLines && m_pAnswers && m_bStamped && MarkScheduleCells(m_e, m_Kept.cells, m_Kept.dates);
        m_Kept.calendarStamp = m_nCalendarStamp;
        m_Kept.originMinutes = m_originMinutes;
        m_Kept.jobCount = jobs.size();
        m_Kept.linkCount = links.size();
        m_Kept.mostNoted = 2 * jobs.size() + kFewestNotedLines;
        return S_OK;
    }

    // The graph's requests made again of every job after a run that wrote
    // only some, and every job and link compared with what that full run
    // would write: the mismatches are counted and told.
    HRESULT CompareWithFullRun(IDirectionalGraphWeight* weight, ICalendarSettings* cal)
    {
        Check(m_pAnswers->AskAllAgain());
        Check(Requests(weight, cal));
        size_t mismatches = 0;
        int moved = 0;
        Check(m_pAnswers->GetMovedCount(&moved));
        if (moved > 0) {
            std::fprintf(stderr, "schedule check: the results of %d jobs moved in the full run\n", moved);
            mismatches += size_t(moved);
        }
        SShiftSets shiftSets;
        for (const kv::ComPtr<ILine>& line : m_pLines->jobs) {
            kv::ComPtr<IPlanJobLine> job = line.As<IPlanJobLine>();
            if (!job)
                continue;
            DGNodeWeight w{};
            job->GetID(&w.guidID);
            Check(weight->GetNode(&w));
            if (DatesMove(job, DatesOf(w, shiftSets).held, w.iCritPath)) {
                std::fprintf(stderr, "schedule check: a job holds other dates than the full run writes\n");
                ++mismatches;
            }
        }
        const std::vector<kv::ComPtr<ILine>>& links = m_pLines->links;
        for (size_t i = 0; i < links.size(); ++i) {
            if (!links[i])
                continue;
            DGLinkWeight w = LinkOf(links[i].Get(), m_pLines->linkEnds.data(), i);
            int held = -1;
            if (FAILED(weight->GetLink(&w)) ||
                FAILED(CLineCells(links[i].Get()).GetInt(m_e.LinkCells()[LC_Critical], &held)) ||
                held != w.iCritPath) {
                std::fprintf(stderr, "schedule check: a link holds another critical mark than the full run writes\n");
                ++mismatches;
            }
        }
        m_Kept.mismatches += mismatches;
        // Set from the environment, a mismatch ends the process where it is found.
        if (mismatches && std::getenv("KORVELT_SCHEDULE_CHECK"))
            std::abort();
        return S_OK;
    }

    // Whether the job holds other dates (in the order of JobDateKind) or another
    // critical mark than these.
    static bool DatesMove(IPlanJobLine* job, const std::array<SYSTEMTIME, JD_Count>& dates, int critical)
    {
        for (int k = 0; k < JD_Count; ++k) {
            SYSTEMTIME held{};
            if (FAILED(GetJobDate(job, JobDateKind(k), &held)) || std::memcmp(&held, &dates[size_t(k)], sizeof held) != 0)
                return true;
        }
        LONG heldCritical = 0;
        return FAILED(job->GetCritical(&heldCritical)) || heldCritical != critical;
    }

    // Whether a line's holder is a job: 1 with the job's ID, 0 for a line
    // of the root or of another line (no job places it), -1 when the holder
    // cannot be told.
    static int HeldByJob(ILine* line, const GUID& jobType, GUID& holderID)
    {
        kv::ComPtr<IUnknown> host;
        kv::ComPtr<ILine> holder;
        GUID holderType{};
        if (FAILED(line->GetHost(host.GetAddressOf())) || !host || !(holder = host.As<ILine>()))
            return 0;
        if (FAILED(holder->GetType(&holderType)) || FAILED(holder->GetID(&holderID)))
            return -1;
        return holderType == jobType ? 1 : 0;
    }

    // The jobs among the noted lines and the jobs holding them, sorted;
    // lines no longer in the plan reach none. False when a line cannot be
    // told.
    bool JobsReached(const std::vector<GUID>& lines, std::vector<GUID>& jobs)
    {
        const GUID& jobType = m_e.LineType(LT_JOB);
        for (const GUID& id : lines) {
            kv::ComPtr<ILine> line = m_e.FindLine(RT_JOBS, id);
            if (!line)
                continue;
            GUID type{};
            if (FAILED(line->GetType(&type)))
                return false;
            if (type == jobType)
                jobs.push_back(id);
            // Its holder too: a job whose sub-lines changed, which may have
            // become a group or ceased to be one.
            GUID holderID{};
            const int held = HeldByJob(line.Get(), jobType, holderID);
            if (held < 0)
                return false;
            if (held)
                jobs.push_back(holderID);
        }
        std::sort(jobs.begin(), jobs.end());
        jobs.erase(std::unique(jobs.begin(), jobs.end()), jobs.end());
        return true;
    }

    // The places in the graph's list of the jobs among the lines noted by
    // their cells and of the jobs holding them (`dated`, one flag a job);
    // a job outside the list is added to `reached`, which is sorted again.
    // False when a line cannot be told, or with no list.
    bool JobsDated(const std::vector<GUID>& lines, std::vector<uint8_t>& dated, std::vector<GUID>& reached)
    {
        if (lines.empty())
            return true;
        if (!m_pLines)
            return false;
        dated.assign(m_pLines->jobs.size(), 0);
        const GUID& jobType = m_e.LineType(LT_JOB);
        const size_t before = reached.size();
        // A job's cells are noted just before its lines' (the write-back
        // writes it first): the holder of a line is mostly the job met last,
        // whose place is known without a second look-up. With every job of
        // the list an ID of its own, the IDs of the lines right below that
        // job, when it holds no jobs, are read once (at the first ID that is
        // not a job beside it in the list), and a line among them is its
        // without a look-up in the tree. Such lines are kept in the order met
        // with their jobs' places: a later step's writes name them again, in
        // the same order, and are found there beside the last one found.
        GUID lastJob = GUID_NULL;
        uint32_t lastAt = 0;
        bool belowRead = false;
        std::vector<GUID>& below = m_LinesBelow;
        struct SLineOfJob {
            GUID line;
            uint32_t at;
        };
        std::vector<SLineOfJob> met;
        if (m_bDistinct)
            met.reserve(lines.size());
        size_t seek = 0;
        for (const GUID& id : lines) {
            if (id == lastJob && lastJob != GUID_NULL)
                continue;  // marked already
            const uint32_t* at = m_pLines->NearbyJobPosition(id);
            if (!at && lastJob != GUID_NULL && m_bDistinct && lastAt < m_pLines->groups.size() &&
                !m_pLines->groups[lastAt]) {
                if (!belowRead) {
                    belowRead = true;
                    below.clear();
                    if (ILine* job = m_pLines->jobs[lastAt].Get())
                        ForEachSubLine(job, GUID_NULL, 1, [&](ILine* line) {
                            GUID lineID{};
                            if (SUCCEEDED(line->GetID(&lineID)))
                                below.push_back(lineID);
                        });
                }
                if (std::find(below.begin(), below.end(), id) != below.end()) {
                    met.push_back({id, lastAt});  // a line of the job met last, marked with it
                    continue;
                }
            }
            if (!at && !met.empty()) {
                bool found = false;
                for (size_t k = seek; k < seek + 8 && k < met.size() && !found; ++k) {
                    if (met[k].line == id) {
                        dated[met[k].at] = 1;
                        seek = k + 1;
                        found = true;
                    }
                }
                if (found)
                    continue;
            }
            if (at || (at = m_pLines->JobPosition(id))) {
                dated[*at] = 1;
                lastJob = id;
                lastAt = *at;
                belowRead = false;
                continue;
            }
            kv::ComPtr<ILine> line = m_e.FindLine(RT_JOBS, id);
            if (!line)
                continue;  // a line gone: its removal is noted apart
            GUID type{};
            if (FAILED(line->GetType(&type)))
                return false;
            if (type == jobType) {
                reached.push_back(id);  // a job the list does not hold
                continue;
            }
            GUID holderID{};
            const int held = HeldByJob(line.Get(), jobType, holderID);
            if (held < 0)
                return false;
            if (!held)
                continue;
            if (holderID == lastJob && lastJob != GUID_NULL)
                dated[lastAt] = 1;
            else if (const uint32_t* at = m_pLines->JobPosition(holderID))
                dated[*at] = 1;
            else
                reached.push_back(holderID);
        }
        if (reached.size() != before) {
            std::sort(reached.begin(), reached.end());
            reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
        }
        return true;
    }

    // Whether a job whose dates changed since the last run (one this run
    // does not move) no longer holds what that run wrote, as the graph
    // answers for its ID `id`.
    bool DatedJobMoves(IDirectionalGraphWeight* weight, ILine* line, const GUID& id, SScheduleContext& context) const
    {
        kv::ComPtr<IPlanJobLine> job = kv::ComPtr<ILine>(line).As<IPlanJobLine>();
        if (!job)
            return false;
        DGNodeWeight w{};
        w.guidID = id;
        return FAILED(weight->GetNode(&w)) || DatesMove(job.Get(), DatesOf(w, context.shiftSets).held, w.iCritPath);
    }

    static bool LinesPlaced(ILine* line, SScheduleContext& context)
    {
        kv::ComPtr<IPlanJobLine> job = kv::ComPtr<ILine>(line).As<IPlanJobLine>();
        return !job || JobResourcesPlaced(job.Get(), context);
    }

    // The state of the plan's calendar, as one number; false when it cannot tell.
    bool CalendarStamp(uint64_t* stamp) const
    {
        kv::ComPtr<ICalendarState> state;
        return m_e.Calendar() && m_e.Calendar()->QueryInterface(ICalendarState::iid, state.PutVoid()) == S_OK &&
               state && SUCCEEDED(state->GetStateStamp(stamp));
    }

    bool RepeatsEarlyStart(IPlanJobLine* job, const SYSTEMTIME& SE) const
    {
        int calcType = -1;
        SYSTEMTIME held{};
        return m_e.CalendarChanged() || FAILED(job->GetDurationCalcType(&calcType)) ||
               calcType == DCT_FromResources || FAILED(job->GetStartDateEarly(&held)) ||
               std::memcmp(&held, &SE, sizeof SE) != 0;
    }

    CPlanRecalcEngine& m_e;
    SPlanDate m_origin;
    int64_t m_originMinutes = 0;
    // The days At() has worked out, by day number modulo the table's size.
    struct SKnownDay {
        int64_t day = -1;
        SYSTEMTIME date{};
    };
    mutable std::array<SKnownDay, 512> m_KnownDays{};
    SYSTEMTIME m_originSt{};
    // The calendar's placement on moments, the window of the last request
    // placed so, and the project's start as a moment.
    kv::ComPtr<ICalendarPlacement> m_pPlacement;
    SMomentWindow m_Window;
    int64_t m_nOriginMoment = 0;
    const SGraphLines* m_pLines;
    // The records of the jobs of m_pLines, by their place in its list, and of
    // the jobs found in the tree.
    std::vector<SJob> m_Listed;
    common::FlatMap<GUID, SJob, common::GuidHash> m_Jobs;
    std::vector<SConstraint> m_Constraints;
    SPlacedResources& m_Placed;
    SScheduled& m_Kept;
    kv::ComPtr<IDirectionalGraphAnswers> m_pAnswers;
    uint64_t m_nCalendarStamp = 0;
    bool m_bStamped = false;
    bool m_bIncremental = false;  // the kept results hold: only some jobs are asked and written
    bool m_bDistinct = false;     // every job of m_pLines has an ID of its own
    std::vector<GUID> m_LinesBelow;  // JobsDated's lines of a job
    uint32_t m_nListedAt = 0;
    bool m_bWritesAll = true;     // every job is written all the same
    std::vector<uint32_t> m_Noted;    // the places of the jobs noted since the last run
    // The jobs whose dates changed since (their places and IDs), each looked
    // at by the write-back where it does not write it anyway.
    struct SDatedJob {
        uint32_t at;
        GUID id;
    };
    std::vector<SDatedJob> m_Dated;
    std::vector<GUID> m_NotedOthers;  // the other lines noted
    std::vector<GUID> m_Conflicted;   // the jobs this run gave a conflict
};

}  // namespace

HRESULT RunGraphCheck(SScheduleContext& context)
{
    kv::ComPtr<IDirectionalGraphCheck> check;
    if (IDirectionalGraphForm* graph = context.engine->Graph())
        graph->QueryInterface(IDirectionalGraphCheck::iid, check.PutVoid());
    if (!check)
        return E_FAIL;
    return check->CheckCorrectness();
}

HRESULT ScheduleJobs(SScheduleContext& context)
{
    // KORVELT_SCHEDULE_CHECK set: every run that writes only some jobs is
    // compared with a full run (see SScheduled::check).
    if (std::getenv("KORVELT_SCHEDULE_CHECK"))
        context.scheduled.check = true;
    try {
        return CScheduler(*context.engine, context.lines, context.placedResources, context.scheduled).Run();
    } catch (const HrThrow& t) {
        ForgetScheduleNotes(context);
        return t.hr;
    } catch (...) {
        ForgetScheduleNotes(context);
        throw;
    }
}

void ForgetScheduleNotes(SScheduleContext& context) noexcept
{
    Forget(context.placedResources);
    Forget(context.scheduled);
}

namespace {

// Whether a form property item names the schedule's own totals of the plan
// (which leave the lines as they are); false for any other, or when the
// item cannot be read.
bool NamesScheduleTotal(CPlanRecalcEngine& engine, IEventItem* item)
{
    GUID master{}, property{}, object{};
    kv::ComPtr<IProperty> prop;
    kv::Bstr name;
    if (FAILED(item->GetMasterID(&master)) || FAILED(item->GetPropertyID(&property)) ||
        FAILED(item->GetObjectID(&object)) || object != GUID_NULL || !engine.Form() ||
        FAILED(engine.Form()->GetPropertyByID(property, prop.GetAddressOf())) || !prop ||
        FAILED(prop->GetName(&name)))
        return false;
    return name.View() == u"FinishDate" || name.View() == u"Duration";
}

// The holders a line's item names: the former holder of a line taken out, the
// former and new holders of a line moved to another level (none for the other
// kinds). False when the item holds fewer than it should.
bool ReadHolders(IEventItem* item, int kind, GUID (&holders)[2], size_t& named)
{
    named = 0;
    if (kind != EK_LINE_REMOVED && kind != EK_LINE_CHANGED)
        return true;
    LPOLESTR payload = nullptr;
    ULONG size = 0;
    item->GetText(&payload);
    item->GetTextSize(&size);
    named = kind == EK_LINE_REMOVED ? 1 : 2;
    if (!payload || size < named * sizeof(GUID))
        return false;
    std::memcpy(holders, payload, named * sizeof(GUID));
    return true;
}

// Notes the line of an item with the holders the item names. The items of a
// line come in runs: a line is noted once a run. False when the item holds too
// little or there is no room to note it.
bool NoteLine(IEventItem* item, int kind, const GUID& object, std::vector<GUID>& noted) noexcept
{
    GUID holders[2]{};
    size_t named = 0;
    if (!ReadHolders(item, kind, holders, named))
        return false;
    try {
        if (noted.empty() || noted.back() != object || named)
            noted.push_back(object);
        noted.insert(noted.end(), holders, holders + named);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Whether a line's item belongs to the plan of the engine: 1 with the item's
// property and object, 0 for another plan's, -1 when the item cannot say.
// Read once for both notes of an item (the schedule's and the placement's).
struct SItemLine {
    IEventItem* item;
    CPlanRecalcEngine& engine;
    int plan = -2;  // not read yet
    GUID property{}, object{};

    int OfThePlan()
    {
        if (plan != -2)
            return plan;
        GUID master{};
        if (FAILED(item->GetMasterID(&master)) || FAILED(item->GetPropertyID(&property)) ||
            FAILED(item->GetObjectID(&object)))
            return plan = -1;
        return plan = master == engine.MasterId() ? 1 : 0;
    }
};

// The schedule's part of NoteScheduleChange: a job or link whose cells the
// run reads or writes, and a line of the jobs added, removed or moved (with
// the holders the item names), are noted; what cannot be told by a line
// makes the next run ask and write every job.
void NoteScheduled(SScheduled& kept, CPlanRecalcEngine& engine, IEventItem* item, int kind, int code,
                   SItemLine& itemLine)
{
    bool dates = false;
    switch (kind) {
    case EK_CELL_CHANGED:
        dates = CellBitSet(kept.dates, code);
        if (!dates && !CellBitSet(kept.cells, code))
            return;
        [[fallthrough]];
    case EK_LINE_INSERTED:
    case EK_LINE_REMOVED:
    case EK_LINE_MOVED:
    case EK_LINE_CHANGED: {
        const int plan = itemLine.OfThePlan();
        if (plan < 0)
            break;
        if (plan == 0)
            return;  // another plan's lines
        const GUID& property = itemLine.property;
        const GUID& object = itemLine.object;
        if (property != engine.JobsProperty() && property != engine.LinksProperty())
            return;  // neither a job nor a line of one nor a link
        if (kept.changed.size() + kept.dated.size() >= kept.mostNoted)
            break;
        std::vector<GUID>& noted = dates && property == engine.JobsProperty() ? kept.dated : kept.changed;
        if (!NoteLine(item, kind, object, noted))
            break;
        return;
    }
    case EK_FORM_PROPERTY:
        if (NamesScheduleTotal(engine, item))
            return;
        break;
    default:
        break;
    }
    Forget(kept);
}

}  // namespace

void NoteScheduleChange(SScheduleContext& context, CPlanRecalcEngine& engine, IEventItem* item, int kind, int code)
{
    if (!item || CPlanRecalcEngine::ChangesNoData(kind))
        return;
    SItemLine itemLine{item, engine};
    if (context.scheduled.held)
        NoteScheduled(context.scheduled, engine, item, kind, code, itemLine);
    SPlacedResources& placed = context.placedResources;
    if (!placed.held)
        return;
    switch (kind) {
    case EK_CELL_CHANGED:
        // Only the cells the placement reads or writes (an ID of another
        // cell that a job or resource line also has only notes the line in
        // vain).
        if (!CellBitSet(placed.cells, code))
            return;
        [[fallthrough]];
    case EK_LINE_INSERTED:
    case EK_LINE_REMOVED:
    case EK_LINE_MOVED:
    case EK_LINE_CHANGED: {
        const int plan = itemLine.OfThePlan();
        if (plan < 0)
            break;
        if (plan == 0)
            return;  // another plan's lines
        const GUID& object = itemLine.object;
        if (itemLine.property != engine.JobsProperty())
            return;  // not a job nor a line of one
        if (kind == EK_CELL_CHANGED) {
            // A cell of a job or of its lines, the run's own writes among
            // them: looked at by the next run that places lines.
            if (placed.dated.size() >= placed.mostDated)
                break;
            try {
                if (placed.dated.empty() || placed.dated.back() != object)
                    placed.dated.push_back(object);
            } catch (const std::bad_alloc&) {
                break;
            }
            return;
        }
        if (placed.changed.size() >= placed.mostNoted)
            break;
        // A line taken out or moved to another level leaves its former
        // holder, which may be a job with no sub-jobs now: the holders named
        // by the item are noted too.
        if (!NoteLine(item, kind, object, placed.changed))
            break;
        return;
    }
    case EK_FORM_PROPERTY:
        // The schedule's own totals of the plan leave the lines as they are;
        // any other property of the plan may reach them (its calendar does).
        if (NamesScheduleTotal(engine, item))
            return;
        break;
    default:
        break;
    }
    Forget(placed);
}

HRESULT RunNetworkSchedule(CPlanRecalcEngine* engine, SScheduleContext& context)
{
    if (!engine)
        return E_POINTER;
    context.engine = engine;
    const HRESULT result = common::Guarded([&] {
        if (engine->GraphCheckRequested()) {
            const HRESULT r = RunGraphCheck(context);
            if (FAILED(r))
                return r;
            if (r == S_FALSE && !engine->RemoveCycleLink())
                return S_FALSE;
        }
        return engine->ScheduleRequested() ? ScheduleJobs(context) : S_OK;
    });
    context.engine = nullptr;
    return result;
}

std::u16string CalendarDurationText(int c, int unit)
{
    std::u16string text;
    if (unit == 0 || unit == 1)
        text.reserve(24);  // texts of weeks outgrow the string's own room: one allocation, not several
    AppendCalendarDurationText(text, c, unit);
    return text;
}

bool AppendCalendarDurationText(std::u16string& text, int c, int unit)
{
    switch (unit) {
    case 0:
        common::AppendWholeNumber(text, c / 30);
        text += u"мес-";
        common::AppendWholeNumber(text, (c % 30) / 7);
        text += u"нед-";
        common::AppendWholeNumber(text, (c % 30) % 7);
        break;
    case 1:
        common::AppendWholeNumber(text, c / 7);
        text += u"нед-";
        common::AppendWholeNumber(text, c % 7);
        break;
    case 2:
    case 3:
        common::AppendWholeNumber(text, c);
        break;
    default:
        return false;
    }
    text += u"кдн";
    return true;
}

HRESULT WriteCalendarDuration(IPlanJobLine* job, SScheduleContext& context, const SYSTEMTIME* start,
                              int8_t* holdsJobs)
{
    CPlanRecalcEngine& e = *context.engine;
    SYSTEMTIME startSt{};
    if (!job)
        return 1;
    if (start && e.JobCells()[JC_StartDate] != -1 && SystemTimeIsSet(start))
        startSt = *start;  // only its day is read
    else if (FAILED(GetCellDateByID(job, e.JobCells()[JC_StartDate], &startSt)))
        return 1;
    SYSTEMTIME duration{};
    job->GetDurationTime(&duration);
    const int w = duration.wDay;
    GUID id{};
    job->GetID(&id);
    // The calendar days that hold the job's working days: within a step from
    // the calendar's summed table, else day by day.
    using workingdays::CCalendarDayScope;
    workingdays::CWorkingDayTables* tables = e.Calendar() ? CCalendarDayScope::Tables() : nullptr;
    int calendarDays = 0;
    if (tables) {
        calendarDays = tables->For(e.Calendar(), id).CalendarDaysHolding(PlanDayOf(startSt), w, kMaxCalendarScanDays);
    } else {
        SPlanDate d = DateMakeDay(startSt.wYear, startSt.wMonth, startSt.wDay);
        int working = 0;
        while (working < w) {
            if (calendarDays >= kMaxCalendarScanDays) {
                calendarDays = -1;
                break;
            }
            ++calendarDays;
            if (IsWorkingDayType(DayType(e.Calendar(), id, d)))
                ++working;
            DateAddDay(d);
        }
    }
    if (calendarDays < 0)
        return E_FAIL;
    e.RequestSchedule();
    GUID ownType{};
    job->GetType(&ownType);
    // A group holds jobs of its own type at its first level; a job without
    // any there holds at most its resource lines, whose count is cheaper
    // than a walk of them.
    if (!holdsJobs || ownType != e.LineType(LT_JOB))
        holdsJobs = nullptr;  // kept for the jobs' own type only
    bool group = false;
    if (holdsJobs && *holdsJobs >= 0) {
        group = *holdsJobs > 0;
    } else {
        int below = 0;
        group = (SUCCEEDED(job->GetSubLineCount(ownType, &below, 1)) && below > 0) ||
                (SUCCEEDED(job->GetSubLineCount(ownType, &below, 0)) && below > 0);
        if (holdsJobs)
            *holdsJobs = group ? 1 : 0;
    }
    SScheduleContext::SUnitData& unitData = context.units[group ? 1 : 0];
    if (!unitData.looked) {
        unitData.looked = true;
        if (!GetFormPropertyData(e.Form(), group ? u"GroupTypeUnit" : u"WorkTypeUnit",
                                 unitData.data.GetAddressOf()))
            unitData.data = nullptr;
    }
    if (!unitData.data)
        return S_OK;
    int unit = -1;
    unitData.data->get_Int(&unit);
    if (unit < 0 || unit > 3)
        return S_OK;  // no text for other units
    std::vector<kv::Bstr>& texts = context.durationTexts[unit];
    if (size_t(calendarDays) >= texts.size())
        texts.resize(size_t(calendarDays) + 1);
    kv::Bstr& text = texts[size_t(calendarDays)];
    if (!text.Get()) {
        std::u16string made;
        AppendCalendarDurationText(made, calendarDays, unit);
        text = made;
    }
    // Written only where it changes: an unchanged text posts nothing. The
    // held text is compared where the job keeps it, else read as a copy.
    kv::ComPtr<ICellValues> values;
    if (job->QueryInterface(IID_ICellValues, values.PutVoid()) != S_OK)
        values = nullptr;
    if (values && context.durationTextCell == -2 &&
        FAILED(values->FindCellID(u"DurationMinute", &context.durationTextCell)))
        context.durationTextCell = -1;
    LPCOLESTR seen = nullptr;
    UINT length = 0;
    if (values && context.durationTextCell >= 0 &&
        values->ViewCellString(context.durationTextCell, &seen, &length) == S_OK) {
        if ((seen ? std::u16string_view(seen, length) : std::u16string_view()) != text.View())
            job->SetDurationMinute(text);
        return S_OK;
    }
    kv::Bstr held;
    if (FAILED(job->GetDurationMinute(&held)) || held.View() != text.View())
        job->SetDurationMinute(text);
    return S_OK;
}

namespace {

// The day `n` working days after the job's start `st` (its time of day kept),
// moved past days off and holidays; zero when the calendar has none within
// reach.
SYSTEMTIME OffsetFromStart(ICalendarSettings* cal, const GUID& id, const SYSTEMTIME& st, int n)
{
    SPlanDate d = FromSystemTime(st);
    // Within a step the calendar's summed table finds the day, the (n + 1)th
    // of a working type from the start's day on, when it lies well within
    // the days the search below scans.
    constexpr int kTableReach = kMaxCalendarScanDays / 2;
    if (workingdays::CWorkingDayTables* tables = workingdays::CCalendarDayScope::Tables();
        tables && n >= 1 && n < kTableReach) {
        const int64_t first = PlanDayOf(st);
        const int days = tables->For(cal, id).CalendarDaysHolding(first, n + 1, kTableReach);
        if (days > 0) {
            // One step of the days between: a day at a time but near the
            // top year, which holds its dates there.
            if (d.year < 65000)
                DateAddDays(d, days - 1);
            else
                for (int i = 1; i < days; ++i)
                    DateAddDay(d);
            return ToSystemTime(d);
        }
    }
    int t = 0, steps = 0;
    while (n >= 1 || t == CAL_DAY_OFF || t == CAL_DAY_HOLIDAY) {
        if (++steps > kMaxCalendarScanDays)
            return SYSTEMTIME{};
        t = DayType(cal, id, d);
        if (t == CAL_DAY_OFF || t == CAL_DAY_HOLIDAY) {
            DateAddDay(d);
        } else if (n > 0) {
            DateAddDay(d);
            --n;
            t = DayType(cal, id, d);
        }
    }
    return ToSystemTime(d);
}

// The working days of a job's calendar from the day of `st` (the job's start)
// up to the day of `date`, that day left out.
int CountWorkingDaysBetween(ICalendarSettings* cal, const GUID& id, const SYSTEMTIME& st, const SYSTEMTIME& date)
{
    if (workingdays::CWorkingDayTables* tables = workingdays::CCalendarDayScope::Tables()) {
        // Within a step the calendar's summed table holds the days.
        const int64_t first = PlanDayOf(st);
        const int64_t last = std::min(PlanDayOf(date), first + kMaxCalendarScanDays);
        return int(tables->For(cal, id).WorkingTypeDays(first, last));
    }
    SPlanDate d = DateMakeDay(st.wYear, st.wMonth, st.wDay);
    const SPlanDate end = DateMakeDay(date.wYear, date.wMonth, date.wDay);
    int count = 0;
    for (int guard = 0; DateLess(d, end) && guard < kMaxCalendarScanDays; ++guard) {
        if (IsWorkingDayType(DayType(cal, id, d)))
            ++count;
        DateAddDay(d);
    }
    return count;
}

}  // namespace

int CountWorkingDaysFromStart(IPlanJobLine* job, const SYSTEMTIME& date)
{
    if (!job || !SystemTimeIsSet(&date))
        return 0;
    kv::ComPtr<ICalendarSettings> cal;
    SYSTEMTIME st{};
    if (FAILED(GetCellDate(job, u"StartDate", &st)) || !SystemTimeIsSet(&st) || !(cal = JobCalendar(job)))
        return 0;
    GUID id{};
    job->GetID(&id);
    return CountWorkingDaysBetween(cal, id, st, date);
}

namespace {

// Fits a resource period to the shifts of the job's calendar and keeps its
// finish inside the job.
// `cal` and `id` are the job's calendar and ID.
void FitResourcePeriodToShifts(IPlanJobLine* job, ICalendarSettings* cal, const GUID& id, SYSTEMTIME& start,
                               SYSTEMTIME& finish, SShiftSets* sets)
{
    // Both dates are whole (DateMake's), and stay so: their time of day is
    // set in place, held to the clock as DateSetTimeOfDay holds it, without
    // its look at the date's fields (some 30 instructions a period).
    const auto setTimeOfDay = [](SPlanDate& d, int hour, int minute) {
        d.hour = uint8_t(hour < 0 ? 0 : hour > 23 ? 23 : hour);
        d.minute = uint8_t(minute < 0 ? 0 : minute > 59 ? 59 : minute);
    };
    SPlanDate s = DateFromSystemTime(start), f = DateFromSystemTime(finish);
    setTimeOfDay(s, 0, 0);
    const CDayShifts fs(cal, id, f, sets);
    // A period within one day reads that day's shifts once.
    const bool oneDay = s.year == f.year && s.month == f.month && s.day == f.day;
    if (!fs.empty()) {
        bool overMidnight = false;
        for (const SHIFT& sh : fs)
            overMidnight |= sh.startHour >= sh.finishHour;
        int calcType = 0;
        job->GetDurationCalcType(&calcType);
        if (overMidnight) {
            DateAddDay(f);
            setTimeOfDay(f, fs.back().finishHour, fs.back().finishMinute);
        } else if (calcType != DCT_FromResources) {
            setTimeOfDay(f, fs.back().finishHour, fs.back().finishMinute);
        }
    }
    if (oneDay) {
        if (!fs.empty())
            setTimeOfDay(s, fs.front().startHour, fs.front().startMinute);
    } else {
        const CDayShifts ss(cal, id, s, sets);
        if (!ss.empty())
            setTimeOfDay(s, ss.front().startHour, ss.front().startMinute);
    }
    SYSTEMTIME jf{};
    if (SUCCEEDED(job->GetFinishDate(&jf)) && SystemTimeIsSet(&jf)) {
        const SPlanDate jobFinish = DateFromSystemTime(jf);
        if (DateGreater(f, jobFinish))
            f = jobFinish;
    }
    start = ToSystemTime(s);
    finish = ToSystemTime(f);
}

// The period of a job's resource lines fitted to the job's shifts, and the
// working days from the job's start to its end, each worked out once for each
// period met: the resource lines of a job mostly share one period, and the
// job does not change while they are written. The job's calendar, ID and
// start are read once, when first needed.
class CJobPeriods {
public:
    CJobPeriods(IPlanJobLine* job, int startCell, SShiftSets& sets)
        : m_pJob(job), m_nStartCell(startCell), m_ShiftSets(sets)
    {
    }

    void Fit(SYSTEMTIME& start, SYSTEMTIME& finish)
    {
        if (m_bFitted && Same(start, m_FitFrom[0]) && Same(finish, m_FitFrom[1])) {
            start = m_FitTo[0];
            finish = m_FitTo[1];
            return;
        }
        m_FitFrom[0] = start;
        m_FitFrom[1] = finish;
        if (ICalendarSettings* cal = Calendar())
            FitResourcePeriodToShifts(m_pJob, cal, m_JobID, start, finish, &m_ShiftSets);
        m_FitTo[0] = start;
        m_FitTo[1] = finish;
        m_bFitted = true;
    }

    // CalcOffsetDate of a resource line of the job: the job's start is read
    // once, and each offset met is worked out once.
    SYSTEMTIME OffsetDate(const CLineCells& line, int offsetCell)
    {
        ICalendarSettings* cal = Calendar();
        if (!cal)
            return SYSTEMTIME{};
        if (!m_bOffsetStartRead) {
            m_bOffsetStartRead = true;
            const HRESULT hr = m_nStartCell != -1 ? GetCellDateByID(m_pJob, m_nStartCell, &m_OffsetStart)
                                                  : GetCellDate(m_pJob, u"StartDate", &m_OffsetStart);
            m_bOffsetStart = SUCCEEDED(hr);
        }
        if (!m_bOffsetStart)
            return SYSTEMTIME{};
        int n = 0;
        if (FAILED(line.GetInt(offsetCell, &n)))
            n = 0;
        for (size_t i = 0; i < m_nOffsets; ++i)
            if (m_Offsets[i].days == n)
                return m_Offsets[i].date;
        const SYSTEMTIME date = OffsetFromStart(cal, m_JobID, m_OffsetStart, n);
        if (m_nOffsets < std::size(m_Offsets))
            m_Offsets[m_nOffsets++] = {n, date};
        return date;
    }

    // The job's start cell as the schedule has just written it: the count of
    // working days and the offsets read only its day and time, and need not
    // read the cell again.
    void KnowStart(const SYSTEMTIME& start)
    {
        m_Start = start;
        m_bStartRead = true;
        m_OffsetStart = start;
        m_bOffsetStartRead = m_bOffsetStart = true;
    }

    int WorkingDaysTo(const SYSTEMTIME& finish)
    {
        if (!m_bCounted || !Same(finish, m_CountedTo)) {
            m_CountedTo = finish;
            m_nCounted = CountWorkingDays(finish);
            m_bCounted = true;
        }
        return m_nCounted;
    }

private:
    static bool Same(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    ICalendarSettings* Calendar()
    {
        if (!m_bCalendarRead) {
            m_bCalendarRead = true;
            if ((m_pCalendar = JobCalendar(m_pJob)))
                m_pJob->GetID(&m_JobID);
        }
        return m_pCalendar;
    }

    // CountWorkingDaysFromStart, the job's start read by its cell index.
    int CountWorkingDays(const SYSTEMTIME& date)
    {
        if (!SystemTimeIsSet(&date))
            return 0;
        if (!m_bStartRead) {
            m_bStartRead = true;
            if (FAILED(GetCellDateByID(m_pJob, m_nStartCell, &m_Start)))
                m_Start = SYSTEMTIME{};
        }
        if (!SystemTimeIsSet(&m_Start))
            return 0;
        ICalendarSettings* cal = Calendar();
        return cal ? CountWorkingDaysBetween(cal, m_JobID, m_Start, date) : 0;
    }

    IPlanJobLine* m_pJob;
    int m_nStartCell;
    SShiftSets& m_ShiftSets;
    kv::ComPtr<ICalendarSettings> m_pCalendar;
    GUID m_JobID{};
    SYSTEMTIME m_Start{};
    bool m_bCalendarRead = false, m_bStartRead = false;
    bool m_bFitted = false, m_bCounted = false;
    SYSTEMTIME m_FitFrom[2]{}, m_FitTo[2]{}, m_CountedTo{};
    int m_nCounted = 0;
    // The start as CalcOffsetDate reads it, and the offsets worked out.
    bool m_bOffsetStartRead = false, m_bOffsetStart = false;
    SYSTEMTIME m_OffsetStart{};
    struct SOffset {
        int days;
        SYSTEMTIME date;
    } m_Offsets[4]{};
    size_t m_nOffsets = 0;
};

}  // namespace

namespace {

// Whether the cell holds the date (an unset one never counts as held).
bool HoldsDate(const CLineCells& cells, int id, const SYSTEMTIME& value)
{
    SYSTEMTIME held{};
    if (value.wYear == 0 || cells.GetDate(id, &held) != S_OK)
        return false;
    held.wDayOfWeek = value.wDayOfWeek;
    return std::memcmp(&held, &value, sizeof held) == 0;
}

bool HoldsInt(const CLineCells& cells, int id, int value)
{
    if (id == -1)
        return true;  // no such cell: nothing written
    double held = 0;
    return cells.GetDouble(id, &held) == S_OK && held == double(value);
}

// PlaceJobResources, or with `holds`, the same walk that writes nothing and
// clears *holds where a line does not hold what it would write.
HRESULT PlaceOrCompareJobResources(int mode, IPlanJobLine* job, SScheduleContext& context, const SYSTEMTIME* start,
                                   bool* holds)
{
    if (!job)
        return E_INVALIDARG;
    CPlanRecalcEngine& e = *context.engine;
    int subJobs = 0;
    job->GetSubLineCount(e.LineType(LT_JOB), &subJobs, 1);
    if (mode == 0 || subJobs > 0)
        return S_OK;
    struct Family {
        LineTypeIndex type;
        int start, finish, startOffset, finishOffset, duration;
    };
    const Family families[] = {
        {LT_COST, e.CostCells()[CC_StartDate], e.CostCells()[CC_FinishDate], e.CostCells()[CC_StartDateOffset],
         e.CostCells()[CC_FinishDateOffset], e.CostCells()[CC_Duration]},
        {LT_MATERIAL, e.MaterialCells()[MC_StartDate], e.MaterialCells()[MC_FinishDate],
         e.MaterialCells()[MC_StartOffset], e.MaterialCells()[MC_FinishOffset], e.MaterialCells()[MC_Duration]},
        {LT_MACHINE, e.MachineCells()[HC_StartDate], e.MachineCells()[HC_FinishDate],
         e.MachineCells()[HC_StartOffset], e.MachineCells()[HC_FinishOffset], e.MachineCells()[HC_Duration]},
    };
    // Each line lent by the walk: writing its cells leaves the job's sub-lines
    // as they are. A failure to allocate ends the walk and is thrown on after it.
    // The job's walk is asked for once for its three families.
    // The walk of a family visits lines of its type alone: a type already
    // known to report its changes is not asked of each line again.
    auto visitLines = [&](CSubLineWalks& walks, const Family& f, auto&& place) {
        const GUID& type = e.LineType(f.type);
        const uint8_t family = uint8_t(1u << (&f - families));
        bool check = context.placing && !holds && !(context.placing->reportingFamilies & family);
        if (check && KnownReporting(*context.placing, type)) {
            context.placing->reportingFamilies |= family;
            check = false;
        }
        ForEachSubLine(walks, type, 1, [&](ILine* line) {
            if (check)
                CheckReporting(*context.placing, line,
                               {f.start, f.finish, f.startOffset, f.finishOffset, f.duration});
            place(CLineCells(line));
        });
    };
    if (mode == 1) {
        CJobPeriods periods(job, e.JobCells()[JC_StartDate], context.shiftSets);
        if (start && e.JobCells()[JC_StartDate] != -1 && SystemTimeIsSet(start))
            periods.KnowStart(*start);
        CSubLineWalks walks(job);
        for (const Family& f : families) {
            visitLines(walks, f, [&](const CLineCells& cells) {
                SYSTEMTIME s = periods.OffsetDate(cells, f.startOffset);
                SYSTEMTIME fin = periods.OffsetDate(cells, f.finishOffset);
                periods.Fit(s, fin);
                cells.UpdateDate(f.start, &s);
                cells.UpdateDate(f.finish, &fin);
            });
        }
    } else if (mode == 2) {
        SYSTEMTIME s{}, fin{}, duration{};
        job->GetStartDate(&s);
        job->GetFinishDate(&fin);
        job->GetDurationTime(&duration);
        int calcType = -1;
        if (FAILED(job->GetDurationCalcType(&calcType)))
            calcType = -1;
        if (!e.DurationEdited())
            return S_OK;
        CJobPeriods periods(job, e.JobCells()[JC_StartDate], context.shiftSets);
        if (start && e.JobCells()[JC_StartDate] != -1 && SystemTimeIsSet(start))
            periods.KnowStart(*start);
        CSubLineWalks walks(job);
        for (const Family& f : families) {
            if (f.type == LT_MACHINE && calcType == DCT_FromResources)
                continue;
            visitLines(walks, f, [&](const CLineCells& cells) {
                periods.Fit(s, fin);
                if (holds) {
                    if (!(f.start == -1 || HoldsDate(cells, f.start, s)) ||
                        !(f.finish == -1 || HoldsDate(cells, f.finish, fin)) || !HoldsInt(cells, f.startOffset, 0) ||
                        !HoldsInt(cells, f.finishOffset, periods.WorkingDaysTo(fin)) ||
                        !HoldsInt(cells, f.duration, duration.wDay))
                        *holds = false;
                    return;
                }
                cells.UpdateDate(f.start, &s);
                cells.UpdateDate(f.finish, &fin);
                cells.UpdateInt(f.startOffset, 0);
                cells.UpdateInt(f.finishOffset, periods.WorkingDaysTo(fin));
                cells.UpdateInt(f.duration, duration.wDay);
            });
        }
    }
    return S_OK;
}

}  // namespace

HRESULT PlaceJobResources(const DGNodeWeight&, int mode, IPlanJobLine* job, SScheduleContext& context,
                          const SYSTEMTIME* start)
{
    return PlaceOrCompareJobResources(mode, job, context, start, nullptr);
}

bool JobResourcesPlaced(IPlanJobLine* job, SScheduleContext& context)
{
    bool holds = true;
    return SUCCEEDED(PlaceOrCompareJobResources(2, job, context, nullptr, &holds)) && holds;
}

HRESULT PlaceMachineLines(IPlanJobLine* job, SScheduleContext& context, int mode)
{
    if (mode != 0)
        return S_OK;
    if (!job)
        return E_FAIL;
    CPlanRecalcEngine& e = *context.engine;
    SYSTEMTIME s{}, fin{}, duration{};
    GetCellDateByID(job, e.JobCells()[JC_StartDate], &s);
    GetCellDateByID(job, e.JobCells()[JC_FinishDate], &fin);
    GetCellDateByID(job, e.JobCells()[JC_Duration], &duration);
    if (duration.wDay == 0)
        duration.wDay = 1;
    std::vector<kv::ComPtr<ILine>> lines;
    ListSubLines(job, e.LineType(LT_MACHINE), 1, lines);
    CJobPeriods periods(job, e.JobCells()[JC_StartDate], context.shiftSets);
    for (auto& line : lines) {
        if (!line)
            continue;
        periods.Fit(s, fin);
        UpdateCellDateByID(line, e.MachineCells()[HC_StartDate], &s);
        UpdateCellDateByID(line, e.MachineCells()[HC_FinishDate], &fin);
        UpdateCellIntByID(line, e.MachineCells()[HC_StartOffset], 0);
        UpdateCellIntByID(line, e.MachineCells()[HC_FinishOffset], periods.WorkingDaysTo(fin));
        UpdateCellIntByID(line, e.MachineCells()[HC_Duration], duration.wDay);
    }
    return S_OK;
}

}  // namespace osgard
