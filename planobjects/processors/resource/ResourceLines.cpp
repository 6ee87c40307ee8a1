#include "processors/resource/ResourceLines.h"

#include "processors/resource/WorkingTime.h"

#include "helpers/Numeric.h"
#include "helpers/PlanDate.h"
#include "recalc/CellAccess.h"
#include "recalc/CalcTypes.h"
#include "recalc/LineIndex.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"
#include "recalc/ResourceJobs.h"
#include "workingdays/CalendarDayScope.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/QMPlanningObjectsLibrary.h"
#include "idl/ResourceData.h"

#include <kvcom/module.h>
#include <kvcom/serial.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cstdio>

namespace osgard::resproc {

// ---------------------------------------------------------------------------
// Small shared functions

kv::ComPtr<IPlanJobLine> OwnerJob(ILine* line)
{
    kv::ComPtr<IPlanJobLine> job;
    FindOwnerJob(line, job.GetAddressOf());
    return job;
}

void CFoundLines::Find(ILine* root, const GUID& id, kv::ComPtr<ILine>& line, kv::ComPtr<IPlanJobLine>& job)
{
    ILine* lentLine = nullptr;
    IPlanJobLine* lentJob = nullptr;
    FindLent(root, id, lentLine, lentJob, line, job);
    line = lentLine;
    job = lentJob;
}

void CFoundLines::FindLent(ILine* root, const GUID& id, ILine*& lentLine, IPlanJobLine*& lentJob,
                           kv::ComPtr<ILine>& line, kv::ComPtr<IPlanJobLine>& job)
{
    const uint64_t serial = kv::ReadSerial(kv::SharedSerial::LineTrees);
    if (serial != m_nSerial || root != m_pRoot) {
        m_Found.Clear();
        m_nSerial = serial;
        m_pRoot = root;
    }
    if (const SFound* found = m_Found.Find(id)) {
        lentLine = found->line;
        lentJob = found->job;
        return;
    }
    line = FindLine(root, id);
    job = line ? OwnerJob(line) : nullptr;
    lentLine = line.Get();
    lentJob = job.Get();
    if (job && kv::ReadSerial(kv::SharedSerial::LineTrees) == serial) {
        try {
            *m_Found.TryEmplace(id).first = SFound{line.Get(), job.Get()};
        } catch (const std::bad_alloc&) {
            m_Found.Clear();
        }
    }
}

kv::ComPtr<IPlanJobLine> GetDirectHostJob(ILine* line)
{
    kv::ComPtr<IUnknown> host;
    kv::ComPtr<IPlanJobLine> job;
    if (line && SUCCEEDED(line->GetHost(host.GetAddressOf())) && host)
        host->QueryInterface(IPlanJobLine::iid, job.PutVoid());
    return job;
}

kv::ComPtr<IPlanJobLine> FormerHostJob(ILine* removed, ILine* jobsRoot, const GUID& formerHolder)
{
    kv::ComPtr<IPlanJobLine> job = GetDirectHostJob(removed);
    if (!job && formerHolder != GUID{})
        if (kv::ComPtr<ILine> holder = FindLine(jobsRoot, formerHolder))
            holder->QueryInterface(IPlanJobLine::iid, job.PutVoid());
    return job;
}

kv::ComPtr<ILine> FindLine(ILine* root, const GUID& id)
{
    if (CLineIndex* index = CLineIndex::ForRoot(root))
        return index->Find(root, id);
    kv::ComPtr<ILine> line;
    if (root && FAILED(root->GetSubLine(id, line.GetAddressOf())))
        line = nullptr;
    return line;
}

std::vector<kv::ComPtr<ILine>> SubLinesOf(ILine* root, const GUID& type, bool firstLevelOnly)
{
    // Walked rather than listed by the line: no task memory and no interface
    // query per line. An element that is no line is left out; nothing when
    // the walk fails.
    std::vector<kv::ComPtr<ILine>> out;
    if (!root)
        return out;
    ListSubLines(root, type, firstLevelOnly ? 1 : 0, out);
    std::erase_if(out, [](const kv::ComPtr<ILine>& line) { return !line; });
    return out;
}

int ProjectStartIsSet(IForm* form)
{
    return FormDate(form, u"StartDate", nullptr) ? 1 : 0;
}

kv::ComPtr<ITimeDivisionData> SpendingOf(ILine* line, int cell)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<ITimeDivisionData> td;
    if (line && SUCCEEDED(GetCellDataByID(line, cell, data.GetAddressOf())) && data)
        data->QueryInterface(ITimeDivisionData::iid, td.PutVoid());
    return td;
}

kv::ComPtr<ITimeDivisionData> SpendingOf(const CLineCells& cells, int cell)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<ITimeDivisionData> td;
    if (SUCCEEDED(cells.GetData(cell, data.GetAddressOf())) && data)
        data->QueryInterface(ITimeDivisionData::iid, td.PutVoid());
    return td;
}

bool LoadJobContext(SJobContext& c, IPlanJobLine* job)
{
    c = SJobContext{};
    if (!job) {
        c.calcType = -1;
        return false;
    }
    job->GetVolume(&c.volume);
    SYSTEMTIME d{};
    job->GetDurationTime(&d);
    c.days = d.wMonth * 30 + d.wDayOfWeek * 8 + d.wDay;
    job->GetStartDate(&c.start);
    job->GetFinishDate(&c.finish);
    job->GetDurationCalcType(&c.calcType);
    return true;
}

int CrewsForPeriod(ILine* line, IPlanJobLine* job, int rateCell, int startCell, int finishCell,
                   WorkingMinutesCount count)
{
    // A reader of no line reads nothing: the cells' values stay 0 and unset.
    return CrewsForPeriod(CLineCells(line), job, rateCell, startCell, finishCell, count);
}

int CrewsForPeriod(const CLineCells& cells, IPlanJobLine* job, int rateCell, int startCell, int finishCell,
                   WorkingMinutesCount count)
{
    double volume = 0, rate = 0;
    if (job)
        job->GetVolume(&volume);
    SYSTEMTIME s{}, f{};
    cells.GetDouble(rateCell, &rate);
    cells.GetDate(startCell, &s);
    cells.GetDate(finishCell, &f);
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    int m = 0;
    if (JobCalendar(job, cal.GetAddressOf(), &id))
        m = count(cal, id, DateFromSystemTime(s), DateFromSystemTime(f));
    if (m <= 0)
        return 1;
    return RoundUpToInt(rate * 60 * volume / m);
}

