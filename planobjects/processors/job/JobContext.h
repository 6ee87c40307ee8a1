// What the parts of the job processor share: the faces of the engine it is
// attached to, the job a step works on, the working-day tables of the
// calendar walks and the event service. CJobLineProc owns one and hands it to
// each part by reference.
#pragma once

#include "workingdays/WorkingDayTable.h"
#include "recalc/EngineFaces.h"
#include "recalc/JobLines.h"

#include "common/FlatMap.h"

#include "idl/Host.h"

#include <kvcom/ptr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct ILine;
struct IPlanJobLine;

namespace osgard::jobproc {

// The job a step works on: held with a reference of its own, or lent by a
// holder that keeps the job for as long as it stays set (the engine's
// classified job during the item's preparation, a pass's list of entries),
// so that setting it takes no reference and lets none go.
class CStepJob {
public:
    CStepJob& operator=(const kv::ComPtr<IPlanJobLine>& job)
    {
        m_Held = job;
        m_p = m_Held.Get();
        return *this;
    }
    CStepJob& operator=(kv::ComPtr<IPlanJobLine>&& job) noexcept
    {
        m_Held = std::move(job);
        m_p = m_Held.Get();
        return *this;
    }
    CStepJob& operator=(IPlanJobLine* job)
    {
        m_Held = job;
        m_p = job;
        return *this;
    }
    CStepJob& operator=(std::nullptr_t) noexcept
    {
        m_Held = nullptr;
        m_p = nullptr;
        return *this;
    }
    // Set without a reference: the caller's holder keeps `job` until the
    // step job is set again or let go.
    void Lend(IPlanJobLine* job) noexcept
    {
        m_Held = nullptr;
        m_p = job;
    }
    IPlanJobLine* Get() const noexcept { return m_p; }
    IPlanJobLine* operator->() const noexcept { return m_p; }
    operator IPlanJobLine*() const noexcept { return m_p; }
    // A reference of the caller's own, for a step that keeps the job.
    operator kv::ComPtr<IPlanJobLine>() const { return kv::ComPtr<IPlanJobLine>(m_p); }

private:
    IPlanJobLine* m_p = nullptr;
    kv::ComPtr<IPlanJobLine> m_Held;  // null while the job is lent
};

// Lets the step job go when a pass that lends it ends, however it ends,
// before the holder of the lent jobs goes.
struct SLetGoStepJob {
    CStepJob& job;
    ~SLetGoStepJob() { job = nullptr; }
};

struct SJobContext {
    // The faces of the engine the processor is attached to.
    SRecalcFaces faces;
    // The job a step works on.
    CStepJob job;
    workingdays::CWorkingDayTables workingDays;
    kv::ComPtr<IEventService> events;
    // The job lines found during the finish step, which inserts, removes and
    // moves no line: each job is looked up once by all its passes. The lines
    // lie in the order they were first found; the passes mostly walk their
    // jobs in that order again, so the entry after the last one answered is
    // looked at before the table of IDs.
    struct SFinishLines {
        struct SEntry {
            GUID id;
            kv::ComPtr<ILine> line;
        };
        std::vector<SEntry> order;
        common::FlatMap<GUID, uint32_t, GuidHash> index;  // into order
        size_t next = 0;  // the entry after the last one answered
        bool active = false;
        bool keepNew = true;  // lines found and not known yet are kept

        void Reserve(size_t count)
        {
            order.reserve(count);
            index.Reserve(count);
        }
        void Clear() noexcept
        {
            order.clear();
            index.Clear();
            next = 0;
        }
        // The kept entry of the ID; null when it was not found yet.
        const kv::ComPtr<ILine>* Find(const GUID& id) noexcept
        {
            if (next < order.size() && order[next].id == id)
                return std::addressof(order[next++].line);
            const uint32_t* at = index.Find(id);
            if (!at)
                return nullptr;
            next = size_t(*at) + 1;
            return std::addressof(order[*at].line);
        }
        // The kept entry of the ID, as Find, leaving the place of the last
        // answer as it is; the entry stays where it is until the next Keep.
        const kv::ComPtr<ILine>* Peek(const GUID& id) const noexcept
        {
            const uint32_t* at = index.Find(id);
            return at ? std::addressof(order[*at].line) : nullptr;
        }
        // For a pass that knows the IDs it looks up next.
        void Prefetch(const GUID& id) const noexcept { index.Prefetch(id); }
        void Keep(const GUID& id, const kv::ComPtr<ILine>& line)
        {
            const auto placed = index.TryEmplace(id, uint32_t(order.size()));
            if (!placed.second)
                return;
            try {
                order.push_back({id, line});
            } catch (...) {
                index.Erase(id);
                throw;
            }
            next = order.size();
        }
    };
    mutable SFinishLines finishLines;

    void ReleaseJob() { job = nullptr; }
    // The line of "РаботыРесурсы" with the ID; null when there is none.
    // `kept`, when given, is a line the caller holds for the ID: it is
    // confirmed rather than looked up.
    kv::ComPtr<ILine> JobsRootLine(const GUID& id, ILine* kept = nullptr) const;
    // The same lent where the finish step keeps the line (held until the
    // step ends), else held in `held`: no reference taken for a kept line.
    ILine* JobsRootLineLent(const GUID& id, kv::ComPtr<ILine>& held, ILine* kept = nullptr) const;
    // The line of the ID as a job line (null when none or no job): the one
    // reference is its interface query's.
    kv::ComPtr<IPlanJobLine> JobsRootJob(const GUID& id, ILine* kept = nullptr) const;
    // The line has jobs below it (it is a group).
    bool HasSubJobs(ILine* line) const;
    // The base-plan line the job's "BaseLineID" names; null without one.
    kv::ComPtr<ILine> BasePlanLine(IPlanJobLine* job) const;
};

}  // namespace osgard::jobproc
