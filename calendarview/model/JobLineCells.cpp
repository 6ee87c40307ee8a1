// Job-line cells for the calendar view.
#include "model/JobLineCells.h"

#include "common/CellData.h"
#include "idl/Data.h"
#include "idl/Host.h"

#include <kvcom/ptr.h>

namespace orvane {

namespace {

kv::ComPtr<_IData> CellData(ILine* line, const char16_t* cellName) noexcept
{
    kv::ComPtr<ILine> hold(line);
    kv::ComPtr<_IData> data;
    common::LineCellData(hold.Get(), cellName, data.GetAddressOf());
    return data;
}

}  // namespace

bool ReadCellDate(ILine* line, const char16_t* cellName, SYSTEMTIME* out) noexcept
{
    if (!out)
        return false;
    kv::ComPtr<_IData> data = CellData(line, cellName);
    if (!data)
        return false;
    kv::ComPtr<IDateTimeData> date;
    if (FAILED(data->QueryInterface(IDateTimeData::iid, date.PutVoid())) || !date)
        return false;
    SYSTEMTIME value{};
    if (FAILED(date->GetValue(&value)) || value.wYear == 0)
        return false;
    *out = value;
    return true;
}

bool ReadCellText(ILine* line, const char16_t* cellName, BSTR* out) noexcept
{
    if (!out)
        return false;
    kv::ComPtr<_IData> data = CellData(line, cellName);
    return data && SUCCEEDED(data->get_String(out));
}

common::SPlanDate DayOf(const SYSTEMTIME& t) noexcept { return common::DateMakeDay(t.wYear, t.wMonth, t.wDay); }

bool JobCoversDay(ILine* line, const common::SPlanDate& day) noexcept
{
    SYSTEMTIME start{};
    SYSTEMTIME finish{};
    if (!ReadCellDate(line, u"StartDate", &start) || !ReadCellDate(line, u"FinishDate", &finish))
        return false;
    return common::DateLessOrEqual(DayOf(start), day) && common::DateGreaterOrEqual(DayOf(finish), day);
}

}  // namespace orvane
