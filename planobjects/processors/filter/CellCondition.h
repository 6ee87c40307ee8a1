// A filter condition tested against a line's cell: the cell's data read as
// its value type asks, the operand texts read in every form a test may need,
// and the pseudo values a condition may name instead of a cell (the names of
// sub-lines, a job's constraint and its date). The plan's filter lines and
// the report filter test their conditions with these.
#pragma once

#include "processors/filter/FilterConditions.h"

#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

#include <string>
#include <vector>

namespace osgard {

// The two operand texts of a condition and what they read as.
struct SConditionOperands {
    std::u16string lower, upper;
    int lowerInt = 0, upperInt = 0;
    double lowerDouble = 0, upperDouble = 0;
    SPlanDate lowerDate, upperDate;
};
SConditionOperands ReadConditionOperands(std::u16string lower, std::u16string upper);

// The data object of a line cell, null when the line lacks the cell or the
// cell holds no data.
kv::ComPtr<_IData> CellDataByName(ILine* line, const char16_t* name);
kv::ComPtr<_IData> CellDataByID(ILine* line, int id);
// A data object's value; false (and `out` untouched) when there is none. A
// date cell without a date gives none.
bool ReadInt(_IData* data, int& out);
bool ReadText(_IData* data, std::u16string& out);
bool ReadDate(_IData* data, SPlanDate& out);

// A cell's value tested by its value type: 1 and 7 text, 2 a real number
// written as text, 3 and 6 integer, 4 an integer written as text, 5 date.
// Any other type, and a missing data object, are never true.
bool MatchCellCondition(_IData* data, int valueType, int code, const SConditionOperands& operands);

// The names of sub-lines tested against a text: "equal" holds when some
// name is equal, every other code when every name meets it (so sub-lines
// that are not there meet every code but "equal").
bool MatchSubLineNames(const std::vector<kv::ComPtr<ILine>>& subLines, const std::u16string& operand, int code);

// The constraint a condition names by its position 0 to 7 (-1 outside).
int JobSideAtPosition(int position) noexcept;

// Which date a job's constraint is tested by.
enum ConstraintDateCell : int { CDC_NONE, CDC_START, CDC_CONSTRAINT };
ConstraintDateCell ConstraintDateCellOf(int side) noexcept;

}  // namespace osgard
