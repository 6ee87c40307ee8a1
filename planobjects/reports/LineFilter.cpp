/*
 * Decides whether a plan line belongs in a report and finds two things related to a plan: the
 * sub-line equal to a given pattern line, and the base plan's data set. A filter is evaluated from
 * the inside out: each condition is matched against a cell, a pseudo field or the row position,
 * folded into its group's result, and the two group results are then combined. A filter with no
 * conditions falls back on the line's visibility. Nothing is kept between calls, so the line types
 * and the row position come from the caller each time.
 */
#include "LineFilter.h"

#include "processors/filter/CellCondition.h"
#include "processors/filter/FilterLineProc.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/Host.h"
#include "idl/QMDocumentLibrary.h"

namespace reports {

namespace {

using namespace osgard;

// Job cells the pseudo fields read.
constexpr int kStartDateCell = 105;
constexpr int kSideCell = 127;
constexpr int kConstraintDateCell = 129;

// Only the first operator of the field counts; a field without operators gives CO_NONE.
int ConditionCode(const FilterCondition& c)
{
    return c.Field.Operators.empty() ? CO_NONE : c.Field.Operators.front().Code;
}

bool MatchCondition(ILine* line, const SReportLineTypes& types, int position, const FilterCondition& c)
{
    const int code = ConditionCode(c);
    const SConditionOperands operands = ReadConditionOperands(c.Operand1, c.Operand2);
    switch (c.Field.FieldID) {
    case RF_ROW_POSITION:
        return MatchIntCondition(code, position, operands.lowerInt, operands.upperInt);
    case RF_MATERIAL_NAMES:
    case RF_MACHINE_NAMES: {
        std::vector<kv::ComPtr<ILine>> subLines;
        const GUID& type = c.Field.FieldID == RF_MATERIAL_NAMES ? types.material : types.machine;
        ListSubLines(line, type, 0, subLines);
        return MatchSubLineNames(subLines, operands.lower, code);
    }
    case RF_JOB_SIDE: {
        int side = 0;
        const int wanted = JobSideAtPosition(operands.lowerInt);
        // A position that maps to no side (a negative result) fails the condition whatever its
        // operator, as does a side cell that cannot be read as a number. Otherwise both sides are
        // compared as the text of their numbers.
        return wanted >= 0 && ReadInt(CellDataByID(line, kSideCell).Get(), side) &&
               MatchTextCondition(IntToText(side), IntToText(wanted), code);
    }
    case RF_CONSTRAINT_DATE: {
        int side = 0;
        if (!ReadInt(CellDataByID(line, kSideCell).Get(), side))
            return false;
        // The job's side selects the cell holding its date: cell 105 for CDC_START, cell 129 for
        // the other constraints. With CDC_NONE there is no date to compare and the condition
        // fails.
        const ConstraintDateCell which = ConstraintDateCellOf(side);
        SPlanDate value;
        return which != CDC_NONE &&
               ReadDate(CellDataByID(line, which == CDC_START ? kStartDateCell : kConstraintDateCell).Get(),
                        value) &&
               MatchDateCondition(code, value, operands.lowerDate, operands.upperDate);
    }
    // Any other field ID is a cell ID. The text fallback applies only to value types 3 and 6, and
    // only after the integer read has failed: "12 дн" then compares as 12. Everything else goes to
    // the general cell comparison.
    default: {
        kv::ComPtr<_IData> data = CellDataByID(line, c.Field.FieldID);
        int value = 0;
        std::u16string text;
        // Day counts kept as text ("0 дн", the job's total float) compare by
        // their leading number.
        if ((c.Field.ValueType == 3 || c.Field.ValueType == 6) && data && !ReadInt(data.Get(), value) &&
            ReadText(data.Get(), text))
            return MatchIntCondition(code, LeadingInt(text), operands.lowerInt, operands.upperInt);
        return MatchCellCondition(data.Get(), c.Field.ValueType, code, operands);
    }
    }
}

std::u16string TextOf(ILine* line, const char16_t* name)
{
    std::u16string text;
    ReadText(CellDataByName(line, name).Get(), text);
    return text;
}

}  // namespace

bool IsLineVisible(ILine* line)
{
    int visible = 0;
    return ReadInt(CellDataByName(line, u"Visible").Get(), visible) && visible != 0;
}

void MatchConditionGroup(ILine* line, bool& result, const SReportLineTypes& types, bool allOf, int& count,
                         int position, const std::vector<FilterCondition>& conditions)
{
    for (const FilterCondition& c : conditions) {
        const bool holds = MatchCondition(line, types, position, c);
        result = allOf ? result && holds : result || holds;
        ++count;
    }
}

bool PassesReportFilter(ILine* line, const SReportLineTypes& types, int position, const ReportFilter& filter)
{
    if (filter.Group1.empty() && filter.Group2.empty())
        return IsLineVisible(line);
    // Each group starts from the value that leaves its fold unchanged: true for AND, false for OR.
    // Started from false, an AND group could never become true.
    bool holds1 = filter.Group1AllOf != 0, holds2 = filter.Group2AllOf != 0;
    int count1 = 0, count2 = 0;
    MatchConditionGroup(line, holds1, types, filter.Group1AllOf != 0, count1, position, filter.Group1);
    MatchConditionGroup(line, holds2, types, filter.Group2AllOf != 0, count2, position, filter.Group2);
    // An empty group still carries its start value, so the counts go along with the results to let
    // CombineLevels tell it from a group that was evaluated.
    SFilterCombination how;
    how.filterAnd = filter.BothGroups;
    how.level1And = filter.Group1AllOf;
    how.level2And = filter.Group2AllOf;
    return CombineLevels(how, count1, holds1, count2, holds2);
}

kv::ComPtr<ILine> FindMatchingSubLine(ILine* parent, ILine* pattern)
{
    GUID type{};
    if (!parent || !pattern || FAILED(pattern->GetType(&type)))
        return {};
    const char16_t* const names[] = {u"Code", u"Name", u"Price", u"Unit"};
    std::u16string wanted[4];
    // The pattern's four texts are read once, before the search. A failed read is not reported by
    // TextOf, so it is not told apart from an empty text.
    for (int i = 0; i < 4; ++i)
        wanted[i] = TextOf(pattern, names[i]);
    std::vector<kv::ComPtr<ILine>> subLines;
    ListSubLines(parent, type, 1, subLines);
    for (const auto& sub : subLines) {
        if (!sub)
            continue;
        bool same = true;
        for (int i = 0; i < 4 && same; ++i)
            same = TextOf(sub.Get(), names[i]) == wanted[i];
        if (same)
            return sub;
    }
    return {};
}

HRESULT GetBasePlanSet(IForm* form, kv::ComPtr<ILine>& out)
{
    out = nullptr;
    if (!form)
        return E_INVALIDARG;
    CAUUID ids{0, nullptr};
    if (FAILED(form->GetMasterIDs(&ids)) || ids.cElems == 0 || !ids.pElems) {
        CoTaskMemFree(ids.pElems);
        return E_FAIL;
    }
    // The ID array belongs to this function after the call. The first ID is copied out before the
    // array is freed, and the failure branch above frees it as well, which is harmless for a null
    // pointer.
    const GUID first = ids.pElems[0];
    CoTaskMemFree(ids.pElems);
    kv::ComPtr<IMaster> master;
    kv::ComPtr<IProperty> property;
    kv::ComPtr<ILine> set;
    if (FAILED(form->GetMaster(first, master.GetAddressOf())) || !master ||
        FAILED(master->GetPropertyByName(u"БазовыйПлан", property.GetAddressOf())) || !property ||
        FAILED(property->GetDataSet(set.GetAddressOf())) || !set)
        return E_FAIL;
    // A set without lines, or one whose count cannot be read, is no error: the result is S_OK with
    // out left null, so callers must test the pointer too.
    int count = 0;
    if (SUCCEEDED(set->GetSubLineCount(GUID{}, &count, 1)) && count > 0)
        out = set;
    return S_OK;
}

}  // namespace reports