void FitDateToJobShift(SYSTEMTIME& date, IPlanJobLine* job, bool startMode)
{
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!SystemTimeIsSet(&date) || !JobCalendar(job, cal.GetAddressOf(), &id))
        return;
    SPlanDate d = DateFromSystemTime(date);
    const SDayShifts day = DayShiftsOf(cal, id, d);
    if (day.shifts.empty())
        return;
    bool overMidnight = false;
    for (const SHIFT& s : day.shifts)
        overMidnight |= s.finishHour * 60 + s.finishMinute <= s.startHour * 60 + s.startMinute;
    if (startMode)
        DateSetTimeOfDay(d, day.shifts.front().startHour, day.shifts.front().startMinute);
    else if (overMidnight)
        DateSetTimeOfDay(d, 23, 59);
    else
        DateSetTimeOfDay(d, day.shifts.back().finishHour, day.shifts.back().finishMinute);
    DateToSystemTime(d, &date);
}

void FitResourcePeriodToShifts(ILine*, SYSTEMTIME& start, IPlanJobLine* job, SYSTEMTIME& finish)
{
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!JobCalendar(job, cal.GetAddressOf(), &id))
        return;
    if (SystemTimeIsSet(&start)) {
        SPlanDate s = DateFromSystemTime(start);
        const SDayShifts day = DayShiftsOf(cal, id, s);
        if (!day.shifts.empty())
            DateSetTimeOfDay(s, day.shifts.front().startHour, day.shifts.front().startMinute);
        DateToSystemTime(s, &start);
    }
    if (SystemTimeIsSet(&finish)) {
        SPlanDate f = DateFromSystemTime(finish);
        const SDayShifts day = DayShiftsOf(cal, id, f);
        if (!day.shifts.empty()) {
            const SHIFT& last = day.shifts.back();
            bool overMidnight = false;
            for (const SHIFT& s : day.shifts)
                overMidnight |= s.finishHour * 60 + s.finishMinute <= s.startHour * 60 + s.startMinute;
            int calcType = 0;
            if (job)
                job->GetDurationCalcType(&calcType);
            // A period derived from the work (type 1) ends where the work
            // ends; only a shift over midnight carries it to the next day.
            if (overMidnight) {
                DateAddDay(f);
                DateSetTimeOfDay(f, last.finishHour, last.finishMinute);
            } else if (calcType != DCT_FromResources) {
                DateSetTimeOfDay(f, last.finishHour, last.finishMinute);
            }
        }
        SYSTEMTIME jf{};
        if (job && SUCCEEDED(job->GetFinishDate(&jf)) && SystemTimeIsSet(&jf) &&
            DateLess(DateFromSystemTime(jf), f))
            f = DateFromSystemTime(jf);
        DateToSystemTime(f, &finish);
    }
}

// ---------------------------------------------------------------------------
// Resource kinds

SResourceRecord::SResourceRecord(const char16_t* code, const char16_t* name, const char16_t* unit,
                                 const char16_t* price)
    : SResourceRecord(std::u16string_view(code ? code : u""), std::u16string_view(name ? name : u""),
                      std::u16string_view(unit ? unit : u""), std::u16string_view(price ? price : u""))
{
}

SResourceRecord::SResourceRecord(std::u16string_view code, std::u16string_view name, std::u16string_view unit,
                                 std::u16string_view price)
    : Code(code), Name(name), Unit(unit), Price(price)
{
    Key = Code + Name + Unit + Price;
}

bool ResourceRecordMatches(const SResourceRecord& r, const SResourceRecord& p)
{
    return r.Code == p.Code && r.Name == p.Name && r.Unit == p.Unit && r.Price == p.Price;
}

SResourceRecord ReadResourceRecord(ILine* line, const int cells[4])
{
    SResourceRecord r;
    if (!line)
        return r;
    const CLineCells values(line);
    std::u16string* texts[4] = {&r.Code, &r.Name, &r.Unit, &r.Price};
    for (int i = 0; i < 4; ++i) {
        values.GetText(cells[i], *texts[i]);
        // A text counts up to its first null character.
        texts[i]->resize(std::char_traits<char16_t>::length(texts[i]->c_str()));
    }
    r.Key.reserve(r.Code.size() + r.Name.size() + r.Unit.size() + r.Price.size());
    r.Key.append(r.Code).append(r.Name).append(r.Unit).append(r.Price);
    return r;
}

size_t AddResourceRecord(std::vector<SResourceRecord>& set, const SResourceRecord& record)
{
    for (size_t k = 0; k < set.size(); ++k)
        if (ResourceRecordMatches(set[k], record))
            return k;
    set.push_back(record);
    return set.size() - 1;
}

SResourceValue ReadResourceValue(ILine* line)
{
    SResourceValue v;
    GetCellString(line, u"Name", &v.name);
    GetCellString(line, u"Unit", &v.unit);
    GetCellString(line, u"Code", &v.code);
    GetCellDouble(line, u"Price", &v.price);
    return v;
}

SResourceValue ReadResourceValue(ILine* line, const int cells[4])
{
    if (!cells || std::find(cells, cells + 4, -1) != cells + 4)
        return ReadResourceValue(line);
    SResourceValue v;
    if (!line)
        return v;
    const CLineCells values(line);
    values.GetString(cells[1], &v.name);
    values.GetString(cells[2], &v.unit);
    values.GetString(cells[0], &v.code);
    values.GetDouble(cells[3], &v.price);
    return v;
}

SResourceValueView ViewResourceValue(ILine* line, const int cells[4], SResourceValue& held)
{
    SResourceValueView v;
    if (line && cells && std::find(cells, cells + 4, -1) == cells + 4) {
        const CLineCells values(line);
        if (values.ViewText(cells[1], v.name) && values.ViewText(cells[2], v.unit) &&
            values.ViewText(cells[0], v.code)) {
            values.GetDouble(cells[3], &v.price);
            return v;
        }
    }
    held = ReadResourceValue(line, cells);
    return {held.name.View(), held.unit.View(), held.code.View(), held.price};
}

namespace {

bool SameText(std::u16string_view a, std::u16string_view b) noexcept
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

}  // namespace

