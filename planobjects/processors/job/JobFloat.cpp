// CJobFloat: the total and free float of the marked jobs over the plan's
// link lists.

#include "processors/job/JobFloat.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingTime.h"
#include "processors/job/JobProcHelpers.h"
#include "processors/job/JobRules.h"

#include "common/NumberText.h"
#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <kvcom/module.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace osgard::jobproc {

using namespace workingdays;

// --- float

void CJobFloat::Forget()
{
    m_JobLinks.Invalidate();
    m_bLastFloatMarked = false;
    m_bLastMarkedAlone = false;
}

const CJobLinkLists& CJobFloat::JobLinks()
{
    const SRecalcFaces& e = m_Ctx.faces;
    if (!m_JobLinks.Built())
        m_JobLinks.Build(e.plan->Root(RT_LINKS), e.plan->LineType(LT_LINK), e.plan->LinkCells());
    return m_JobLinks;
}

void CJobFloat::MarkFloat(const GUID& job, bool predecessors)
{
    const int* J = m_Ctx.faces.plan->JobCells();
    if (J[JC_Slack] == -1 || J[JC_TotalSlack] == -1 || job == GUID_NULL)
        return;
    // A job's float dates come in one after another: marked with its
    // predecessors just before, it and they are still in the set.
    if (predecessors && m_bLastFloatMarked && job == m_LastFloatMarked)
        return;
    // Its early and late dates mark it alone, one after another.
    if (!predecessors && ((m_bLastFloatMarked && job == m_LastFloatMarked) ||
                          (m_bLastMarkedAlone && job == m_LastMarkedAlone)))
        return;
    m_FloatJobs.Add(job);
    if (!predecessors) {
        m_LastMarkedAlone = job;
        m_bLastMarkedAlone = true;
        return;
    }
    const CJobLinkLists& links = JobLinks();
    // A job's predecessors are most often marked already (as jobs whose dates
    // changed): the marks by slot answer that without the set.
    if (m_nInSetGeneration != links.Generation() || m_InSet.size() != links.SlotCount()) {
        if (m_nInSetGeneration != links.Generation())
            m_InSet.clear();
        m_InSet.resize(links.SlotCount(), 0);
        m_nInSetGeneration = links.Generation();
    }
    const uint32_t slot = links.JobSlot(job);
    if (slot != CJobLinkLists::kNoSlot)
        m_InSet[slot] = 1;
    for (size_t i : links.LinkIndicesToSlot(slot)) {
        const uint32_t from = links.FromSlot(i);
        if (from != CJobLinkLists::kNoSlot && m_InSet[from])
            continue;
        if (const GUID& predecessor = links.Link(i).from; predecessor != GUID_NULL) {
            m_FloatJobs.Add(predecessor);
            if (from != CJobLinkLists::kNoSlot)
                m_InSet[from] = 1;
        }
    }
    m_LastFloatMarked = job;
    m_bLastFloatMarked = true;
}

void CJobFloat::MarkLinkFloat()
{
    const SRecalcFaces& e = m_Ctx.faces;
    const SChange& change = e.change->Change();
    // The job the link started at before the change, and the one it starts at now.
    if (m_JobLinks.Built())
        if (const SJobLink* before = m_JobLinks.Find(change.line))
            MarkFloat(before->from, false);
    kv::ComPtr<ILine> line = change.kind == EK_LINE_REMOVED ? change.removedLine : kv::ComPtr<ILine>();
    if (!line && e.plan->Root(RT_LINKS))
        line = e.plan->FindLine(RT_LINKS, change.line);
    const SJobLink now = CJobLinkLists::Read(line, e.plan->LinkCells());
    if (line)
        MarkFloat(now.from, false);
    m_bLastFloatMarked = false;
    if (!m_JobLinks.Built())
        return;
    // The lists follow the line's change where they can.
    bool followed = false;
    switch (change.kind) {
    case EK_LINE_INSERTED:
        followed = m_JobLinks.Insert(e.plan->Root(RT_LINKS), e.plan->LineType(LT_LINK), line, change.line, now);
        break;
    case EK_LINE_REMOVED:
        // Link lines below it would leave with it.
        followed = line && SubLineCount(line, e.plan->LineType(LT_LINK), 0) == 0;
        if (followed)
            m_JobLinks.Erase(change.line);
        break;
    case EK_CELL_CHANGED:
        followed = line && m_JobLinks.Update(change.line, now);
        break;
    default:
        break;
    }
    if (!followed)
        m_JobLinks.Invalidate();
}

