// Small helpers the job processor's sources share: interface queries, sub-line
// lists and counts, and (through JobTexts.h) the day texts of the performance cells.
#pragma once

#include "helpers/PlanDate.h"
#include "processors/job/JobTexts.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/SubLineWalk.h"

#include <kvcom/ptr.h>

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

// Visits the sub-lines SubLines lists, in its order, without the list:
// `visit(ILine*)` (the line lent for the call, null for an element that is no
// line) answers false to end the walk.
template <class Visit>
void VisitSubLines(ILine* line, const GUID& type, int firstLevel, Visit visit)
{
    if (!line)
        return;
    // ListSubLines gives nothing for a walk that fails; a first-level walk
    // fails only without a visit, so only those go without the list.
    kv::ComPtr<ISubLineWalk> walk;
    if (firstLevel && line->QueryInterface(IID_ISubLineWalk, walk.PutVoid()) == S_OK && walk) {
        walk->WalkSubLines(
            type, firstLevel,
            [](void* context, ILine* sub) noexcept { return (*static_cast<Visit*>(context))(sub); }, &visit);
        return;
    }
    for (const auto& sub : SubLines(line, type, firstLevel))
        if (!visit(sub.Get()))
            return;
}

inline bool IsUnset(const SYSTEMTIME& st) { return !SystemTimeIsSet(&st); }

inline SYSTEMTIME ToSystemTime(const SPlanDate& d)
{
    SYSTEMTIME st{};
    DateToSystemTime(d, &st);
    return st;
}

}  // namespace osgard::jobproc