bool ResourceValueMatches(const SResourceValue& a, const SResourceValueView& b)
{
    // The user's locale compares texts unit by unit, case counting; a null text is the empty one.
    return SameText(a.name.View(), b.name) && SameText(a.code.View(), b.code) && SameText(a.unit.View(), b.unit) &&
           IsNearlyEqual(a.price, b.price);
}

bool ResourceValueMatches(const SResourceValue& a, const SResourceValue& b)
{
    return ResourceValueMatches(a, SResourceValueView{b.name.View(), b.unit.View(), b.code.View(), b.price});
}

namespace {

kv::ComPtr<IResourceJobList> JobList(ILine* line)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<IResourceJobList> list;
    if (line && SUCCEEDED(GetCellData(line, u"JobsGUID", data.GetAddressOf())) && data)
        data->QueryInterface(IResourceJobList::iid, list.PutVoid());
    return list;
}

// The quantity distribution of a sub-line, set to the plan's form; null without one.
// The cell is read through its ID where that is known (`cell` not -1) and
// holds a distribution, else by its name.
// `subCells`, when given, are the sub-line's cells through which the cell is
// read by its ID.
kv::ComPtr<IQuantityDistribution> Distribution(ILine* sub, IForm* form, int cell = -1,
                                               const CLineCells* subCells = nullptr)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<IQuantityDistribution> q;
    if (cell != -1 &&
        SUCCEEDED(subCells ? subCells->GetData(cell, data.GetAddressOf())
                           : GetCellDataByID(sub, cell, data.GetAddressOf())) &&
        data && data->QueryInterface(IQuantityDistribution::iid, q.PutVoid()) == S_OK && q) {
        q->SetForm(form);
        return q;
    }
    data = nullptr;
    q = nullptr;
    if (FAILED(GetCellData(sub, u"QuantityDistribution", data.GetAddressOf())) || !data ||
        data->QueryInterface(IQuantityDistribution::iid, q.PutVoid()) != S_OK || !q)
        return nullptr;
    q->SetForm(form);
    return q;
}

// Each pair that is the same resource as `own` and has a quantity
// distribution, in pair order: take(sub-line, distribution).
template <class Take>
void ForEachCostedPair(const std::vector<SJobPair>& pairs, const SResourceValue& own, IForm* form,
                       const int valueCells[4], int distributionCell, Take&& take)
{
    SResourceValue held;
    for (const SJobPair& p : pairs) {
        if (!ResourceValueMatches(own, ViewResourceValue(p.sub, valueCells, held)))
            continue;
        if (kv::ComPtr<IQuantityDistribution> q = Distribution(p.sub, form, distributionCell))
            take(p.sub.Get(), std::move(q));
    }
}

// Adds a pair's total cost to `sum`, where its distribution gives one.
void AddTotalCost(IQuantityDistribution* q, ILine* sub, double& sum)
{
    double cost = 0;
    if (SUCCEEDED(q->GetTotalCost(sub, &cost)))
        sum += cost;
}

kv::ComPtr<IUnknown> MakeGuidData(const GUID& id)
{
    kv::ComPtr<_IData> data;
    if (FAILED(CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, _IData::iid, data.PutVoid())) || !data)
        return nullptr;
    kv::ComPtr<IGuidData> g;
    if (data->QueryInterface(IGuidData::iid, g.PutVoid()) != S_OK || !g || FAILED(g->SetGUID(id)))
        return nullptr;
    return kv::ComPtr<IUnknown>(data.Get());
}

bool GuidOf(IUnknown* data, GUID* out)
{
    kv::ComPtr<IGuidData> g;
    return data && data->QueryInterface(IGuidData::iid, g.PutVoid()) == S_OK && g && SUCCEEDED(g->GetGUID(out));
}

// Hands the job list of each resource line of the sub-line's kind (value
// rule), with the pair's data, to `step` until the step answers; E_FAIL for
// a missing job or sub-line, a matching line without a list, or when no
// step answered.
template <class Step>
HRESULT ForPairLists(const SResourceSide& side, ILine* job, ILine* subLine, Step step)
{
    if (!job || !subLine)
        return E_FAIL;
    const SResourceValue wanted = ReadResourceValue(subLine);
    GUID jobID{}, subID{};
    job->GetID(&jobID);
    subLine->GetID(&subID);
    for (const auto& line : SubLinesOf(side.resourceRoot, GUID{}, true)) {
        if (!ResourceValueMatches(ReadResourceValue(line), wanted))
            continue;
        kv::ComPtr<IResourceJobList> list = JobList(line);
        if (!list)
            return E_FAIL;
        kv::ComPtr<IUnknown> a = MakeGuidData(jobID), b = MakeGuidData(subID);
        if (!a || !b)
            continue;
        HRESULT hr = E_FAIL;
        if (step(list.Get(), a.Get(), b.Get(), hr))
            return hr;
    }
    return E_FAIL;
}

}  // namespace

HRESULT LinkResourceToJob(const SResourceSide& side, ILine* job, ILine* subLine)
{
    return ForPairLists(side, job, subLine, [](IResourceJobList* list, IUnknown* a, IUnknown* b, HRESULT& hr) {
        // A sub-line inserted with its job (or its job's group) is announced
        // by each of those insertions: a pair already listed stays once.
        int index = -1;
        if (SUCCEEDED(list->Find(a, b, &index)) && index != -1) {
            hr = S_FALSE;
            return true;
        }
        int count = 0;
        list->GetCount(&count);
        hr = list->Insert(count, a, b);
        return true;
    });
}

HRESULT UnlinkResourceFromJob(const SResourceSide& side, ILine* job, ILine* subLine)
{
    return ForPairLists(side, job, subLine, [](IResourceJobList* list, IUnknown* a, IUnknown* b, HRESULT& hr) {
        int index = -1;
        if (FAILED(list->Find(a, b, &index)) || index == -1)
            return false;
        hr = SUCCEEDED(list->Remove(index, 0)) ? S_OK : E_FAIL;
        return true;
    });
}

void ZeroOrphanTotalPrice(const SResourceSide& side, ILine* resourceLine)
{
    kv::ComPtr<IResourceJobList> list = JobList(resourceLine);
    int count = 0;
    if (!list || FAILED(list->GetCount(&count)) || count != 0)
        return;
    const SResourceValue own = ReadResourceValue(resourceLine);
    for (const auto& line : SubLinesOf(side.resourceRoot, GUID{}, true))
        if (ResourceValueMatches(ReadResourceValue(line), own))
            PutCellDouble(line, u"TotalPrice", 0.0);
}