void CJobFloat::UpdateMarkedFloat()
{
    if (m_FloatJobs.empty())
        return;
    m_bLastFloatMarked = false;
    m_bLastMarkedAlone = false;
    const std::vector<GUID> jobs = m_FloatJobs.Take();
    std::fill(m_InSet.begin(), m_InSet.end(), uint8_t(0));
    SFloatPass& pass = m_FloatPass;
    struct SEnd {
        SFloatPass& pass;
        ~SEnd()
        {
            pass.active = false;
            pass.jobs.clear();
            pass.bySlot.clear();
            pass.index.Clear();
        }
    } end{pass};
    // The lists stay as they are through the pass, which writes no link.
    const CJobLinkLists& links = JobLinks();
    pass.jobs.reserve(jobs.size());
    pass.bySlot.assign(links.SlotCount(), 0);
    pass.active = true;
    // The float is the finish step's last pass: the job lines it finds serve
    // no pass after it, and its own second asks are the pass's.
    struct SKeepNone {
        bool& keepNew;
        explicit SKeepNone(bool& k) : keepNew(k) { keepNew = false; }
        ~SKeepNone() { keepNew = true; }
    } keepNone{m_Ctx.finishLines.keepNew};
    // In a large plan each look-up of a marked job (its slot in the lists,
    // its line among those the step found) is a cache miss that its count
    // waits on. They are made first, in loops whose look-ups do not wait on
    // each other, and the count asks for a job's line and lists a few jobs
    // ahead; the jobs are counted in the order they were marked, as before.
    const size_t count = jobs.size();
    std::vector<uint32_t> slots(count);
    for (size_t i = 0; i < count; ++i)
        slots[i] = links.JobSlot(jobs[i]);
    std::vector<const kv::ComPtr<ILine>*> known(count);
    for (size_t i = 0; i < count; ++i)
        known[i] = m_Ctx.finishLines.active ? m_Ctx.finishLines.Peek(jobs[i]) : nullptr;
    constexpr size_t kEntryAhead = 8, kObjectAhead = 4, kLinksAhead = 2;
    SLetGoStepJob letGo{m_Ctx.job};
    for (size_t i = 0; i < count; ++i) {
        if (const size_t j = i + kEntryAhead; j < count) {
            if (known[j])
                __builtin_prefetch(known[j]);
            links.PrefetchSlot(slots[j], false);
            if (slots[j] < pass.bySlot.size())
                __builtin_prefetch(&pass.bySlot[slots[j]]);
        }
        if (const size_t j = i + kObjectAhead; j < count) {
            if (known[j] && known[j]->Get())
                __builtin_prefetch(known[j]->Get());
            links.PrefetchSlot(slots[j], true);
        }
        if (const size_t j = i + kLinksAhead; j < count)
            links.PrefetchLinksFrom(slots[j]);
        // The successors of the next job not met yet are looked up by ID.
        if (const size_t j = i + 1; j < count)
            for (size_t index : links.LinkIndicesFromSlot(slots[j]))
                if (const uint32_t to = links.ToSlot(index); to >= pass.bySlot.size() || !pass.bySlot[to])
                    m_Ctx.finishLines.Prefetch(links.Link(index).to);
        const GUID& id = jobs[i];
        const uint32_t slot = slots[i];
        const SFloatPass::SJob& entry = FloatPassJob(id, slot, known[i]);
        // The pass's entries hold their jobs until it ends.
        m_Ctx.job.Lend(entry.job.Get());
        if (m_Ctx.job)
            CountJobFloat(&entry, &id, slot);
    }
    m_Ctx.ReleaseJob();
    // The day tables hold the calendar as it was during this recalculation.
    m_Ctx.workingDays.Clear();
}

