/*
 * Runs a plan's filters when a form property changes and the form's FilterUsed is set. Prepare
 * decides whether there is work; Process reads the filter lines into conditions, tests every line
 * of the chosen list against them and writes the outcome to the line, then clears FilterUsed.
 * Conditions are gathered in two levels, each joined by and/or, and the levels are joined in turn.
 * The form is borrowed for one step at a time through m_pForm, so the helpers that read it work
 * only inside a step.
 */
#include "processors/filter/FilterLineProc.h"

#include "common/Guarded.h"
#include "processors/filter/CellCondition.h"

#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"  // Attach takes the engine's faces

#include "idl/Host.h"
#include "idl/QMDocumentLibrary.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>

#include <new>

namespace osgard {

namespace {

// The data of a form property; the failing call's result otherwise.
HRESULT FormPropertyData(IForm* form, const char16_t* name, kv::ComPtr<_IData>& data)
{
    // S_OK from here guarantees a data object: a call that succeeds but hands out nothing is
    // turned into E_FAIL, so callers use the data without a check.
    if (!form)
        return E_FAIL;
    kv::ComPtr<IProperty> prop;
    HRESULT hr = form->GetPropertyByName(name, prop.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (!prop)
        return E_FAIL;
    hr = prop->GetDataCell(data.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return data ? S_OK : E_FAIL;
}

HRESULT FormPropertyInt(IForm* form, const char16_t* name, int& out)
{
    kv::ComPtr<_IData> data;
    HRESULT hr = FormPropertyData(form, name, data);
    if (FAILED(hr))
        return hr;
    // Read into a local, so `out` keeps its value on failure.
    int v = 0;
    hr = data->get_Int(&v);
    if (FAILED(hr))
        return hr;
    out = v;
    return S_OK;
}

// Lends the engine's form to the processor for one step.
class CStepForm {
public:
    CStepForm(IForm*& slot, IRecalcPlan* plan) : m_slot(slot)
    {
        // m_form owns the reference that GetForm hands out; the slot only borrows the pointer.
        m_form.Attach(plan->GetForm());
        m_slot = m_form.Get();
    }
    // The slot is cleared before m_form is destroyed and releases its reference, so the processor
    // is never left with a stale pointer.
    ~CStepForm() { m_slot = nullptr; }
    // A copy's destructor would clear the slot while the original is still in use.
    CStepForm(const CStepForm&) = delete;
    CStepForm& operator=(const CStepForm&) = delete;
    explicit operator bool() const noexcept { return m_form.Get() != nullptr; }

private:
    IForm*& m_slot;
    kv::ComPtr<IForm> m_form;
};

}  // namespace

bool ReadFilterCondition(ILine* filterLine, SFilterCondition& out)
{
    if (!filterLine)
        return false;
    // Filled locally and moved out at the end, so `out` is unchanged when the line is refused.
    SFilterCondition c;
    const struct {
        const char16_t* name;
        int* field;
    } ints[] = {{u"FilterType", &c.filterType}, {u"ID", &c.id},       {u"DataType", &c.dataType},
                {u"CompareOption", &c.code},    {u"Level", &c.level}};
    // All five integers are required; a line that lacks one of them is no condition at all.
    for (const auto& cell : ints)
        if (!ReadInt(CellDataByName(filterLine, cell.name).Get(), *cell.field))
            return false;
    // A bound the line lacks is an empty text, as the tests expect of an unused one.
    std::u16string lower, upper;
    ReadText(CellDataByName(filterLine, u"LowerBound").Get(), lower);
    ReadText(CellDataByName(filterLine, u"UpperBound").Get(), upper);
    // Assigns only the operand part of the condition, leaving the integers read above in place.
    static_cast<SConditionOperands&>(c) = ReadConditionOperands(std::move(lower), std::move(upper));
    out = std::move(c);
    return true;
}

bool CombineLevels(const SFilterCombination& how, int count1, bool holds1, int count2, bool holds2) noexcept
{
    // With no conditions everything passes. Without this test the "or" branch below would reject
    // every line.
    if (count1 == 0 && count2 == 0)
        return true;
    // A level without conditions has no say. If level 1 holds and level 2 is empty, both joins
    // give true; if level 1 fails and level 2 is empty, both give false.
    if (how.filterAnd != 0)
        return (count1 == 0 || holds1) && (count2 == 0 || holds2);
    return (count1 > 0 && holds1) || (count2 > 0 && holds2);
}

namespace filter {

HRESULT CFilterLineProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_INVALIDARG;
    // Both pointers are the same engine, seen as the plan and as the source of the change.
    m_pPlan = engine;
    m_pChange = engine;
    return S_OK;
}

// Returns 0 when Process should run, 1 when there is nothing to do and a failure code when the
// form or its property cannot be reached.
int CFilterLineProc::Prepare()
{
    if (!m_pPlan)
        return E_FAIL;
    // Only a form property's change can ask for the filters.
    if (m_pChange->Change().kind != EK_FORM_PROPERTY)
        return m_pPlan->FormReachable() ? 1 : E_FAIL;
    const CStepForm form(m_pForm, m_pPlan);
    if (!form)
        return E_FAIL;
    kv::ComPtr<_IData> data;
    HRESULT hr = FormPropertyData(m_pForm, u"FilterUsed", data);
    if (FAILED(hr))
        return hr;
    int used = 0;
    // A FilterUsed that holds no readable integer counts as not set, whereas a missing property is
    // a failure.
    if (!ReadInt(data.Get(), used))
        return 1;
    return used != 0 ? 0 : 1;
}

int CFilterLineProc::Process()
{
    if (!m_pPlan)
        return E_FAIL;
    const CStepForm form(m_pForm, m_pPlan);
    if (!form)
        return E_FAIL;
    return common::Guarded([&]() -> HRESULT {
        std::vector<SFilterCondition> conditions;
        {
            // The inner scope releases the filter lines as soon as their conditions are copied.
            // Without a filter root the list stays empty, and every target then passes.
            std::vector<kv::ComPtr<ILine>> lines;
            if (ILine* root = m_pPlan->Root(RT_FILTERS).Get())
                ListSubLines(root, m_pPlan->LineType(LT_FILTER), 0, lines);
            conditions.reserve(lines.size());
            for (const auto& line : lines) {
                SFilterCondition c;
                // A line that cannot be read as a condition is skipped and does not stop the
                // others.
                if (ReadFilterCondition(line.Get(), c))
                    conditions.push_back(std::move(c));
            }
        }

        SFilterCombination how;
        int kind = 0;
        const struct {
            const char16_t* name;
            int* field;
        } props[] = {{u"FilterAnd", &how.filterAnd},
                     {u"FilterLevel1And", &how.level1And},
                     {u"FilterLevel2And", &how.level2And},
                     {u"FilterType", &kind}};
        // These four properties are required and are read before any target is written, so a
        // failure here leaves every line as it was and FilterUsed still set.
        for (const auto& p : props) {
            HRESULT hr = FormPropertyInt(m_pForm, p.name, *p.field);
            if (FAILED(hr))
                return hr;
        }
        // Must be set before the targets are tested: ApplyFilters and the job tests compare
        // against it.
        m_nFilterType = kind;

        // The COUNT values stand for "no list". An unknown kind keeps them, so no line is touched,
        // but FilterUsed is still cleared below.
        RootIndex root = RT_COUNT;
        LineTypeIndex type = LT_COUNT;
        switch (kind) {
        case FT_JOBS: root = RT_JOBS, type = LT_JOB; break;
        case FT_MACHINES: root = RT_MACHINES, type = LT_MACHINE; break;
        case FT_MATERIALS: root = RT_MATERIALS, type = LT_MATERIAL; break;
        default: break;
        }
        if (root != RT_COUNT && m_pPlan->Root(root)) {
            std::vector<kv::ComPtr<ILine>> targets;
            ListSubLines(m_pPlan->Root(root).Get(), m_pPlan->LineType(type), 0, targets);
            // Optional, unlike the properties above: when it is missing the mode is 0 and the
            // result goes to Visible.
            how.mode = GetFormPropertyInt(u"SelectingFilterFlag");
            // Positions start at 0 and follow the list, so a null entry still uses up its number.
            for (size_t i = 0; i < targets.size(); ++i)
                if (targets[i])
                    ApplyFilters(conditions, targets[i].Get(), int(i), how);
        }

        kv::ComPtr<_IData> used;
        HRESULT hr = FormPropertyData(m_pForm, u"FilterUsed", used);
        if (FAILED(hr))
            return hr;
        // Cleared last, so that Prepare answers 1 until the filters are asked for again.
        hr = used->put_Int(0);
        // Success codes are folded to 0, as S_FALSE would otherwise come out as 1.
        return FAILED(hr) ? hr : 0;
    });
}

void CFilterLineProc::ApplyFilters(const std::vector<SFilterCondition>& conditions, ILine* target, int position,
                                   const SFilterCombination& how)
{
    // Each level starts at the value that does not affect its join: true for "and", false for
    // "or". Results false and true thus give false under "and" and true under "or".
    bool acc1 = how.level1And != 0, acc2 = how.level2And != 0;
    int count1 = 0, count2 = 0;
    for (const SFilterCondition& c : conditions) {
        // A condition for another list or an unknown level is left out of the counts too, so a
        // level made up of such conditions is empty for CombineLevels.
        if (c.filterType != m_nFilterType || (c.level != 1 && c.level != 2))
            continue;
        const bool r = TestCondition(c, target, position);
        if (c.level == 1) {
            acc1 = how.level1And != 0 ? acc1 && r : acc1 || r;
            ++count1;
        } else {
            acc2 = how.level2And != 0 ? acc2 && r : acc2 || r;
            ++count2;
        }
    }
    WriteFilterResult(target, CombineLevels(how, count1, acc1, count2, acc2), how.mode);
}

HRESULT CFilterLineProc::WriteFilterResult(ILine* target, bool passes, int mode)
{
    if (!target)
        return E_INVALIDARG;
    // The two outputs have opposite senses: a line that passes gets SelectingFilterFlag 0 in mode
    // 1, but Visible 1 in any other mode.
    if (mode == 1) {
        const int flag = passes ? 0 : 1;
        kv::ComPtr<IPlanJobLine> job;
        // A job takes the flag through its own interface; other lines have it written to the cell.
        if (target->QueryInterface(IPlanJobLine::iid, job.PutVoid()) == S_OK && job)
            return job->SetSelectingFilterFlag(flag);
        return PutCellInt(target, u"SelectingFilterFlag", flag);
    }
    return PutCellInt(target, u"Visible", passes ? 1 : 0);
}

int CFilterLineProc::GetFormPropertyInt(const char16_t* name)
{
    int v = 0;
    // A missing or unreadable property reads as 0, so callers cannot tell it from a stored 0.
    return SUCCEEDED(FormPropertyInt(m_pForm, name, v)) ? v : 0;
}

bool CFilterLineProc::TestCondition(const SFilterCondition& c, ILine* target, int position)
{
    // The ID is either one of these pseudo values or a real cell ID, and the pseudo values are
    // matched first.
    switch (c.id) {
    case FC_LINE_NUMBER: return MatchIntCondition(c.code, position, c.lowerInt, c.upperInt);
    case FC_MATERIAL_NAMES: return TestSubLineNames(c, target, LT_MATERIAL);
    case FC_MACHINE_NAMES: return TestSubLineNames(c, target, LT_MACHINE);
    case FC_JOB_SIDE: return TestJobSide(c, target);
    case FC_CONSTRAINT_DATE: return TestConstraintDate(c, target);
    default: return TestCell(c, target);
    }
}

bool CFilterLineProc::TestSubLineNames(const SFilterCondition& c, ILine* target, int lineTypeIndex)
{
    std::vector<kv::ComPtr<ILine>> subLines;
    ListSubLines(target, m_pPlan->LineType(static_cast<LineTypeIndex>(lineTypeIndex)), 1, subLines);
    // Only the lower bound is used, since text tests take one operand.
    return MatchSubLineNames(subLines, c.lower, c.code);
}

bool CFilterLineProc::TestJobSide(const SFilterCondition& c, ILine* target)
{
    // Only jobs have a constraint; a position past the eight sides names none.
    int side = 0;
    // The operand is a position in the list of constraints, not the constraint's own number, so it
    // is translated before the comparison.
    const int wanted = JobSideAtPosition(c.lowerInt);
    if (m_nFilterType != FT_JOBS || wanted < 0 ||
        !ReadInt(CellDataByID(target, m_pPlan->JobCells()[JC_Side]).Get(), side))
        return false;
    // Compared as text, so only the four text codes can hold; "greater" is false for every side.
    return MatchTextCondition(IntToText(side), IntToText(wanted), c.code);
}

bool CFilterLineProc::TestConstraintDate(const SFilterCondition& c, ILine* target)
{
    int side = 0;
    if (m_nFilterType != FT_JOBS || !ReadInt(CellDataByID(target, m_pPlan->JobCells()[JC_Side]).Get(), side))
        return false;
    int cell = -1;
    // The job's own constraint decides which date is tested. Without one the cell stays -1 and the
    // condition fails, whatever its code.
    switch (ConstraintDateCellOf(side)) {
    case CDC_START: cell = m_pPlan->JobCells()[JC_StartDate]; break;
    case CDC_CONSTRAINT: cell = m_pPlan->JobCells()[JC_ConstraintDate]; break;
    case CDC_NONE: break;
    }
    SPlanDate value;
    if (cell < 0 || !ReadDate(CellDataByID(target, cell).Get(), value))
        return false;
    return MatchDateCondition(c.code, value, c.lowerDate, c.upperDate);
}

bool CFilterLineProc::TestCell(const SFilterCondition& c, ILine* target)
{
    // The condition doubles as its own operands. A target without this cell fails every code, "not
    // equal" included.
    return MatchCellCondition(CellDataByID(target, c.id).Get(), c.dataType, c.code, c);
}

}  // namespace filter
}  // namespace osgard