void UpdateResourceTotalPrice(const SResourceSide& side, ILine* resourceLine)
{
    if (!resourceLine)
        return;
    PutResourceTotalPrice(
        side, resourceLine,
        SumResourceCost(side.jobsRoot, side.form, resourceLine, side.valueCells, side.distributionCell));
}

void PutResourceTotalPrice(const SResourceSide& side, ILine* resourceLine, double total)
{
    if (!resourceLine)
        return;
    kv::ComPtr<_IData> data;
    kv::ComPtr<INumberFormat> format;
    if (FAILED(GetCellDataByID(resourceLine, side.totalPriceCell, data.GetAddressOf())) || !data ||
        data->QueryInterface(INumberFormat::iid, format.PutVoid()) != S_OK || !format)
        return;
    format->SetDecimals(2);
    format->SetDisplayDecimals(2);
    data->put_Double(total);
}

namespace {

// A listed pair whose sub-line sits right under its job: the sub-line found
// below the root, and its host taken for the job when it bears the job's ID
// (the IDs of a root and the lines below it are unique), so the job is not
// looked up on its own. False when the pair is not found so: it is then
// resolved by the job, then the sub-line below it.
bool SubLineOfListedJob(ILine* jobsRoot, const GUID& rootID, const GUID& jobID, const GUID& subID, SJobPair& pair)
{
    if (jobID == rootID)
        return false;
    kv::ComPtr<ILine> sub = FindLine(jobsRoot, subID);
    kv::ComPtr<IUnknown> host;
    if (!sub || FAILED(sub->GetHost(host.GetAddressOf())) || !host)
        return false;
    kv::ComPtr<ILine> job = host.As<ILine>();
    GUID id{};
    if (!job || FAILED(job->GetID(&id)) || id != jobID)
        return false;
    pair.job = std::move(job);
    pair.sub = std::move(sub);
    return true;
}

}  // namespace

std::vector<SJobPair> ResolveJobPairs(ILine* jobsRoot, ILine* resourceLine, int* listCount)
{
    std::vector<SJobPair> out;
    if (listCount)
        *listCount = 0;
    kv::ComPtr<IResourceJobLinks> links;
    int count = 0;
    if (!GetResourceJobsGuid(resourceLine, links.GetAddressOf()) || !links || FAILED(links->GetCount(&count)))
        return out;
    if (listCount)
        *listCount = count;
    // The IDs straight from the list where it gives them so; else through a
    // GuidData object for each.
    kv::ComPtr<IResourceJobPairs> ids;
    if (links->QueryInterface(IResourceJobPairs::iid, ids.PutVoid()) != S_OK)
        ids = nullptr;
    out.reserve(size_t(count));
    GUID rootID{};
    const bool rootNamed = jobsRoot && SUCCEEDED(jobsRoot->GetID(&rootID));
    for (int i = 0; i < count; ++i) {
        GUID jobID{}, subID{};
        if (ids) {
            if (FAILED(ids->GetPairIDs(i, &jobID, &subID)))
                continue;
        } else {
            kv::ComPtr<IUnknown> a, b;
            if (FAILED(links->GetAt(i, a.GetAddressOf(), b.GetAddressOf())))
                continue;
            GuidOf(a.Get(), &jobID);
            GuidOf(b.Get(), &subID);
        }
        SJobPair pair;
        if (!rootNamed || !SubLineOfListedJob(jobsRoot, rootID, jobID, subID, pair)) {
            pair.job = FindLine(jobsRoot, jobID);
            if (!pair.job)
                continue;
            pair.sub = FindLine(pair.job, subID);
            if (!pair.sub)
                continue;
        }
        out.push_back(std::move(pair));
    }
    return out;
}

double SumResourceCost(ILine* jobsRoot, IForm* form, ILine* resourceLine, const int valueCells[4],
                       int distributionCell)
{
    double sum = 0;
    ForEachCostedPair(ResolveJobPairs(jobsRoot, resourceLine), ReadResourceValue(resourceLine, valueCells), form,
                      valueCells, distributionCell,
                      [&](ILine* sub, kv::ComPtr<IQuantityDistribution>&& q) { AddTotalCost(q.Get(), sub, sum); });
    return sum;
}

void PropagateResourceText(const SResourceSide& side, ILine* resourceLine, int cell)
{
    if (!resourceLine)
        return;
    kv::Bstr value;
    GetCellStringByID(resourceLine, cell, &value);
    for (const SJobPair& p : ResolveJobPairs(side.jobsRoot, resourceLine))
        PutCellStringByID(p.sub, cell, value.Get());
}

void PropagateResourcePrice(const SResourceSide& side, ILine* resourceLine, int cell)
{
    if (!resourceLine)
        return;
    double value = 0;
    GetCellDoubleByID(resourceLine, cell, &value);
    for (const SJobPair& p : ResolveJobPairs(side.jobsRoot, resourceLine))
        PutCellDoubleByID(p.sub, cell, value);
}

// ---------------------------------------------------------------------------
// Resource-line calculations

void PutCellNumber(ILine* line, const char16_t* cell, int displayDecimals, int decimals, double value)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<INumberFormat> format;
    if (!line || FAILED(GetCellData(line, cell, data.GetAddressOf())) || !data ||
        data->QueryInterface(INumberFormat::iid, format.PutVoid()) != S_OK || !format)
        return;
    data->put_Double(value);
    format->SetDecimals(decimals);
    format->SetDisplayDecimals(displayDecimals);
}

kv::ComPtr<ILine> FindSameResourceLine(ILine* line, ILine* dataSetRoot)
{
    if (!line || !dataSetRoot)
        return nullptr;
    const SResourceValue wanted = ReadResourceValue(line);
    for (const auto& candidate : SubLinesOf(dataSetRoot, GUID{}, true))
        if (ResourceValueMatches(ReadResourceValue(candidate), wanted))
            return candidate;
    return nullptr;
}

