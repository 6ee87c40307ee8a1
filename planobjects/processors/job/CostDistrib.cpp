// The writer: the processor that spreads each changed job in the finish step
// and writes the days, the resource map and the base-plan copy.
#include "processors/job/CostDistrib.h"

#include "processors/job/JobProcHelpers.h"

#include "processors/job/JobLineProc.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"  // Attach takes the engine's faces

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace osgard::jobproc {

void MakeResourceMapRecord(const SDistribEntry& entry, RESOURCE_MAP_RECORD& record)
{
    std::memset(&record, 0, sizeof record);
    const SDistribResource& r = entry.res;
    record.start = ToSystemTime(r.start);
    record.finish = ToSystemTime(DateNotEqual(r.start, r.finish) ? r.finish : FromMinutes(ToMinutes(r.finish) + 1));
    for (size_t k = 0; k < r.segments.size() && k < size_t(RESOURCE_MAP_SEGMENTS); ++k) {
        record.segments[k][0] = ToSystemTime(r.segments[k].first);
        record.segments[k][1] = ToSystemTime(r.segments[k].second);
    }
    record.Code = SysAllocString(r.Code.c_str());
    record.Name = SysAllocString(r.Name.c_str());
    record.Unit = SysAllocString(r.Unit.c_str());
    record.Price = SysAllocString(r.Price.c_str());
    record.quantityPerMinute = r.quantityPerMinute;
    record.profile = r.profile;
    record.daysMoved = r.daysMoved;
    record.charging = r.charging;
}

// --- the processor

HRESULT CCostDistribProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_Faces = engine->Faces();
    return S_OK;
}

int CCostDistribProc::Process()
{
    if (!m_Faces.plan)
        return 0;
    const SRecalcFaces& e = m_Faces;
    if (e.change->Change().kind != EK_LINE_INSERTED || e.change->Change().lineKind != LineKind::BaseJob)
        return 0;
    AddUniqueGuid(m_InsertedBaseLines, e.change->Change().line);
    kv::ComPtr<ILine> base;
    if (e.plan->Root(RT_BASE_PLAN))
        base = e.plan->FindLine(RT_BASE_PLAN, e.change->Change().line);
    kv::ComPtr<IPlanJobLine> job;
    if (base && SUCCEEDED(FindJobByBaseLine(e, base, job.GetAddressOf())) && job)
        e.posting->AddCostDistribJob(job);
    return 0;
}

int CCostDistribProc::Finish()
{
    DistributeJobs();
    m_InsertedBaseLines.clear();
    return 0;
}