const CJobFloat::SFloatPass::SJob& CJobFloat::FloatPassJob(const GUID& id, uint32_t slot,
                                                           const kv::ComPtr<ILine>* kept)
{
    SFloatPass& pass = m_FloatPass;
    const bool bySlot = slot < pass.bySlot.size();
    if (bySlot) {
        if (const uint32_t known = pass.bySlot[slot])
            return pass.jobs[known - 1];
    } else if (const size_t* known = pass.index.Find(id)) {
        return pass.jobs[*known];
    }
    SFloatPass::SJob entry;
    entry.job = kept ? Query<IPlanJobLine>(*kept) : m_Ctx.JobsRootJob(id);
    if (entry.job) {
        SYSTEMTIME start{}, finish{};
        entry.job->GetStartDate(&start);
        entry.job->GetFinishDate(&finish);
        entry.datesSet = SystemTimeIsSet(&start) && SystemTimeIsSet(&finish);
        if (entry.datesSet) {
            entry.start = DateFromSystemTime(start);
            entry.finish = DateFromSystemTime(finish);
        }
    }
    pass.jobs.push_back(std::move(entry));
    if (bySlot)
        pass.bySlot[slot] = uint32_t(pass.jobs.size());
    else
        pass.index.TryEmplace(id, pass.jobs.size() - 1);
    return pass.jobs.back();
}

HRESULT CJobFloat::UpdateJobFloat()
{
    // Outside the finish step nothing tells the lists of links changed since.
    m_JobLinks.Invalidate();
    m_bLastFloatMarked = false;
    m_Ctx.workingDays.Clear();
    const HRESULT hr = CountJobFloat();
    m_Ctx.workingDays.Clear();
    return hr;
}

BSTR CJobFloat::FloatText(int days, kv::Bstr& scratch)
{
    // Past this the texts are made each time (a damaged date's float).
    constexpr int kKeptTexts = 1 << 18;
    if (days < 4096 || days >= kKeptTexts)
        return DaysBstr(days, scratch);
    if (size_t(days) >= m_DayTexts.size())
        m_DayTexts.resize(size_t(days) + 1);
    kv::Bstr& text = m_DayTexts[size_t(days)];
    if (!text.Get())
        text = DaysText(days);
    return text.Get();
}