kv::ComPtr<ILine> CSameResourceIndex::Find(ILine* line, ILine* dataSetRoot, unsigned long long step,
                                           const int valueCells[4])
{
    if (!line || !dataSetRoot)
        return nullptr;
    if (step == 0)
        return FindSameResourceLine(line, dataSetRoot);
    if (step != m_nStep || dataSetRoot != m_pRoot) {
        Drop();
        m_nStep = step;
        m_pRoot = dataSetRoot;
    }
    GUID id{};
    const bool named = SUCCEEDED(line->GetID(&id));
    if (named)
        if (const kv::ComPtr<ILine>* known = m_Found.Find(id))
            return *known;
    if (!m_bListed) {
        for (auto& candidate : SubLinesOf(dataSetRoot, GUID{}, true)) {
            SResourceValue value = ReadResourceValue(candidate);
            m_Lines.push_back({std::move(candidate), std::move(value)});
        }
        m_bListed = true;
    }
    // Seen after the listing, whose reads may make cell objects.
    SResourceValue held;
    const SResourceValueView wanted = ViewResourceValue(line, valueCells, held);
    kv::ComPtr<ILine> found;
    for (const SEntry& entry : m_Lines)
        if (ResourceValueMatches(entry.value, wanted)) {
            found = entry.line;
            break;
        }
    if (named)
        m_Found.TryEmplace(id, found);
    return found;
}

std::u16string DaysText(int days)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d ", days);
    std::u16string out(buf, buf + std::char_traits<char>::length(buf));
    return out + u"дн";
}

namespace {

constexpr int kQuantityDecimals = 6, kCostDecimals = 2, kShownDecimals = 2;

// What the pairs of a resource line add up to: the part done (`done`: from
// the sub-line's start to its job's performed finish) of the jobs that have
// begun, and the whole (`whole`) of every pair with a distribution.
struct SDoneAndWhole {
    double done = 0, whole = 0;
};
template <class Whole>
SDoneAndWhole SumPairs(const std::vector<CResourceHelper::SPairFacts>& facts,
                       HRESULT (IQuantityDistribution::*done)(ILine*, SYSTEMTIME, SYSTEMTIME, double*) noexcept,
                       Whole whole)
{
    SDoneAndWhole sum;
    for (const CResourceHelper::SPairFacts& f : facts) {
        // The part done is asked for only where it counts: `whole` asks the
        // same distribution for the same sub-line next, which builds its
        // state just as the part's read would have.
        if (!IsNearlyEqual(f.completion, 0)) {
            double part = 0;
            (f.q->*done)(f.sub, f.start, f.performed, &part);
            sum.done += part;
        }
        sum.whole += whole(f);
    }
    return sum;
}

// A date cell read through its ID where `byID` (and the ID is known), else
// by its name.
void ReadPairDate(ILine* line, bool byID, int id, const char16_t* name, SYSTEMTIME* out)
{
    if (byID && id != -1)
        GetCellDateByID(line, id, out);
    else
        GetCellDate(line, name, out);
}

// A number or date cell so read, through the cells of a line read more than once.
void ReadPairDouble(const CLineCells& values, ILine* line, bool byID, int id, const char16_t* name, double* out)
{
    if (byID && id != -1)
        values.GetDouble(id, out);
    else
        GetCellDouble(line, name, out);
}

void ReadPairDate(const CLineCells& values, ILine* line, bool byID, int id, const char16_t* name, SYSTEMTIME* out)
{
    if (byID && id != -1)
        values.GetDate(id, out);
    else
        GetCellDate(line, name, out);
}

// Takes a number cell's value into another cell (a base-plan value).
void CopyNumber(ILine* line, const char16_t* from, const char16_t* to, int decimals)
{
    if (!line)
        return;
    double v = 0;
    GetCellDouble(line, from, &v);
    PutCellNumber(line, to, kShownDecimals, decimals, v);
}

}  // namespace

bool CResourceHelper::IsJob(ILine* line) const
{
    GUID type{};
    return line && cells.jobType != GUID{} && SUCCEEDED(line->GetType(&type)) && type == cells.jobType;
}

bool CResourceHelper::IsSub(ILine* line) const
{
    GUID type{};
    return line && cells.subType != GUID{} && SUCCEEDED(line->GetType(&type)) && type == cells.subType;
}

bool CResourceHelper::HeldIsSub(SHeldPairs& held, size_t pair) const
{
    SPairKnown& k = held.known[pair];
    if (k.sub < 0)
        k.sub = IsSub(held.pairs[pair].sub) ? 1 : 0;
    return k.sub != 0;
}

const CLineCells& CResourceHelper::HeldCells(SHeldPairs& held, size_t pair) const
{
    std::optional<CLineCells>& c = held.known[pair].cells;
    if (!c)
        c.emplace(held.pairs[pair].sub.Get());
    return *c;
}

IQuantityDistribution* CResourceHelper::HeldDistribution(SHeldPairs& held, size_t pair) const
{
    SPairKnown& k = held.known[pair];
    if (!k.qRead) {
        SKeptDistribution* kept = held.kept && held.keptGeneration == m_nKeptGeneration
                                      ? &held.kept->distributions[pair]
                                      : nullptr;
        const CLineCells& subCells = HeldCells(held, pair);
        uint64_t stamp = 0;
        if (kept && kept->stamp != 0 && kept->cell == cells.distribution && subCells.ReadStamp(stamp) &&
            stamp == kept->stamp) {
            // Set to the form as the read would set it.
            k.q = kept->q;
            k.q->SetForm(form);
        } else {
            k.q = Distribution(held.pairs[pair].sub, form, cells.distribution, &subCells);
            if (kept) {
                // The stamp after the read, which may have made the cell's object.
                uint64_t after = 0;
                const bool keep = k.q && subCells.ReadStamp(after) && after != 0;
                kept->q = keep ? k.q : nullptr;
                kept->stamp = keep ? after : 0;
                kept->cell = cells.distribution;
            }
        }
        k.qRead = true;
    } else if (k.q) {
        k.q->SetForm(form);
    }
    return k.q.Get();
}