HRESULT CCostDistribProc::DistributeJobs()
{
    if (!m_Faces.plan)
        return E_FAIL;
    const SRecalcFaces& e = m_Faces;
    HRESULT first = S_OK;
    // The cell IDs of the resource line types are looked up anew each pass.
    m_CellIDs = {};
    const std::vector<GUID> jobs = e.posting->CostDistribJobs();
    // The lines the jobs were handed on with, confirmed rather than looked up.
    const CKeptLines& kept = e.posting->CostDistribJobLines();
    for (size_t i = 0; i < jobs.size(); ++i) {
        const GUID& id = jobs[i];
        kv::ComPtr<ILine> line;
        if (!e.plan->Root(RT_JOBS) ||
            !(line = e.plan->ConfirmLine(RT_JOBS, kept.At(i, jobs.size()), id)))
            continue;
        auto job = Query<IPlanJobLine>(line);
        if (!job)
            continue;
        m_pJob = job;
        if (e.posting->TakeForcedCostRecalc())
            job->ForceRecalc();
        const HRESULT hr = DistributeJob(job);
        // One job that cannot be distributed leaves the others to be distributed.
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}

HRESULT CCostDistribProc::DistributeJob(IPlanJobLine* job)
{
    bool spread = false;
    HRESULT hr = SpreadJob(job, spread);
    WriteDays();
    if (spread)
        hr = CopyToBasePlan(job);
    return hr;
}

std::vector<double>& CCostDistribProc::DaysOf(IDaysCostDistribution* target)
{
    // The targets are mostly asked for again in the order they were added,
    // and a job's own are new to it.
    const size_t n = m_DayTargets.size();
    for (size_t k = 0, i = m_nDayHint; k < n; ++k, ++i) {
        if (i >= n)
            i = 0;
        if (m_DayTargets[i] == target) {
            m_nDayHint = i + 1;
            return m_DaySlots[i]->values;
        }
    }
    if (m_nDayWrites == m_DaySlots.size())
        m_DaySlots.push_back(&m_DayWrites.emplace_back());
    m_DayTargets.push_back(target);
    SDayWrite& slot = *m_DaySlots[m_nDayWrites++];
    slot.target = target;
    slot.values.clear();
    return slot.values;
}

void CCostDistribProc::WriteDays()
{
    // Most jobs a change moves keep their days' values: a distribution that
    // holds them already is left as it is (each write tells its line of a
    // change). One that cannot take its values whole is written day by day.
    for (size_t w = 0; w < m_nDayWrites; ++w) {
        SDayWrite& slot = *m_DaySlots[w];
        IDaysCostDistribution* target = slot.target.Get();
        const std::vector<double>& values = slot.values;
        kv::ComPtr<IDaysValues> whole;
        if (target->QueryInterface(IID_IDaysValues, whole.PutVoid()) == S_OK && whole &&
            values.size() <= size_t(INT_MAX)) {
            whole->Assign(values.data(), int(values.size()));
        } else {
            target->Clear();
            for (double v : values)
                target->Add(v);
        }
        slot.target = nullptr;
    }
    m_nDayWrites = 0;
    m_nDayHint = 0;
    m_DayTargets.clear();
}

const DistribResourceList& CCostDistribProc::Resources()
{
    // The list is made on the first ask.
    MakeKeptList();
    return m_List;
}

void CCostDistribProc::MakeKeptList()
{
    if (m_pListKept) {
        const SSpread& kept = *m_pListKept;
        m_pListKept = nullptr;
        ListFromKept(kept);
        TakeKeptDays(kept, m_JobDays);
        m_JobDays.clear();
    }
}

void CCostDistribProc::ClearList()
{
    m_pListKept = nullptr;
    m_KeptTargets.clear();
    for (SDistribEntry& entry : m_List) {
        for (std::vector<double>* days : {&entry.res.costDays, &entry.res.spendingDays}) {
            if (days->capacity() == 0)
                continue;
            days->clear();
            m_SpareDays.push_back(std::move(*days));
        }
    }
    m_List.clear();
}

HRESULT CCostDistribProc::ForgetTargetsAndClearMap(IPlanJobLine* job)
{
    // The labour lines before the last one read hold their distributions still.
    for (size_t i = 0; i < m_Inputs.count; ++i)
        m_Inputs.lines[i].costTarget = m_Inputs.lines[i].spendingTarget = nullptr;
    kv::ComPtr<_IData> mapData;
    const HRESULT hr = job->GetResourceMap(mapData.GetAddressOf());
    if (FAILED(hr))
        return hr;
    auto map = Query<IResourceMap>(mapData);
    if (!map)
        return E_FAIL;
    map->Clear();
    return S_OK;
}

HRESULT CCostDistribProc::SpreadJob(IPlanJobLine* job, bool& spread)
{
    spread = false;
    if (!job || !m_Faces.plan)
        return E_INVALIDARG;
    const SRecalcFaces& e = m_Faces;
    // A group without resources of its own has nothing to spread (most jobs
    // have labour lines: they are counted first, and the sub-jobs only when
    // the job has none of the three).
    const bool resources = SubLineCount(job, e.plan->LineType(LT_COST), 1) > 0 ||
                           SubLineCount(job, e.plan->LineType(LT_MACHINE), 1) > 0 ||
                           SubLineCount(job, e.plan->LineType(LT_MATERIAL), 1) > 0;
    if (!resources && SubLineCount(job, e.plan->LineType(LT_JOB), 0) > 0)
        return S_OK;
    kv::ComPtr<_IData> jobData;
    job->GetDaysCostDistribution(jobData.GetAddressOf());
    auto jobDays = Query<IDaysCostDistribution>(jobData);
    std::vector<double>* jobValues = jobDays ? &DaysOf(jobDays) : nullptr;
    ClearList();

    SYSTEMTIME finish{};
    job->GetFinishDate(&finish);
    if (!SystemTimeIsSet(&finish)) {
        double cost = 0;
        job->GetCost(&cost);
        if (jobValues)
            jobValues->push_back(cost);
        return S_OK;
    }
    auto calendar = JobCalendar(job);
    if (!calendar)
        return E_FAIL;
    const GUID id = LineGuid(job);
    // What is kept of the job's spreading: nothing for a calendar without a
    // state, nor for a job new to a plan that keeps as many as it may.
    uint64_t stamp = 0;
    SSpread* kept = nullptr;
    if (auto state = Query<ICalendarState>(calendar); state && SUCCEEDED(state->GetStateStamp(&stamp))) {
        if (SSpread* known = m_Spreads.Find(id))
            kept = known;
        else if (m_Spreads.Size() < kMaxSpreads)
            kept = m_Spreads.TryEmplace(id).first;
    }
    m_TakenDays.clear();
    // The texts serve the resource map of a base-plan line only.
    const bool texts = !m_InsertedBaseLines.empty();
    HRESULT hr = ReadJobResources(e, job, m_Inputs, true, &m_TakenDays, texts, &m_CellIDs);
    for (const auto& taken : m_TakenDays)
        DaysOf(taken);
    m_TakenDays.clear();
    if (FAILED(hr))
        return hr;
    SYSTEMTIME duration{};
    job->GetDurationTime(&duration);
    // A job that read what its kept spreading was made from takes its days.
    size_t keptEntries = 0;
    m_Walk.valid = false;
    m_bRelativeRead = false;
    if (kept) {
        KeyOfInputs(calendar, stamp, duration.wDay);
        if (!texts && std::ranges::equal(kept->Read(), m_Read)) {
            keptEntries = KeptEntries(*kept);
        } else if (m_Inputs.count > 0) {
            // A job without resources is spread as it comes: its days cost
            // less to work out than to compare.
            CCostDistributor(calendar, id).WalkWorkingDays(m_Inputs.start, duration.wDay, m_Walk);
            m_bRelativeRead = m_Walk.valid && m_Walk.afterAlike && RelativeRead(m_Read, m_Walk, m_RelativeRead);
            // So does a job moved as a whole to working days alike.
            if (!texts && m_bRelativeRead && MovedAlike(*kept) && (keptEntries = KeptEntries(*kept)) > 0 &&
                !GivenOnWalk(*kept, stamp))
                keptEntries = 0;
        }
    }
    if (keptEntries > 0) {
        // Nothing but Resources() reads the list of such a job (the base-plan
        // copy needs the texts, which are never kept).
        std::vector<double>& days = jobValues ? *jobValues : m_JobDays;
        m_JobDays.clear();
        WriteKeptDays(*kept, keptEntries, days);
        hr = ForgetTargetsAndClearMap(job);
        if (FAILED(hr))
            return hr;
        spread = true;
        return S_OK;
    }
    ListJobResources(m_Inputs, calendar, id, m_List, true);
    CCostDistributor(calendar, id).MoveFinishesToWorkingDays(m_List);
    hr = ForgetTargetsAndClearMap(job);
    if (FAILED(hr))
        return hr;

    for (SDistribEntry& entry : m_List) {
        for (std::vector<double>* days : {&entry.res.costDays, &entry.res.spendingDays}) {
            if (m_SpareDays.empty())
                break;
            *days = std::move(m_SpareDays.back());
            m_SpareDays.pop_back();
        }
    }
    std::vector<double>& days = jobValues ? *jobValues : m_JobDays;
    m_JobDays.clear();
    SpreadList(id, calendar, kept, stamp, m_Inputs.start, duration.wDay, days);
    for (const SDistribEntry& entry : m_List) {
        if (entry.res.costTarget) {
            std::vector<double>& values = DaysOf(entry.res.costTarget);
            values.insert(values.end(), entry.res.costDays.begin(), entry.res.costDays.end());
        }
        if (entry.res.spendingTarget) {
            std::vector<double>& values = DaysOf(entry.res.spendingTarget);
            values.insert(values.end(), entry.res.spendingDays.begin(), entry.res.spendingDays.end());
        }
    }
    spread = true;
    return S_OK;
}

namespace {

uint64_t Bits(double v) noexcept
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double FromBits(uint64_t b) noexcept
{
    double v = 0;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

SPlanDate FromOrderKey(uint64_t k) noexcept
{
    SPlanDate d;
    d.year = uint16_t(k >> 32);
    d.month = uint8_t(k >> 24);
    d.day = uint8_t(k >> 16);
    d.hour = uint8_t(k >> 8);
    d.minute = uint8_t(k);
    return d;
}

void AppendDays(std::vector<double>& to, const double* days, size_t n) { to.insert(to.end(), days, days + n); }

// Two ints in one key word.
uint64_t Pair(int high, int low) noexcept { return uint64_t(uint32_t(high)) << 32 | uint32_t(low); }

// The words of the spreading's key: the calendar's state, the job's start and
// duration, then each entry (the first eight words of it, its segments after).
constexpr size_t kKeyHead = 4, kKeyEntry = 8, kMaxSegments = 10;

}  // namespace

void CCostDistribProc::KeyOfInputs(ICalendarSettings* calendar, uint64_t stamp, int durationDays)
{
    // Written in place: most jobs read the key of a few lines, which the
    // vector's range inserts cost more than they write.
    constexpr size_t kHead = 8, kLine = 7;
    const SJobResourceInputs& in = m_Inputs;
    std::vector<uint64_t>& key = m_Read;
    key.resize(kHead + kLine * in.count);
    uint64_t* k = key.data();
    k[0] = stamp;
    k[1] = uint64_t(reinterpret_cast<uintptr_t>(calendar));
    k[2] = DateOrderKey(in.start);
    k[3] = DateOrderKey(in.finish);
    k[4] = Bits(in.volume);
    k[5] = Bits(in.wage);
    k[6] = Pair(in.calcType, in.brigades);
    k[7] = Pair(durationDays, int(in.count));
    k += kHead;
    for (size_t i = 0; i < in.count; ++i, k += kLine) {
        const SResourceInput& r = in.lines[i];
        k[0] = Pair(r.charging, r.profile);
        k[1] = Pair(r.amount, int(r.kind) | int(r.startSet) << 8 | int(r.finishSet) << 9);
        k[2] = Bits(r.rate);
        k[3] = Bits(r.price);
        k[4] = Bits(r.total);
        k[5] = DateOrderKey(r.start);
        k[6] = DateOrderKey(r.finish);
    }
}

namespace {

// Each date of a spreading's given (laid out as SpreadList writes it, its
// counts checked), in order; false for another layout.
template <typename Word, typename F>
bool ForEachGivenDate(std::span<Word> g, F&& f)
{
    if (g.size() < kKeyHead)
        return false;
    f(g[1]);
    size_t at = kKeyHead;
    for (uint64_t k = 0; k < g[3]; ++k) {
        if (g.size() < at + kKeyEntry + 1 || g[at + 7] > kMaxSegments || g.size() < at + kKeyEntry + 1 + 2 * g[at + 7])
            return false;
        f(g[at]);
        f(g[at + 1]);
        const size_t segments = g[at + 7];
        at += kKeyEntry + 1;
        for (size_t d = 0; d < 2 * segments; ++d)
            f(g[at++]);
    }
    return at == g.size();
}

// Whether no entry of a given (of a layout ForEachGivenDate took) had its
// finish moved off days off: such a move counts the days it passed.
bool NoFinishMoved(std::span<const uint64_t> g) noexcept
{
    for (size_t at = kKeyHead, k = 0; k < g[3]; ++k) {
        if (g[at + 8] != 0)
            return false;
        at += kKeyEntry + 1 + 2 * g[at + 7];
    }
    return true;
}

}  // namespace

bool CCostDistribProc::RelativeRead(std::span<const uint64_t> read, const SWorkingWalk& walk,
                                    std::vector<uint64_t>& out)
{
    // The layout of KeyOfInputs.
    constexpr size_t kHead = 8, kLine = 7;
    if (read.size() < kHead || (read.size() - kHead) % kLine != 0)
        return false;
    out.assign(read.begin(), read.end());
    bool mapped = true;
    int pos = 0;
    auto at = [&](uint64_t& w) { mapped = walk.AtKey(w, w, pos) && mapped; };
    out[0] = out[1] = 0;
    at(out[2]);
    at(out[3]);
    for (size_t k = kHead; k < out.size(); k += kLine) {
        // An additional cost's list takes the job's dates, not its own.
        if (int(out[k + 1] & 0xFF) == int(SResourceInput::Extra)) {
            out[k + 5] = out[k + 6] = 0;
            continue;
        }
        at(out[k + 5]);
        at(out[k + 6]);
    }
    return mapped;
}

bool CCostDistribProc::MovedAlike(const SSpread& kept)
{
    return m_KeptWalk.ReadFrom(kept.Walk()) && m_KeptWalk.days == m_Walk.days && m_KeptWalk.SameShifts(m_Walk) &&
           RelativeRead(kept.Read(), m_KeptWalk, m_KeptRelativeRead) && m_KeptRelativeRead == m_RelativeRead;
}

bool CCostDistribProc::GivenOnWalk(SSpread& kept, uint64_t stamp)
{
    std::vector<uint64_t>& g = m_Given;
    const std::span<const uint64_t> given = kept.Given();
    g.assign(given.begin(), given.end());
    g[0] = stamp;
    bool placed = true;
    int pos = 0;
    const uint64_t days = uint64_t(m_Walk.found);
    placed = ForEachGivenDate(std::span(g), [&](uint64_t& w) {
                 uint64_t at = 0;
                 if (m_KeptWalk.AtKey(w, at, pos) && (at >> 16) < days)
                     w = m_Walk.OrderKey(at);
                 else
                     placed = false;
             }) &&
             placed && NoFinishMoved(g);
    if (!placed)
        return false;
    // Its dates lie on the walk's days now, as they lay on the kept walk's.
    kept.ReplaceReadAndGiven(m_Read, g, m_SpreadWords);
    kept.words.resize(size_t(kept.nRead) + kept.nGiven + kept.nCounts);
    m_Walk.AppendTo(kept.words);
    return true;
}

void CCostDistribProc::KeepWalk(SSpread& s)
{
    std::vector<uint64_t>& w = s.words;
    w.resize(size_t(s.nRead) + s.nGiven + s.nCounts);
    if (!m_bRelativeRead)
        return;
    bool onWalk = true;
    int pos = 0;
    const std::span<const uint64_t> given = s.Given();
    onWalk = ForEachGivenDate(given, [&](const uint64_t& d) {
                 uint64_t at = 0;
                 onWalk = m_Walk.AtKey(d, at, pos) && onWalk;
             }) &&
             onWalk && NoFinishMoved(given);
    if (onWalk)
        m_Walk.AppendTo(w);
}

void CCostDistribProc::SSpread::ReplaceRead(const std::vector<uint64_t>& read, std::vector<uint64_t>& scratch)
{
    if (read.size() == nRead) {
        std::copy(read.begin(), read.end(), words.begin());
        return;
    }
    scratch.assign(read.begin(), read.end());
    scratch.insert(scratch.end(), words.begin() + nRead, words.end());
    words.swap(scratch);
    nRead = uint32_t(read.size());
}

void CCostDistribProc::SSpread::ReplaceReadAndGiven(const std::vector<uint64_t>& read,
                                                    const std::vector<uint64_t>& given, std::vector<uint64_t>& scratch)
{
    if (read.size() == nRead && given.size() == nGiven) {
        std::copy(read.begin(), read.end(), words.begin());
        std::copy(given.begin(), given.end(), words.begin() + nRead);
        return;
    }
    scratch.assign(read.begin(), read.end());
    scratch.insert(scratch.end(), given.begin(), given.end());
    scratch.insert(scratch.end(), words.begin() + nRead + nGiven, words.end());
    words.swap(scratch);
    nRead = uint32_t(read.size());
    nGiven = uint32_t(given.size());
}

size_t CCostDistribProc::KeptEntries(const SSpread& kept) const
{
    const std::span<const uint64_t> g = kept.Given();
    const auto inputs = std::span(m_Inputs.lines).first(m_Inputs.count);
    size_t labour = 0;
    while (labour < inputs.size() && inputs[labour].kind == SResourceInput::Labour)
        ++labour;
    const size_t entries = (labour > 0 ? 1 : 0) + inputs.size() - labour;
    if (entries == 0 || g.size() < kKeyHead || g[3] != entries || kept.nCounts != 2 * entries)
        return 0;
    size_t at = kKeyHead;
    for (size_t k = 0; k < entries; ++k) {
        if (g.size() < at + kKeyEntry || g[at + 7] > kMaxSegments)
            return 0;
        at += kKeyEntry + 1 + 2 * g[at + 7];
    }
    return at == g.size() ? entries : 0;
}

void CCostDistribProc::WriteKeptDays(const SSpread& kept, size_t entries, std::vector<double>& days)
{
    AppendDays(days, kept.JobDays(), kept.nJobDays);
    const auto inputs = std::span(m_Inputs.lines).first(m_Inputs.count);
    const size_t first = inputs.size() - entries;  // the last labour line stands for all of them
    const double* value = kept.ResourceDays();
    auto count = kept.Counts().begin();
    for (size_t k = 0; k < entries; ++k) {
        SResourceInput& line = inputs[first + k];
        for (IDaysCostDistribution* target : {line.costTarget.Get(), line.spendingTarget.Get()}) {
            if (target)
                AppendDays(DaysOf(target), value, *count);
            value += *count++;
        }
        m_KeptTargets.emplace_back(std::move(line.costTarget), std::move(line.spendingTarget));
    }
    m_pListKept = &kept;
}

void CCostDistribProc::ListFromKept(const SSpread& kept)
{
    const std::span<const uint64_t> g = kept.Given();
    size_t at = kKeyHead;
    for (auto& [cost, spending] : m_KeptTargets) {
        SDistribEntry& entry = m_List.emplace_back();
        SDistribResource& r = entry.res;
        r.start = FromOrderKey(g[at]);
        r.finish = FromOrderKey(g[at + 1]);
        r.profile = int(int64_t(g[at + 2]));
        r.charging = int(int64_t(g[at + 3]));
        r.hasSpending = g[at + 4] != 0;
        r.quantityPerMinute = FromBits(g[at + 5]);
        entry.amount = FromBits(g[at + 6]);
        const size_t segments = g[at + 7];
        at += kKeyEntry;
        r.daysMoved = int(int64_t(g[at++]));
        r.segments.reserve(segments);
        for (size_t s = 0; s < segments; ++s, at += 2)
            r.segments.emplace_back(FromOrderKey(g[at]), FromOrderKey(g[at + 1]));
        r.costTarget = std::move(cost);
        r.spendingTarget = std::move(spending);
    }
    m_KeptTargets.clear();
}

void CCostDistribProc::TakeKeptDays(const SSpread& kept, std::vector<double>& days)
{
    AppendDays(days, kept.JobDays(), kept.nJobDays);
    const double* value = kept.ResourceDays();
    auto count = kept.Counts().begin();
    for (SDistribEntry& e : m_List)
        for (std::vector<double>* d : {&e.res.costDays, &e.res.spendingDays}) {
            d->clear();
            AppendDays(*d, value, *count);
            value += *count++;
        }
}

void CCostDistribProc::SpreadList(const GUID& job, ICalendarSettings* calendar, SSpread* kept, uint64_t stamp,
                                  const SPlanDate& start, int durationDays, std::vector<double>& days)
{
    CCostDistributor distributor(calendar, job);
    if (!kept) {
        distributor.DistributeJob(m_List, start, durationDays, days);
        return;
    }
    // Written in place, as the key of the inputs is.
    std::vector<uint64_t>& given = m_Given;
    size_t words = kKeyHead;
    for (const SDistribEntry& e : m_List)
        words += kKeyEntry + 1 + 2 * e.res.segments.size();
    given.resize(words);
    uint64_t* g = given.data();
    g[0] = stamp;
    g[1] = DateOrderKey(start);
    g[2] = uint64_t(int64_t(durationDays));
    g[3] = m_List.size();
    g += kKeyHead;
    for (const SDistribEntry& e : m_List) {
        const SDistribResource& r = e.res;
        g[0] = DateOrderKey(r.start);
        g[1] = DateOrderKey(r.finish);
        g[2] = uint64_t(int64_t(r.profile));
        g[3] = uint64_t(int64_t(r.charging));
        g[4] = uint64_t(r.hasSpending);
        g[5] = Bits(r.quantityPerMinute);
        g[6] = Bits(e.amount);
        g[7] = r.segments.size();
        g[8] = uint64_t(int64_t(r.daysMoved));
        g += kKeyEntry + 1;
        for (const auto& [from, to] : r.segments) {
            g[0] = DateOrderKey(from);
            g[1] = DateOrderKey(to);
            g += 2;
        }
    }
    if (std::ranges::equal(kept->Given(), given)) {
        TakeKeptDays(*kept, days);
        kept->ReplaceRead(m_Read, m_SpreadWords);
        KeepWalk(*kept);
        return;
    }
    const size_t before = days.size();
    distributor.DistributeJob(m_List, start, durationDays, days);
    // The spreading kept: what was read, what it was given, the counts, the
    // days, written over the job's last one in the room it holds (a job
    // spread anew mostly has as many entries and days as before). Until the
    // counts are set again the kept spreading matches nothing.
    SSpread& s = *kept;
    s.nRead = s.nGiven = s.nCounts = s.nJobDays = 0;
    std::vector<uint64_t>& w = s.words;
    w.assign(m_Read.begin(), m_Read.end());
    w.insert(w.end(), given.begin(), given.end());
    std::vector<double>& d = s.days;
    d.assign(days.begin() + std::ptrdiff_t(before), days.end());
    for (const SDistribEntry& e : m_List)
        for (const std::vector<double>* part : {&e.res.costDays, &e.res.spendingDays}) {
            w.push_back(part->size());
            d.insert(d.end(), part->begin(), part->end());
        }
    s.nRead = uint32_t(m_Read.size());
    s.nGiven = uint32_t(given.size());
    s.nCounts = uint32_t(2 * m_List.size());
    s.nJobDays = uint32_t(days.size() - before);
    KeepWalk(s);
}

HRESULT CCostDistribProc::CopyToBasePlan(IPlanJobLine* job)
{
    const SRecalcFaces& e = m_Faces;
    const GUID id = LineGuid(job);
    HRESULT result = S_OK;
    for (const GUID& baseId : m_InsertedBaseLines) {
        kv::ComPtr<ILine> base;
        if (!e.plan->Root(RT_BASE_PLAN) || !(base = e.plan->FindLine(RT_BASE_PLAN, baseId)) || !base)
            continue;
        kv::ComPtr<IPlanJobLine> owner;
        if (FAILED(FindJobByBaseLine(e, base, owner.GetAddressOf())) || !owner || LineGuid(owner) != id)
            continue;
        kv::ComPtr<_IData> data;
        auto map = SUCCEEDED(GetCellData(base, u"MapRes", data.GetAddressOf())) ? Query<IResourceMap>(data)
                                                                                 : kv::ComPtr<IResourceMap>();
        if (!map) {
            result = E_INVALIDARG;
            continue;
        }
        int count = 0;
        map->GetCount(&count);
        // A map already filled stays as it is; the other base lines go on.
        if (count > 0)
            continue;
        for (const SDistribEntry& entry : m_List) {
            RESOURCE_MAP_RECORD record;
            MakeResourceMapRecord(entry, record);
            RESOURCE_MAP_AMOUNT amount{};
            amount.amount = entry.amount;
            map->AddResource(record, amount);
            SysFreeString(record.Code);
            SysFreeString(record.Name);
            SysFreeString(record.Unit);
            SysFreeString(record.Price);
        }
        job->ForceRecalc();
    }
    return result;
}

}  // namespace osgard::jobproc
