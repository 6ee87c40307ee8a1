// Job-line cells for the calendar view.
#include "model/JobLineCells.h"

#include "common/CellAccess.h"
#include "idl/Host.h"

#include <kvcom/ptr.h>

namespace orvane {

// Reads dates and texts from the cells of a job line and tells whether the job covers a day.
// JobCoversDay fetches both ends through ReadCellDate and cuts them with DayOf before it compares.
bool ReadCellDate(ILine* line, const char16_t* cellName, SYSTEMTIME* out) noexcept
{
    if (!out)
        return false;
    kv::ComPtr<ILine> hold(line);
    SYSTEMTIME value{};
    if (FAILED(common::GetCellDate(hold.Get(), cellName, &value)) || value.wYear == 0)
        return false;
    *out = value;
    return true;
}

bool ReadCellText(ILine* line, const char16_t* cellName, BSTR* out) noexcept
{
    if (!out)
        return false;
    kv::ComPtr<ILine> hold(line);
    return SUCCEEDED(common::GetCellString(hold.Get(), cellName, out));
}

common::SPlanDate DayOf(const SYSTEMTIME& t) noexcept { return common::DateMakeDay(t.wYear, t.wMonth, t.wDay); }

bool JobCoversDay(ILine* line, const common::SPlanDate& day) noexcept
{
    SYSTEMTIME start{};
    SYSTEMTIME finish{};
    if (!ReadCellDate(line, u"StartDate", &start) || !ReadCellDate(line, u"FinishDate", &finish))
        return false;
    // Both end days count in full: a job from the 3rd at 18:00 to the 5th at 09:00 covers the 3rd,
    // 4th and 5th.
    return common::DateLessOrEqual(DayOf(start), day) && common::DateGreaterOrEqual(DayOf(finish), day);
}

}  // namespace orvane