// The facts of the pairs that have a distribution, in pair order.
std::vector<CResourceHelper::SPairFacts> CResourceHelper::ReadPairFacts(const std::vector<SJobPair>& pairs,
                                                                        SHeldPairs* held) const
{
    std::vector<SPairFacts> out;
    out.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const SJobPair& p = pairs[i];
        const bool sub = held ? HeldIsSub(*held, i) : IsSub(p.sub);
        // The sub-line's cells, its distribution's among them, through one
        // face of it: a held pair's is kept with its record.
        std::optional<CLineCells> ownCells;
        const CLineCells& subCells = held ? HeldCells(*held, i) : ownCells.emplace(p.sub.Get());
        // Filled in place; taken back where the pair has no distribution.
        SPairFacts& f = out.emplace_back();
        if (held && sub) {
            // Held by the pairs' record.
            f.q = HeldDistribution(*held, i);
        } else {
            f.own = Distribution(p.sub, form, sub ? cells.distribution : -1, &subCells);
            f.q = f.own.Get();
        }
        if (!f.q) {
            out.pop_back();
            continue;
        }
        const bool job = IsJob(p.job);
        const CLineCells jobCells(p.job);
        ReadPairDouble(jobCells, p.job, job, cells.completion, u"CompletionPer", &f.completion);
        // The performed finish bounds the part done, which counts only for a
        // job with some completion (SumPairs).
        const bool begun = !IsNearlyEqual(f.completion, 0);
        if (begun)
            ReadPairDate(jobCells, p.job, job, cells.performedFinish, u"PerformedFinishDate", &f.performed);
        // The start bounds the part done; both ends give the line's period.
        const bool period = !held || held->periodWanted;
        if (period || begun)
            ReadPairDate(subCells, p.sub, sub, cells.start, u"StartDate", &f.start);
        if (period)
            ReadPairDate(subCells, p.sub, sub, cells.finish, u"FinishDate", &f.finish);
        ReadPairDouble(subCells, p.sub, sub, cells.price, u"Price", &f.price);
        f.sub = p.sub.Get();
    }
    return out;
}

void CResourceHelper::ForgetFacts() noexcept
{
    for (auto& [line, held] : m_Held) {
        held.factsRead = false;
        held.periodWanted = true;
        held.facts.clear();
        held.costsWanted = held.costsSummed = false;
    }
}

void CResourceHelper::SumCostsWithQuantities(ILine* line, bool sum) noexcept
{
    if (auto it = m_Held.find(line); it != m_Held.end()) {
        it->second.costsWanted = sum;
        it->second.costsSummed = false;
    }
}

void CResourceHelper::ReadPeriodInFacts(ILine* line, bool read) noexcept
{
    if (auto it = m_Held.find(line); it != m_Held.end())
        it->second.periodWanted = read;
}

double CResourceHelper::ResourceCost(ILine* line, const int valueCells[4], int distributionCell) const
{
    const auto it = m_Held.find(line);
    if (it == m_Held.end())
        return SumResourceCost(jobsRoot, form, line, valueCells, distributionCell);
    SHeldPairs& held = it->second;
    if (!held.costedRead) {
        // ForEachCostedPair, a sub-line of the family's type read through its record.
        held.costed.clear();
        const SResourceValue own = ReadResourceValue(line, valueCells);
        const bool familyCell = distributionCell == cells.distribution;
        SResourceValue texts;
        // A sub-line of the family's type whose same resource the step found
        // to be this line matches it: the index read it through the same cells
        // and the same rule, and the first line it matches is this one.
        const bool ownCells = sameResource && resourceRoot && valueCells && valueCells[0] == cells.code &&
                              valueCells[1] == cells.name && valueCells[2] == cells.unit &&
                              valueCells[3] == cells.price;
        const unsigned long long step = ownCells ? workingdays::CCalendarDayScope::StepSerial() : 0;
        const bool indexed = step != 0 && sameResource->Keeps(resourceRoot, step);
        for (size_t i = 0; i < held.pairs.size(); ++i) {
            const SJobPair& p = held.pairs[i];
            ILine* same = nullptr;
            GUID id{};
            const bool found = indexed && HeldIsSub(held, i) && SUCCEEDED(p.sub->GetID(&id)) &&
                               sameResource->Known(id, resourceRoot, step, same) && same == line;
            if (!found) {
                const bool* known = valueMatches ? valueMatches->Find(p.sub.Get()) : nullptr;
                if (known ? !*known : !ResourceValueMatches(own, ViewResourceValue(p.sub, valueCells, texts)))
                    continue;
            }
            kv::ComPtr<IQuantityDistribution> q = familyCell && HeldIsSub(held, i)
                                                      ? kv::ComPtr<IQuantityDistribution>(HeldDistribution(held, i))
                                                      : Distribution(p.sub, form, distributionCell);
            if (q)
                held.costed.push_back({p.sub.Get(), std::move(q)});
        }
        held.costedRead = true;
    }
    // The sum of SumResourceCost, in the same order.
    double sum = 0;
    for (const SCosted& c : held.costed) {
        c.q->SetForm(form);
        AddTotalCost(c.q.Get(), c.sub, sum);
    }
    return sum;
}

namespace {

// The IDs of every pair of the list of a resource line, job then sub-line,
// where the list gives them straight; false where it does not or a read fails.
bool ReadListedPairIDs(ILine* resourceLine, std::vector<GUID>& ids)
{
    ids.clear();
    kv::ComPtr<IResourceJobLinks> links;
    int count = 0;
    if (!GetResourceJobsGuid(resourceLine, links.GetAddressOf()) || !links || FAILED(links->GetCount(&count)))
        return false;
    kv::ComPtr<IResourceJobPairs> pairs;
    if (links->QueryInterface(IResourceJobPairs::iid, pairs.PutVoid()) != S_OK || !pairs)
        return false;
    ids.resize(size_t(count) * 2);
    for (int i = 0; i < count; ++i)
        if (FAILED(pairs->GetPairIDs(i, &ids[2 * size_t(i)], &ids[2 * size_t(i) + 1])))
            return false;
    return true;
}

}  // namespace