HRESULT CJobFloat::CountJobFloat(const SFloatPass::SJob* entry, const GUID* jobId, uint32_t slot)
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || !m_Ctx.faces.plan)
        return E_INVALIDARG;
    const SRecalcFaces& e = m_Ctx.faces;
    ICalendarSettings* project = e.calendar->Calendar();
    const GUID id = jobId ? *jobId : LineGuid(job);
    // A job the schedule has not placed yet has no float to count (an unset
    // date would have every day since the year 1 walked).
    // The pass's entry of the job holds its start and finish read already.
    SYSTEMTIME dates[JD_Count]{};
    if (entry && !entry->datesSet)
        return S_OK;
    for (int k = entry ? JD_StartEarly : JD_Start; k < JD_Count; ++k) {
        GetJobDate(job, JobDateKind(k), &dates[k]);
        if (!SystemTimeIsSet(&dates[k]))
            return S_OK;
    }
    const SPlanDate start = entry ? entry->start : DateFromSystemTime(dates[JD_Start]);
    const SPlanDate finish = entry ? entry->finish : DateFromSystemTime(dates[JD_Finish]);
    const SPlanDate afterFinish = PlusDays(finish, 1);
    // Within a recalculation step the step's tables serve every walk of the
    // calendar; outside one the processor keeps its own.
    CWorkingDayTables* stepTables = CCalendarDayScope::Tables();
    CWorkingDayTable& days = (stepTables ? *stepTables : m_Ctx.workingDays).For(project, id);

    int total = 0;
    JobSide side{};
    if (FAILED(job->GetSide(&side)) || int(side) != 2) {
        bool rev = false;
        const int m1 = days.WholeDayMinutes(DateFromSystemTime(dates[JD_StartEarly]),
                                            DateFromSystemTime(dates[JD_StartLate]), rev);
        const int m2 = days.WholeDayMinutes(DateFromSystemTime(dates[JD_FinishEarly]),
                                            DateFromSystemTime(dates[JD_FinishLate]), rev);
        total = days.DaysForMinutes(afterFinish, std::min(m1, m2));
    }
    kv::Bstr text;
    HRESULT hr = job->SetTotalSlack(FloatText(total, text));
    if (FAILED(hr))
        return hr;
    job->SetTotalSlackDays(total);

    const CJobLinkLists& links = JobLinks();
    kv::ComPtr<ICalendarSettings> own;
    bool ownRead = false;
    bool found = false;
    int best = 0, bestDelay = 0;
    bool bestReversed = false;
    const std::span<const size_t> successors =
        slot != CJobLinkLists::kNoSlot ? links.LinkIndicesFromSlot(slot) : links.LinkIndicesFrom(id);
    for (size_t index : successors) {
        const SJobLink* link = &links.Link(index);
        if (link->delayState == SJobLink::EDelay::Missing)
            return S_OK;
        if (!ownRead) {
            own = JobCalendar(job);
            ownRead = true;
        }
        // Within the finish step's pass each successor is looked up once.
        bool successor = false, successorSet = false;
        SPlanDate ss{}, sf{};
        if (link->toKnown && m_FloatPass.active) {
            const SFloatPass::SJob& next = FloatPassJob(link->to, links.ToSlot(index));
            successor = next.job != nullptr;
            successorSet = next.datesSet;
            ss = next.start;
            sf = next.finish;
        } else if (auto next = link->toKnown ? m_Ctx.JobsRootJob(link->to) : kv::ComPtr<IPlanJobLine>()) {
            successor = true;
            SYSTEMTIME s{}, f{};
            next->GetStartDate(&s);
            next->GetFinishDate(&f);
            successorSet = SystemTimeIsSet(&s) && SystemTimeIsSet(&f);
            if (successorSet)
                ss = DateFromSystemTime(s), sf = DateFromSystemTime(f);
        }
        if (!own || !successor)
            return S_OK;
        if (!successorSet)
            continue;
        SPlanDate a, b;
        switch (link->type) {
        case LT_BB: a = start, b = ss; break;
        case LT_BE: a = start, b = sf; break;
        case LT_EB: a = finish, b = ss; break;
        case LT_EE: a = finish, b = sf; break;
        default: return S_OK;
        }
        // The free float is never more than the total float nor below 0:
        // without total float it is 0, whatever room the links leave, and
        // only the checks above of each link still tell whether it is written.
        if (total <= 0)
            continue;
        bool reversed = false;
        const int minutes = CountLinkMinutes(a, b, id, own, reversed);
        // The sign and the delay belong to the link that gives the least room.
        if (!found || minutes < best) {
            best = minutes;
            bestReversed = reversed;
            bestDelay = link->delay;
            found = true;
        }
    }
    int free = total;
    if (found) {
        free = days.DaysForMinutes(afterFinish, best);
        if (bestReversed)
            free = -free;
        free -= bestDelay;
        free = std::min(free, total);
    }
    free = std::max(free, 0);
    hr = job->SetSlack(FloatText(free, text));
    if (FAILED(hr))
        return hr;
    job->SetSlackDays(free);
    return S_OK;
}

}  // namespace osgard::jobproc
