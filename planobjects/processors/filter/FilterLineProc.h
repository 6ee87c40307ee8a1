// The recalculation's processor for the plan's filter: when the form property
// "FilterUsed" is set, it tests every job, machine or material line against
// the filter lines of its kind and hides or marks the lines that fail.
#pragma once

#include "processors/filter/CellCondition.h"
#include "processors/filter/FilterConditions.h"
#include "recalc/MasterObject.h"

#include <string>
#include <vector>

struct IForm;
struct ILine;

namespace osgard {

// Values of a filter line's "ID" that name no cell of the target.
enum FilterPseudoCell : int {
    FC_LINE_NUMBER = 0xFF00,      // the target's position among the targets
    FC_MATERIAL_NAMES = 0xFF01,   // the names of the target's own material lines
    FC_MACHINE_NAMES = 0xFF02,    // the names of the target's own machine lines
    FC_JOB_SIDE = 0xFF03,         // the job's scheduling constraint
    FC_CONSTRAINT_DATE = 0xFF04,  // the job's constraint date, or its start for constraints without one
};

// Values of the form property "FilterType" and of a filter line's "FilterType".
enum FilterTargetKind : int { FT_JOBS = 2, FT_MACHINES = 3, FT_MATERIALS = 4 };

// One filter line as read for a pass, with its operands already read in
// every form the tests may ask for.
struct SFilterCondition : SConditionOperands {
    int id = 0;
    int dataType = 0;
    int code = 0;
    int level = 0;
    int filterType = 0;
};

// False when one of the filter line's integer cells cannot be read: such a
// line means nothing and takes no part in the filter.
bool ReadFilterCondition(ILine* filterLine, SFilterCondition& out);

// How the conditions of one pass combine and where the outcome goes.
struct SFilterCombination {
    int filterAnd = 1;
    int level1And = 1;
    int level2And = 1;
    int mode = 0;  // 1: mark through "SelectingFilterFlag"; otherwise set "Visible"
};

// The outcome of the two condition groups: `count` conditions of a level were
// tested and `holds` is what they gave together.
bool CombineLevels(const SFilterCombination& how, int count1, bool holds1, int count2, bool holds2) noexcept;

class CPlanRecalcEngine;
class IRecalcPlan;
class IRecalcChange;

// Kept apart from the processors the engine carried before, so that both
// can stand side by side until the engine takes this one.
namespace filter {

class CFilterLineProc final : public CMasterObject {
public:
    CFilterLineProc() = default;
    CFilterLineProc(const CFilterLineProc&) = delete;
    CFilterLineProc& operator=(const CFilterLineProc&) = delete;

    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return 0; }
    int Finish() override { return 0; }

    // Tests one target at `position` in the list of targets and writes its outcome.
    void ApplyFilters(const std::vector<SFilterCondition>& conditions, ILine* target, int position,
                      const SFilterCombination& how);
    HRESULT WriteFilterResult(ILine* target, bool passes, int mode);
    // 0 when the property, its data or its value cannot be read (or no step is under way).
    int GetFormPropertyInt(const char16_t* name);

    int TargetKind() const noexcept { return m_nFilterType; }

private:
    bool TestCondition(const SFilterCondition& c, ILine* target, int position);
    bool TestSubLineNames(const SFilterCondition& c, ILine* target, int lineTypeIndex);
    bool TestJobSide(const SFilterCondition& c, ILine* target);
    bool TestConstraintDate(const SFilterCondition& c, ILine* target);
    bool TestCell(const SFilterCondition& c, ILine* target);

    // The engine's faces the filters read: the plan and the change under way.
    IRecalcPlan* m_pPlan = nullptr;
    IRecalcChange* m_pChange = nullptr;
    // The engine's form while a step runs, and only then: the form holds its
    // master, the master the recalc module and the module this processor, so
    // a reference kept past the step would keep the whole plan alive.
    IForm* m_pForm = nullptr;
    int m_nFilterType = 0;
};

}  // namespace filter
}  // namespace osgard