std::vector<SJobPair> CResourceHelper::ResolvePairs(ILine* line, SKeptPairs** keptOut)
{
    if (keptOut)
        *keptOut = nullptr;
    const uint64_t serial = kv::ReadSerial(kv::SharedSerial::LineTrees);
    if (serial != m_nKeptSerial || jobsRoot != m_pKeptRoot) {
        m_KeptPairs.clear();
        ++m_nKeptGeneration;
        m_nKeptSerial = serial;
        m_pKeptRoot = jobsRoot;
    }
    std::vector<GUID> ids;
    bool listed = false;
    try {
        listed = ReadListedPairIDs(line, ids);
    } catch (const std::bad_alloc&) {
        listed = false;
    }
    if (!listed) {
        if (m_KeptPairs.erase(line))
            ++m_nKeptGeneration;
        return ResolveJobPairs(jobsRoot, line);
    }
    if (const auto it = m_KeptPairs.find(line); it != m_KeptPairs.end() && it->second.ids == ids) {
        std::vector<SJobPair> out;
        out.reserve(it->second.pairs.size());
        for (const auto& [job, sub] : it->second.pairs)
            out.push_back({kv::ComPtr<ILine>(job), kv::ComPtr<ILine>(sub)});
        if (keptOut)
            *keptOut = &it->second;
        return out;
    }
    std::vector<SJobPair> out = ResolveJobPairs(jobsRoot, line);
    // Kept only where nothing moved the trees while they were read.
    if (kv::ReadSerial(kv::SharedSerial::LineTrees) != serial)
        return out;
    const auto [it, added] = m_KeptPairs.try_emplace(line);
    if (!added)
        ++m_nKeptGeneration;
    SKeptPairs& kept = it->second;
    kept.ids = std::move(ids);
    kept.pairs.clear();
    kept.pairs.reserve(out.size());
    for (const SJobPair& p : out)
        kept.pairs.emplace_back(p.job.Get(), p.sub.Get());
    kept.distributions.assign(out.size(), SKeptDistribution{});
    if (keptOut)
        *keptOut = &kept;
    return out;
}

void CResourceHelper::HoldPairs(ILine* line)
{
    if (!line || m_Held.count(line))
        return;
    SKeptPairs* kept = nullptr;
    SHeldPairs held{line, ResolvePairs(line, &kept)};
    held.known.resize(held.pairs.size());
    if (kept && kept->distributions.size() == held.pairs.size()) {
        held.kept = kept;
        held.keptGeneration = m_nKeptGeneration;
    }
    m_Held.emplace(line, std::move(held));
}

void CResourceHelper::DropPairs() noexcept
{
    // Asked at every change item: an empty table is left as it is (a clear
    // writes over all its buckets).
    if (!m_Held.empty())
        m_Held.clear();
}

const std::vector<SJobPair>& CResourceHelper::PairsOf(ILine* line, std::vector<SJobPair>& own) const
{
    if (auto it = m_Held.find(line); it != m_Held.end())
        return it->second.pairs;
    own = ResolveJobPairs(jobsRoot, line);
    return own;
}

const std::vector<CResourceHelper::SPairFacts>& CResourceHelper::FactsOf(ILine* line, std::vector<SJobPair>& ownPairs,
                                                                        std::vector<SPairFacts>& own) const
{
    if (auto it = m_Held.find(line); it != m_Held.end()) {
        SHeldPairs& held = it->second;
        if (!held.factsRead) {
            held.facts = ReadPairFacts(held.pairs, &held);
            held.factsRead = true;
            held.factsHavePeriod = held.periodWanted;
        }
        return held.facts;
    }
    ownPairs = ResolveJobPairs(jobsRoot, line);
    own = ReadPairFacts(ownPairs, nullptr);
    return own;
}

void CResourceHelper::CalcQuantities(ILine* line) const
{
    if (!line)
        return;
    auto quantity = [](const SPairFacts& f) {
        double whole = 0;
        f.q->GetTotalQuantity(f.sub, &whole);
        return whole;
    };
    std::vector<SJobPair> ownPairs;
    std::vector<SPairFacts> own;
    const auto held = m_Held.find(line);
    SDoneAndWhole sums;
    if (held != m_Held.end() && held->second.costsWanted) {
        // The cost sums of CalcCosts in the same walk: each pair's distribution
        // was built for its sub-line by the quantity's first read (each
        // sub-line's cell holds a distribution of its own), so the cost's reads
        // that follow give what they would give in a walk of their own, and
        // the whole quantity read once serves both sums.
        SHeldPairs& h = held->second;
        SDoneAndWhole costs;
        for (const SPairFacts& f : FactsOf(line, ownPairs, own)) {
            const bool begun = !IsNearlyEqual(f.completion, 0);
            if (begun) {
                double part = 0;
                f.q->GetPeriodQuantity(f.sub, f.start, f.performed, &part);
                sums.done += part;
            }
            const double whole = quantity(f);
            sums.whole += whole;
            if (begun) {
                double part = 0;
                f.q->GetPeriodCost(f.sub, f.start, f.performed, &part);
                costs.done += part;
            }
            costs.whole += RoundTo(whole * f.price, 2);
        }
        h.costDone = costs.done;
        h.costWhole = costs.whole;
        h.costsSummed = true;
    } else {
        sums = SumPairs(FactsOf(line, ownPairs, own), &IQuantityDistribution::GetPeriodQuantity, quantity);
    }
    const auto [actual, total] = sums;
    PutCellNumber(line, u"ActualQuantity", kShownDecimals, kQuantityDecimals, actual);
    PutCellNumber(line, u"TotalQuantity", kShownDecimals, kQuantityDecimals, total);
    PutCellNumber(line, u"RemainedQuantity", kShownDecimals, kQuantityDecimals, total - actual);
}

void CResourceHelper::Difference(ILine* line, const char16_t* a, const char16_t* b, const char16_t* out,
                                 int decimals) const
{
    if (!line)
        return;
    double x = 0, y = 0;
    GetCellDouble(line, a, &x);
    GetCellDouble(line, b, &y);
    PutCellNumber(line, out, kShownDecimals, decimals, x - y);
}

void CResourceHelper::CalcRemainedQuantity(ILine* line) const
{
    Difference(line, u"TotalQuantity", u"ActualQuantity", u"RemainedQuantity", kQuantityDecimals);
}

void CResourceHelper::SetBaseQuantity(ILine* line) const
{
    CopyNumber(line, u"TotalQuantity", u"BaseQuantity", kQuantityDecimals);
}

void CResourceHelper::CalcQuantityDeviation(ILine* line) const
{
    Difference(line, u"TotalQuantity", u"BaseQuantity", u"QuantityDeviation", kQuantityDecimals);
}

void CResourceHelper::CalcIncreaseQuantityAvailability(ILine* line) const
{
    Difference(line, u"TotalQuantity", u"AvailableQuantity", u"IncreaseQuantityAvailability", kQuantityDecimals);
}

