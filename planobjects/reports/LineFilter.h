// The report filter applied to one line of a plan, and the two look-ups the
// report builder needs beside it: the sub-line of a job that stands for a
// given resource line, and the data set of the plan's base plan.
#pragma once

#include "idl/ReportFilter.h"

#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

#include <vector>

struct IForm;

namespace reports {

// The line types the report builder looks up by name ("Материал",
// "Машина"): the filter's pseudo fields list a line's materials and
// machines by them.
struct SReportLineTypes {
    GUID material{};
    GUID machine{};
};

// The pseudo fields a condition may name instead of a cell.
enum ReportFilterField : uint16_t {
    RF_ROW_POSITION = 0xFF00,
    RF_MATERIAL_NAMES = 0xFF01,
    RF_MACHINE_NAMES = 0xFF02,
    RF_JOB_SIDE = 0xFF03,
    RF_CONSTRAINT_DATE = 0xFF04,
};

// The line's "Visible" cell is not 0.
bool IsLineVisible(ILine* line);

// Folds each condition into `result` (AND with allOf set, OR otherwise) and
// counts it; every condition is evaluated.
void MatchConditionGroup(ILine* line, bool& result, const SReportLineTypes& types, bool allOf, int& count,
                         int position, const std::vector<FilterCondition>& conditions);

// Without conditions a line passes when it is visible; otherwise by its
// groups, an empty group taking no part.
bool PassesReportFilter(ILine* line, const SReportLineTypes& types, int position, const ReportFilter& filter);

// The first first-level sub-line of the pattern's line type whose "Code",
// "Name", "Price" and "Unit" texts equal the pattern's exactly; null when
// there is none.
kv::ComPtr<ILine> FindMatchingSubLine(ILine* parent, ILine* pattern);

// The data set of the form's first master's "БазовыйПлан" property into
// *out, or null when it holds no line. E_INVALIDARG for a null form; E_FAIL
// when the form has no master, the master no such property or the property
// no data set.
HRESULT GetBasePlanSet(IForm* form, kv::ComPtr<ILine>& out);

}  // namespace reports
