// Small helpers the job processor's sources share: interface queries, sub-line
// lists and counts (VisitSubLines, beside ListSubLines in recalc/, walks them
// without a list), and (through JobTexts.h) the day texts of the performance cells.
#pragma once

#include "helpers/PlanDate.h"
#include "processors/job/JobTexts.h"
#include "recalc/CellAccess.h"
#include "recalc/EngineFaces.h"
#include "recalc/JobLines.h"
#include "recalc/SubLines.h"

#include <kvcom/ptr.h>

#include <cstring>
#include <string>
#include <vector>

namespace osgard::jobproc {

template <class T>
kv::ComPtr<T> Query(IUnknown* p)
{
    kv::ComPtr<T> out;
    if (p)
        p->QueryInterface(T::iid, out.PutVoid());
    return out;
}

GUID LineGuid(ILine* line);
SPlanDate JobDate(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(SYSTEMTIME*) noexcept);
// The job's "IsOuterJob"; 0 for a null job or when it cannot be read.
int IsOuterJob(IPlanJobLine* job);
// The jobs root when it has no line above it, else null: a job right below
// such a root has no owner, which its host alone tells (the owner's search
// would ask the root's host too). A pass that moves no line asks it once.
ILine* OwnerlessJobsRoot(const SRecalcFaces& e);
// Whether the line hangs right below the ownerless root found above (or has
// no line for its host), so that it has no owner job to look for.
bool BelowOwnerlessRoot(ILine* line, ILine* ownerlessRoot);

// Enough for any pair of plan dates a plan holds; a damaged date ends the count.
inline constexpr int kMaxCountedDays = 100000;

// The leading number of a day text cell ("12 дн" is 12).
inline int DayTextNumber(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(BSTR*) noexcept)
{
    kv::Bstr text;
    (job->*get)(&text);
    return LeadingInt(text.View());
}

inline void PutDays(IPlanJobLine* job, HRESULT (IPlanJobLine::*put)(BSTR) noexcept, int days)
{
    kv::Bstr text;
    (job->*put)(DaysBstr(days, text));
}

// The job's own calendar as ICalendarSettings: S_OK, the failure of
// GetCalendar, or E_FAIL when it has none.
inline HRESULT JobCalendarOf(IPlanJobLine* job, kv::ComPtr<ICalendarSettings>& calendar)
{
    calendar = nullptr;
    if (!job)
        return E_INVALIDARG;
    const HRESULT hr = JobCalendar(job, calendar);
    if (FAILED(hr))
        return hr;
    return calendar ? S_OK : E_FAIL;
}

inline int SubLineCount(ILine* line, const GUID& type, int firstLevel)
{
    int n = 0;
    if (!line || FAILED(line->GetSubLineCount(type, &n, firstLevel)))
        return 0;
    return n;
}

inline std::vector<kv::ComPtr<ILine>> SubLines(ILine* line, const GUID& type, int firstLevel)
{
    std::vector<kv::ComPtr<ILine>> out;
    if (line)
        ListSubLines(line, type, firstLevel, out);
    return out;
}

// Visits the lines of `type` below `parent` at every depth, going down a
// level at a time into the lines of the type that hold some (and into no
// other line), each visited before the lines below it.
template <class Visit>
HRESULT ForEachSubLineByLevels(ILine* parent, const GUID& type, Visit& visit)
{
    HRESULT below = S_OK;
    const HRESULT hr = ForEachSubLine(parent, type, 1, [&](ILine* sub) {
        visit(sub);
        if (SubLineCount(sub, type, 1) > 0)
            if (const HRESULT r = ForEachSubLineByLevels(sub, type, visit); FAILED(r) && SUCCEEDED(below))
                below = r;
    });
    return FAILED(hr) ? hr : below;
}

// True when every line of `type` below `tree` has only lines of that type
// above it up to `tree` (none lies below a line of another type): the walk by
// levels above then meets the lines a walk of every depth meets, in its
// order. Told by counting both walks once while the trees of lines read the
// same (kv::SharedSerial::LineTrees).
bool TypeLinesBelowTypeOnly(ILine* tree, const GUID& type);

// Visits the lines of `type` below `root` at every depth (which lies in
// `tree`), as ForEachSubLine(root, type, 0, visit) does: by levels when the
// tree allows it, past the lines of other types below them.
template <class Visit>
HRESULT ForEachSubLineOfType(ILine* tree, ILine* root, const GUID& type, Visit&& visit)
{
    if (tree && root && TypeLinesBelowTypeOnly(tree, type))
        return ForEachSubLineByLevels(root, type, visit);
    return ForEachSubLine(root, type, 0, visit);
}

// Writes a number cell unless the line already holds that very value: a data
// object ignores such a write, and the check makes no cell object for it.
inline HRESULT UpdateCellDoubleByID(ILine* line, int id, double value)
{
    double held = 0;
    if (GetCellDoubleByID(line, id, &held) == S_OK && std::memcmp(&held, &value, sizeof held) == 0)
        return S_OK;
    return PutCellDoubleByID(line, id, value);
}

inline bool IsUnset(const SYSTEMTIME& st) { return !SystemTimeIsSet(&st); }

inline SYSTEMTIME ToSystemTime(const SPlanDate& d)
{
    SYSTEMTIME st{};
    DateToSystemTime(d, &st);
    return st;
}

}  // namespace osgard::jobproc
