// Small helpers the job processor's sources share: interface queries, sub-line
// lists and counts, and the day texts of the performance cells.
#pragma once

#include "helpers/PlanDate.h"
#include "recalc/PlanRecalcEngine.h"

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

inline bool IsUnset(const SYSTEMTIME& st) { return !SystemTimeIsSet(&st); }

inline SYSTEMTIME ToSystemTime(const SPlanDate& d)
{
    SYSTEMTIME st{};
    DateToSystemTime(d, &st);
    return st;
}

// "%d дн"
std::u16string DaysText(int days);
// The same text as a BSTR to pass in: the small counts that most day texts
// hold are made once for the process and shared, never changed or freed;
// others are made in `scratch`, which owns them.
BSTR DaysBstr(int days, kv::Bstr& scratch);
// The decimal digits of a number.
std::u16string NumberText(long long value);
// The text of a span of calendar days in a duration unit (0 months, weeks and
// days; 1 weeks and days; 2 days); empty for units without a text.
std::u16string DurationUnitText(int unit, int days);

}  // namespace osgard::jobproc
