/*
 * Finds lines of the plan by ID, and tests how lines of one type lie in a tree. Lookups under the
 * jobs root share one path: while the finish step is active its kept lines are asked first, then
 * the plan. JobsRootJob goes through JobsRootLineLent, which falls back on JobsRootLine, so all
 * three see the same kept lines. The tree test keeps its own per-thread answers, tied to a shared
 * serial.
 */
#include "processors/job/JobContext.h"

#include "processors/job/JobProcHelpers.h"

#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/serial.h>

#include <cstdint>
#include <new>

namespace osgard::jobproc {

// Visits the lines in two ways and compares only the counts: 5 and 5 give true, 5 and 3 give
// false, as does a failed visit.
bool TypeLinesBelowTypeOnly(ILine* tree, const GUID& type)
{
    // The answers for the last few trees and types, each while the serial
    // it was told under still reads the same.
    struct SKnown {
        uint64_t serial = 0;
        ILine* tree = nullptr;
        GUID type{};
        bool plain = false;
    };
    thread_local SKnown known[4];
    thread_local size_t next = 0;
    if (!tree)
        return false;
    const uint64_t serial = kv::ReadSerial(kv::SharedSerial::LineTrees);
    for (const SKnown& k : known)
        if (k.tree == tree && k.serial == serial && k.type == type)
            return k.plain;
    size_t all = 0, byLevels = 0;
    auto countAll = [&all](ILine*) { ++all; };
    auto countByLevels = [&byLevels](ILine*) { ++byLevels; };
    bool plain = false;
    try {
        const HRESULT a = ForEachSubLine(tree, type, 0, countAll);
        const HRESULT b = ForEachSubLineByLevels(tree, type, countByLevels);
        plain = SUCCEEDED(a) && SUCCEEDED(b) && all == byLevels;
    } catch (...) {
        plain = false;
    }
    // Told while the serial read the same from first to last.
    if (kv::ReadSerial(kv::SharedSerial::LineTrees) == serial) {
        known[next] = SKnown{serial, tree, type, plain};
        // The slots are reused in turn: after slot 3 comes slot 0.
        next = (next + 1) % std::size(known);
    }
    return plain;
}

kv::ComPtr<ILine> SJobContext::JobsRootLine(const GUID& id, ILine* kept) const
{
    if (finishLines.active)
        if (const kv::ComPtr<ILine>* known = finishLines.Find(id))
            return *known;
    kv::ComPtr<ILine> line;
    if (faces.plan && faces.plan->Root(RT_JOBS))
        line = kept ? faces.plan->ConfirmLine(RT_JOBS, kept, id) : faces.plan->FindLine(RT_JOBS, id);
    // A null line is kept too, so an ID without a line is not searched for again.
    if (finishLines.active && finishLines.keepNew) {
        try {
            finishLines.Keep(id, line);
        } catch (const std::bad_alloc&) {
            // Not kept: looked up again next time.
        }
    }
    return line;
}

// The pointer lives only as long as its holder: the finish step's entry, or `held`, which must
// outlast its use.
ILine* SJobContext::JobsRootLineLent(const GUID& id, kv::ComPtr<ILine>& held, ILine* kept) const
{
    if (finishLines.active)
        if (const kv::ComPtr<ILine>* known = finishLines.Find(id))
            return known->Get();
    held = JobsRootLine(id, kept);
    return held.Get();
}

kv::ComPtr<IPlanJobLine> SJobContext::JobsRootJob(const GUID& id, ILine* kept) const
{
    kv::ComPtr<ILine> held;
    kv::ComPtr<IPlanJobLine> job;
    if (ILine* line = JobsRootLineLent(id, held, kept))
        line->QueryInterface(IPlanJobLine::iid, job.PutVoid());
    return job;
}

// Needs `faces.plan` set; unlike the lookups, it does not test for it.
bool SJobContext::HasSubJobs(ILine* line) const
{
    return SubLineCount(line, faces.plan->LineType(LT_JOB), 1) > 0;
}

kv::ComPtr<ILine> SJobContext::BasePlanLine(IPlanJobLine* job) const
{
    GUID base{};
    kv::ComPtr<ILine> line;
    if (!job || !faces.plan || !faces.plan->Root(RT_BASE_PLAN) || FAILED(job->GetBaseLineID(&base)) ||
        base == GUID_NULL)
        return line;
    line = faces.plan->FindLine(RT_BASE_PLAN, base);
    return line;
}

}  // namespace osgard::jobproc
