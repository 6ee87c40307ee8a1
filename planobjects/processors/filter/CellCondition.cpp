/*
 * Tests one filter condition against a line's cell. The operand texts are parsed once into every
 * form a test may need; the cell's data object is then fetched, read as its value type asks and
 * handed to the matching primitive test. A missing cell travels through as a null data object,
 * which the readers turn into false, so callers need no check between the steps. Sub-line names
 * and job constraints have helpers of their own.
 */
#include "processors/filter/CellCondition.h"

#include "recalc/CellAccess.h"

#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"

namespace osgard {

namespace {

// The constraints in the order a condition on a job's constraint counts them.
constexpr int kSidesByPosition[8] = {JS_EARLY,           JS_LATER,          JS_NOT_EARLIER, JS_NOT_LATER,
                                     JS_ENDS_NOT_EARLIER, JS_ENDS_NOT_LATER, JS_FIXED,       JS_FIXED_END};

}  // namespace

SConditionOperands ReadConditionOperands(std::u16string lower, std::u16string upper)
{
    // The cell's type is not known here, so each bound is read in every form: "2,5" gives the
    // integer 2, the real 2.5 and, being no date, today at 00:00. The texts are moved only after
    // the last parse, which still needs them.
    SConditionOperands o;
    o.lowerInt = TextToInt(lower, 0);
    o.upperInt = TextToInt(upper, 0);
    o.lowerDouble = TextToDouble(lower, 0);
    o.upperDouble = TextToDouble(upper, 0);
    o.lowerDate = TextToPlanDate(lower);
    o.upperDate = TextToPlanDate(upper);
    o.lower = std::move(lower);
    o.upper = std::move(upper);
    return o;
}

kv::ComPtr<_IData> CellDataByName(ILine* line, const char16_t* name)
{
    kv::ComPtr<_IData> data;
    if (FAILED(GetCellData(line, name, data.GetAddressOf())))
        return {};
    return data;
}

kv::ComPtr<_IData> CellDataByID(ILine* line, int id)
{
    kv::ComPtr<_IData> data;
    // A negative ID stands for a cell the line type lacks, so it is not looked up.
    if (id < 0 || FAILED(GetCellDataByID(line, id, data.GetAddressOf())))
        return {};
    return data;
}

bool ReadInt(_IData* data, int& out)
{
    int v = 0;
    if (!data || FAILED(data->get_Int(&v)))
        return false;
    out = v;
    return true;
}

bool ReadText(_IData* data, std::u16string& out)
{
    BSTR s = nullptr;
    if (!data || FAILED(data->get_String(&s))) {
        // Frees whatever a failing call may have left; SysFreeString accepts null.
        SysFreeString(s);
        return false;
    }
    // A null BSTR is an empty text, and reading it still succeeds. The length comes from the BSTR,
    // so embedded null characters are kept.
    out.assign(s ? s : u"", s ? SysStringLen(s) : 0);
    SysFreeString(s);
    return true;
}

bool ReadDate(_IData* data, SPlanDate& out)
{
    kv::ComPtr<IDateTimeData> date;
    if (!data || data->QueryInterface(IDateTimeData::iid, date.PutVoid()) != S_OK || !date)
        return false;
    // A date cell that holds no date gives nothing to compare.
    SYSTEMTIME st{};
    // Only S_OK counts as a date; any other success code is taken as no value.
    if (date->GetValue(&st) != S_OK)
        return false;
    out = DateFromSystemTime(st);
    return true;
}

bool MatchCellCondition(_IData* data, int valueType, int code, const SConditionOperands& o)
{
    if (!data)
        return false;
    switch (valueType) {
    case 1:
    case 7: {
        std::u16string value;
        return ReadText(data, value) && MatchTextCondition(value, o.lower, code);
    }
    // Text that does not start like a number reads as 0, so "abc" meets "equal to 0". The same
    // holds for integers in type 4, where "12 m" reads as 12.
    case 2: {
        std::u16string value;
        return ReadText(data, value) && MatchDoubleCondition(code, TextToDouble(value, 0), o.lowerDouble, o.upperDouble);
    }
    case 3:
    case 6: {
        int value = 0;
        return ReadInt(data, value) && MatchIntCondition(code, value, o.lowerInt, o.upperInt);
    }
    case 4: {
        std::u16string value;
        return ReadText(data, value) && MatchIntCondition(code, TextToInt(value, 0), o.lowerInt, o.upperInt);
    }
    case 5: {
        SPlanDate value;
        return ReadDate(data, value) && MatchDateCondition(code, value, o.lowerDate, o.upperDate);
    }
    default: return false;
    }
}

bool MatchSubLineNames(const std::vector<kv::ComPtr<ILine>>& subLines, const std::u16string& operand, int code)
{
    // "Equal" stops at the first hit, the other codes at the first miss. With names Sand and
    // Cement and the operand "cement", "equal" holds at the second name, while "contains" already
    // fails at Sand.
    const bool any = code == CO_EQUAL;
    for (const auto& sub : subLines) {
        if (!sub)
            continue;
        std::u16string name;
        ReadText(CellDataByName(sub.Get(), u"Name").Get(), name);
        const bool m = MatchTextCondition(name, operand, code);
        if (any && m)
            return true;
        if (!any && !m)
            return false;
    }
    return !any;
}

int JobSideAtPosition(int position) noexcept
{
    return position >= 0 && position < 8 ? kSidesByPosition[position] : -1;
}

ConstraintDateCell ConstraintDateCellOf(int side) noexcept
{
    // Tested before the range below, so these three go by the start date even if their values lie
    // inside it. The range test relies on the numeric order of the JS_ constants.
    if (side == JS_FIXED || side == JS_EARLY || side == JS_LATER)
        return CDC_START;
    if (side >= JS_NOT_EARLIER && side <= JS_FIXED_END)
        return CDC_CONSTRAINT;
    return CDC_NONE;
}

}  // namespace osgard