namespace {

// The cost of a sub-line whose distribution `q` is set to the plan's form.
double SubLineCost(IQuantityDistribution* q, ILine* sub, double price)
{
    double quantity = 0;
    q->GetTotalQuantity(sub, &quantity);
    return RoundTo(quantity * price, 2);
}

}  // namespace

double CResourceHelper::CalcSubLineCost(ILine* sub) const
{
    if (!sub)
        return 0;
    double price = 0;
    GetCellDouble(sub, u"Price", &price);
    kv::ComPtr<IQuantityDistribution> q = Distribution(sub, form);
    return q ? SubLineCost(q.Get(), sub, price) : 0;
}

void CResourceHelper::CalcCosts(ILine* line) const
{
    if (!line)
        return;
    std::vector<SJobPair> ownPairs;
    std::vector<SPairFacts> own;
    const auto held = m_Held.find(line);
    SDoneAndWhole sums;
    if (held != m_Held.end() && held->second.costsSummed)
        sums = {held->second.costDone, held->second.costWhole};
    else
        sums = SumPairs(FactsOf(line, ownPairs, own), &IQuantityDistribution::GetPeriodCost,
                        [](const SPairFacts& f) { return SubLineCost(f.q, f.sub, f.price); });
    const auto [actual, total] = sums;
    PutCellNumber(line, u"ActualCost", kShownDecimals, kCostDecimals, actual);
    PutCellNumber(line, u"TotalCost", kShownDecimals, kCostDecimals, total);
}

void CResourceHelper::SetBaseCost(ILine* line) const
{
    CopyNumber(line, u"TotalCost", u"ResourceBaseCost", kCostDecimals);
}

void CResourceHelper::CalcCostDeviation(ILine* line) const
{
    Difference(line, u"TotalCost", u"ResourceBaseCost", u"CostDeviation", kCostDecimals);
}

void CResourceHelper::CalcRemainedCost(ILine* line) const
{
    Difference(line, u"TotalCost", u"ActualCost", u"RemainedCost", kCostDecimals);
}

// Pairs whose job or sub-line is gone take no part: a removed job must not
// pull the resource's start back to year 1.
void CResourceHelper::CalcPeriodEnd(ILine* line, bool start) const
{
    if (!line)
        return;
    const char16_t* cell = start ? u"StartDate" : u"FinishDate";
    const int id = start ? cells.start : cells.finish;
    bool any = false;
    SPlanDate best;
    auto take = [&](const SYSTEMTIME& st) {
        const SPlanDate d = DateFromSystemTime(st);
        if (!any || (start ? DateLess(d, best) : DateLess(best, d)))
            best = d;
        any = true;
    };
    std::vector<SJobPair> own;
    const auto held = m_Held.find(line);
    // The facts of a held line were read in this finish step, which writes no
    // sub-line, through the same cells: where they took the periods and every
    // pair has them (in pair order), its dates are theirs.
    if (held != m_Held.end() && held->second.factsRead && held->second.factsHavePeriod &&
        held->second.facts.size() == held->second.pairs.size()) {
        for (const SPairFacts& f : held->second.facts)
            take(start ? f.start : f.finish);
    } else {
        const std::vector<SJobPair>& pairs = PairsOf(line, own);
        for (size_t i = 0; i < pairs.size(); ++i) {
            const SJobPair& p = pairs[i];
            const bool sub = held != m_Held.end() ? HeldIsSub(held->second, i) : IsSub(p.sub);
            SYSTEMTIME st{};
            ReadPairDate(p.sub, sub, id, cell, &st);
            take(st);
        }
    }
    if (!any)
        return;
    SYSTEMTIME out{};
    DateToSystemTime(best, &out);
    PutCellDate(line, cell, &out);
}

void CResourceHelper::CalcStartDate(ILine* line) const
{
    CalcPeriodEnd(line, true);
}

void CResourceHelper::CalcFinishDate(ILine* line) const
{
    CalcPeriodEnd(line, false);
}

void CResourceHelper::SetBaseDates(ILine* line) const
{
    if (!line)
        return;
    SYSTEMTIME s{}, f{};
    GetCellDate(line, u"StartDate", &s);
    GetCellDate(line, u"FinishDate", &f);
    PutCellDate(line, u"ResourceBaseStartDate", &s);
    PutCellDate(line, u"ResourceBaseFinishDate", &f);
}

void CResourceHelper::CalcDeviation(ILine* line, const char16_t* currentCell, const char16_t* baseCell,
                                    const char16_t* out) const
{
    if (!line)
        return;
    SYSTEMTIME current{}, base{};
    GetCellDate(line, currentCell, &current);
    GetCellDate(line, baseCell, &base);
    // A date in year 1 is the placeholder of a period nobody computed: the
    // text stays as it is for both deviations.
    if (current.wYear == 1 || base.wYear == 1)
        return;
    if (!SystemTimeIsSet(&current) || !SystemTimeIsSet(&base)) {
        PutCellText(line, out, kNotSetText);
        return;
    }
    const int days = DeviationDays(calendar, DateFromSystemTime(current), DateFromSystemTime(base));
    PutCellText(line, out, DaysText(days));
}

void CResourceHelper::CalcStartDateDeviation(ILine* line) const
{
    CalcDeviation(line, u"StartDate", u"ResourceBaseStartDate", u"StartDateDeviation");
}

void CResourceHelper::CalcFinishDateDeviation(ILine* line) const
{
    CalcDeviation(line, u"FinishDate", u"ResourceBaseFinishDate", u"FinishDateDeviation");
}

void CResourceHelper::ClearBasePlan(ILine* line) const
{
    if (!line)
        return;
    const std::u16string zero = DaysText(0);
    PutCellText(line, u"StartDateDeviation", zero);
    PutCellText(line, u"FinishDateDeviation", zero);
    const SYSTEMTIME none{};
    PutCellDate(line, u"ResourceBaseStartDate", &none);
    PutCellDate(line, u"ResourceBaseFinishDate", &none);
    for (const char16_t* cell : {u"CostDeviation", u"ResourceBaseCost", u"QuantityDeviation", u"BaseQuantity"})
        PutCellDouble(line, cell, 0.0);
}

}  // namespace osgard::resproc
