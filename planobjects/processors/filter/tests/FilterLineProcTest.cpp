/*
 * Runs the filter processor against a fake form and plan and checks which lines it shows, hides or
 * marks. The fixture builds the form properties and line trees, plants them in an engine and
 * attaches the processor. A test then adds filter lines, runs Prepare and Process, and reads the
 * outcomes back, for jobs as a string with one digit per job in list order. Since a finished pass
 * clears the request and filter lines pile up under their root, table tests call SetUp again for
 * each case.
 */
#include "processors/filter/FilterLineProc.h"

#include "FakePlan.h"

#include "PlanRecalcEnginePeer.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/guid.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace osgard;
using Proc = osgard::filter::CFilterLineProc;
using filtertest::CFakeForm;
using filtertest::CFakeLine;

namespace {

constexpr GUID kJobType = kv::MakeGuid("42780CF6-21D0-406A-A0D8-58E324CE15C1");
constexpr GUID kMaterialType = kv::MakeGuid("4EDA8BCF-A7CC-4871-BDA4-D7D67C2827E9");
constexpr GUID kMachineType = kv::MakeGuid("DCAC5A27-B388-4C59-BB5A-9485FDB1D410");
constexpr GUID kFilterType = kv::MakeGuid("3E798B81-1391-45D9-9DB6-1A95BFEA96E6");
// Matches none of the line types given to the engine, so roots and group lines don't count as
// jobs, resources or filters.
constexpr GUID kRootType = kv::MakeGuid("00000000-0000-0000-0000-0000000000AA");

// Job cells as the plan's catalogue numbers them.
enum { kName = 102, kVolume = 103, kStartDate = 105, kSide = 127, kConstraintDate = 129, kVisible = 133,
       // Filter lines in the tests name ordinary job cells by these numbers; the engine itself is
       // told only those of the side and the two dates.
       kSelecting = 188, kPriority = 140 };

SYSTEMTIME Day(int year, int month, int day, int hour = 0)
{
    SYSTEMTIME st{};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    st.wHour = WORD(hour);
    return st;
}

// An operand that holds no date, such as an empty upper bound, reads as this day.
void FixedToday(SYSTEMTIME* now) { *now = Day(2024, 8, 14, 9); }

// The materials of each job by its position (a job without any takes none).
const std::vector<std::vector<std::u16string>> kMaterials = {
    {},
    {u"Бетон М200", u"Бетон М300"},
    {u"Бетон М200", u"Арматура"},
    {u"Арматура"},
};

// A plan of twelve jobs (the last one nested under the one before), three
// machine lines and two material lines, with an empty filter. Job i has the
// constraint i % 8 (job 8 has 8, which names no constraint), starts on
// (i + 1) March 2024 and is constrained to (i + 1) April 2024 (job 11 to no date).
class FilterPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTodayClock(&FixedToday);
        kv::SetUserLanguage("ru");
        // Table tests call SetUp again within one test; without this the jobs of the case before
        // would stay, and Of() would return 24 digits instead of 12.
        m_Jobs.clear();
        m_pForm = CFakeForm::Make();
        // This property is the request itself: nonzero asks for a pass, and a completed pass
        // writes 0 back.
        m_pForm->IntProperty(u"FilterUsed", 1);
        m_pForm->IntProperty(u"FilterType", FT_JOBS);
        m_pForm->IntProperty(u"FilterAnd", 1);
        m_pForm->IntProperty(u"FilterLevel1And", 1);
        m_pForm->IntProperty(u"FilterLevel2And", 1);
        m_pForm->IntProperty(u"SelectingFilterFlag", 0);

        m_pJobsRoot = CFakeLine::Make(kRootType);
        m_pMachinesRoot = CFakeLine::Make(kRootType);
        m_pMaterialsRoot = CFakeLine::Make(kRootType);
        m_pFiltersRoot = CFakeLine::Make(kRootType);
        // Job 4, for example, gets volume "4,5", priority 4, constraint 4, a start on 5 March
        // 08:00 and a constraint date of 5 April 08:00. The hour of 8 lets the date tests show
        // that whole days are compared.
        for (int i = 0; i < 12; ++i) {
            auto job = CFakeLine::Make(kJobType);
            const SYSTEMTIME start = Day(2024, 3, i + 1, 8), constraint = Day(2024, 4, i + 1, 8);
            job->TextCell(kName, u"Name", u"Работа " + IntToText(i))
                ->TextCell(kVolume, u"Volume", IntToText(i) + u",5")
                ->IntCell(kPriority, u"Priority", i)
                ->IntCell(kSide, u"Side", i == 8 ? 8 : i % 8)
                ->DateCell(kStartDate, u"StartDate", &start)
                ->DateCell(kConstraintDate, u"ConstraintDate", i == 11 ? nullptr : &constraint)
                ->IntCell(kVisible, u"Visible", 0)
                ->IntCell(kSelecting, u"SelectingFilterFlag", 0);
            // Jobs from 4 on have no entry in kMaterials, so the index must be checked before it
            // is used.
            if (i < int(kMaterials.size()))
                for (const auto& name : kMaterials[i])
                    job->Add(Resource(kMaterialType, name).Get());
            if (i == 1)
                job->Add(Resource(kMachineType, u"Кран КС-3577").Get());
            // At this point m_Jobs ends with job 10, because the new job is appended only at the
            // end of the loop body. Job 11 thus hangs under job 10 and not under the root.
            if (i == 11)
                m_Jobs.back()->Add(job.Get());
            else
                m_pJobsRoot->Add(job.Get());
            m_Jobs.push_back(job);
        }
        for (const char16_t* name : {u"Кран КС-3577", u"Экскаватор ЭО-2621", u"Бульдозер"})
            m_pMachinesRoot->Add(Machine(name).Get());
        for (const char16_t* name : {u"Бетон М200", u"Арматура"})
            m_pMaterialsRoot->Add(Resource(kMaterialType, name).Get());

        // The processor works on the engine's form, and without a site the engine has none:
        // Prepare and Process would return E_FAIL.
        m_Engine.SetSite(static_cast<IForm*>(m_pForm.Get()), 7);
        {
            // The change is copied, altered and set back, so its other fields keep their values.
            // Prepare accepts no other kind of change than this one in the tests below.
            osgard::SChange edited = m_Engine.Change();
            edited.kind = EK_FORM_PROPERTY;
            m_Engine.SetChange(edited);
        }
        // The peer gives direct access to the engine's tables of roots, line types and cells. Each
        // entry must agree with the lines built above, or the processor would find no targets or
        // no filter lines.
        osgard::CPlanRecalcEnginePeer::m_pRoots(m_Engine)[RT_JOBS] = m_pJobsRoot.Get();
        osgard::CPlanRecalcEnginePeer::m_pRoots(m_Engine)[RT_MACHINES] = m_pMachinesRoot.Get();
        osgard::CPlanRecalcEnginePeer::m_pRoots(m_Engine)[RT_MATERIALS] = m_pMaterialsRoot.Get();
        osgard::CPlanRecalcEnginePeer::m_pRoots(m_Engine)[RT_FILTERS] = m_pFiltersRoot.Get();
        osgard::CPlanRecalcEnginePeer::m_guidLineTypes(m_Engine)[LT_JOB] = kJobType;
        osgard::CPlanRecalcEnginePeer::m_guidLineTypes(m_Engine)[LT_MATERIAL] = kMaterialType;
        osgard::CPlanRecalcEnginePeer::m_guidLineTypes(m_Engine)[LT_MACHINE] = kMachineType;
        osgard::CPlanRecalcEnginePeer::m_guidLineTypes(m_Engine)[LT_FILTER] = kFilterType;
        // These cells serve the pseudo cells FC_JOB_SIDE and FC_CONSTRAINT_DATE, whose filter
        // lines carry no real cell number.
        osgard::CPlanRecalcEnginePeer::m_JobCells(m_Engine)[osgard::JC_Side] = kSide;
        osgard::CPlanRecalcEnginePeer::m_JobCells(m_Engine)[osgard::JC_StartDate] = kStartDate;
        osgard::CPlanRecalcEnginePeer::m_JobCells(m_Engine)[osgard::JC_ConstraintDate] = kConstraintDate;
        ASSERT_EQ(m_Proc.Attach(&m_Engine), S_OK);
    }
    void TearDown() override
    {
        SetTodayClock(nullptr);
        kv::SetUserLanguage("");
    }

    // Builds the material lines and also the machine listed under job 1; the machine lines under
    // the machine root come from Machine().
    static kv::ComPtr<CFakeLine> Resource(const GUID& type, const std::u16string& name)
    {
        auto line = CFakeLine::Make(type);
        line->TextCell(2, u"Name", name)->IntCell(41, u"Visible", 0)->IntCell(99, u"SelectingFilterFlag", 0);
        return line;
    }
    static kv::ComPtr<CFakeLine> Machine(const std::u16string& name)
    {
        auto line = CFakeLine::Make(kMachineType);
        // The outcome cells have other numbers here (42 and 43) than on materials (41 and 99) or
        // jobs (133 and 188), so a write that relied on one fixed number would miss them.
        line->TextCell(2, u"Name", name)->IntCell(42, u"Visible", 0)->IntCell(43, u"SelectingFilterFlag", 0);
        return line;
    }

    // A filter line; a null name leaves that integer cell out.
    CFakeLine* Condition(int id, int dataType, int code, int level, std::u16string lower = u"",
                         std::u16string upper = u"", int filterType = FT_JOBS, const char16_t* without = nullptr)
    {
        auto line = CFakeLine::Make(kFilterType);
        const struct {
            int cell;
            const char16_t* name;
            int value;
        } ints[] = {{2, u"ID", id}, {3, u"DataType", dataType}, {4, u"CompareOption", code},
                    {5, u"Level", level}, {6, u"FilterType", filterType}};
        // Leaving a cell out is different from setting it to 0: the processor skips a filter line
        // whose integer cell can't be read.
        for (const auto& c : ints)
            if (!without || std::u16string(without) != c.name)
                line->IntCell(c.cell, c.name, c.value);
        // Bounds are stored as text for every data type; the processor turns them into numbers or
        // dates itself.
        line->TextCell(7, u"LowerBound", std::move(lower))->TextCell(8, u"UpperBound", std::move(upper));
        m_pFiltersRoot->Add(line.Get());
        // The local reference ends with this return, so the pointer is good only while the filter
        // root holds the line. The next SetUp replaces that root.
        return line.Get();
    }
    // Conditions that hold, or fail, for every target.
    void Always(int level) { Condition(FC_LINE_NUMBER, 3, CO_GREATER_OR_EQUAL, level, u"0"); }
    // Positions start at 0, so "less than 0" fails for each target, just as "0 or more" above
    // holds for each.
    void Never(int level) { Condition(FC_LINE_NUMBER, 3, CO_LESS, level, u"0"); }

    int Run()
    {
        // A nonzero result means that there is nothing to do (1) or that the step failed; either
        // way Process is not run.
        const int prepared = m_Proc.Prepare();
        if (prepared != 0)
            return prepared;
        return m_Proc.Process();
    }
    // The "Visible" (or other integer cell) of every job in list order, as a string of digits.
    std::string Of(const char16_t* cell = u"Visible") const
    {
        std::string out;
        // One character per job is enough because the outcome cells hold 0 or 1. Digit i belongs
        // to job i, nested job 11 included.
        for (const auto& job : m_Jobs)
            out += char('0' + job->IntOf(cell));
        return out;
    }

    // The "Visible" of the lines of a type right under a root.
    static std::vector<int> VisibleUnder(CFakeLine* root, const GUID& type)
    {
        std::vector<int> out;
        tagCAUNK lines{};
        root->GetSubLines(type, &lines, 1);
        for (ULONG k = 0; k < lines.cElems; ++k) {
            out.push_back(static_cast<CFakeLine*>(static_cast<ILine*>(lines.pElems[k]))->IntOf(u"Visible"));
            // The array owns a reference to each line, so the value is read first and the
            // reference given up afterwards; the array's memory is then freed separately.
            lines.pElems[k]->Release();
        }
        CoTaskMemFree(lines.pElems);
        return out;
    }

    kv::ComPtr<CFakeForm> m_pForm;
    kv::ComPtr<CFakeLine> m_pJobsRoot, m_pMachinesRoot, m_pMaterialsRoot, m_pFiltersRoot;
    // Keeps every job by its number, including job 11, which the jobs root reaches only through
    // job 10.
    std::vector<kv::ComPtr<CFakeLine>> m_Jobs;
    CPlanRecalcEngine m_Engine;
    // Declared after the engine and so destroyed before it: the processor holds plain pointers
    // into the engine.
    Proc m_Proc;
};

}  // namespace

// Needs no fixture, since the point is what is absent. The refused Attach leaves the processor
// without an engine, and attaching an engine without a form gets it no further: both steps still
// return E_FAIL.
TEST(FilterLineProc, StepsWithoutAnEngineOrAFormFail)
{
    Proc proc;
    EXPECT_EQ(proc.Attach(nullptr), E_INVALIDARG);
    EXPECT_EQ(proc.Prepare(), E_FAIL);
    EXPECT_EQ(proc.Process(), E_FAIL);
    CPlanRecalcEngine engine;  // not sited: it has no form to give
    ASSERT_EQ(proc.Attach(&engine), S_OK);
    EXPECT_EQ(proc.Prepare(), E_FAIL);
    EXPECT_EQ(proc.Process(), E_FAIL);
    EXPECT_EQ(proc.RecalcAll(), 0);
    EXPECT_EQ(proc.Finish(), 0);
}

TEST_F(FilterPass, PrepareAcceptsFormPropertyChangesWhileTheFilterIsAskedFor)
{
    struct Case {
        int changeKind;
        int filterUsed;  // -1: the form lacks the property
        int expected;
    };
    // Any nonzero FilterUsed counts as a request, hence the 5. A value of 0 is a plain "nothing to
    // do" (1), whereas a form that lacks the property is an error.
    const Case cases[] = {
        {EK_FORM_PROPERTY, 1, 0}, {EK_FORM_PROPERTY, 5, 0}, {EK_FORM_PROPERTY, 0, 1},
        {EK_CELL_CHANGED, 1, 1},  {EK_LINE_INSERTED, 1, 1}, {EK_FORM_PROPERTY, -1, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        osgard::SChange edited = m_Engine.Change();
        edited.kind = c.changeKind;
        m_Engine.SetChange(edited);
        if (c.filterUsed < 0)
            m_pForm->RemoveProperty(u"FilterUsed");
        else
            m_pForm->IntProperty(u"FilterUsed", c.filterUsed);
        EXPECT_EQ(m_Proc.Prepare(), c.expected) << c.changeKind << " " << c.filterUsed;
    }
}

TEST_F(FilterPass, APassWithoutConditionsShowsEveryTargetAndEndsTheRequest)
{
    Condition(FC_LINE_NUMBER, 3, CO_LESS, 1, u"0", u"", FT_MACHINES);  // another kind's condition
    EXPECT_EQ(Run(), 0);
    // Had the machine condition counted, it would have hidden every job. With no condition at
    // either level, a target passes.
    EXPECT_EQ(Of(), "111111111111");
    EXPECT_EQ(m_pForm->IntOf(u"FilterUsed"), 0);
    EXPECT_EQ(m_Proc.TargetKind(), FT_JOBS);
    // The reset is itself a form property change; it starts no second pass.
    EXPECT_EQ(m_Proc.Prepare(), 1);
}

TEST_F(FilterPass, LevelsCombine)
{
    struct Case {
        int filterAnd, level1And, level2And;
        std::string level1, level2;  // 't' a condition that holds, 'f' one that fails
        int extraLevel;              // a failing condition at this level too (0: none)
        bool passes;
    };
    // A level without conditions is left out and not taken as true: under OR, an empty level 1
    // beside a failing level 2 must still fail. In the case with "t" and "ft", level 2 is joined
    // by OR and holds, level 1 holds, and the outer AND passes. Conditions at levels 3 and -1
    // change nothing.
    const Case cases[] = {
        {0, 1, 1, "", "t", 0, true},      {0, 1, 1, "", "f", 0, false},   // level 2 alone decides
        {1, 1, 1, "", "t", 0, true},      {1, 1, 1, "", "f", 0, false},   // the empty level 1 does not block
        {1, 0, 1, "fft", "", 0, true},    {1, 1, 1, "fft", "", 0, false}, // OR holds, AND fails
        {1, 1, 1, "t", "f", 0, false},    {0, 1, 1, "t", "f", 0, true},
        {0, 1, 1, "f", "f", 0, false},    {1, 1, 0, "t", "ft", 0, true},
        {1, 1, 1, "", "", 3, true},       {1, 1, 1, "t", "", 0, true},    // other levels take no part
        {0, 0, 0, "ff", "ff", -1, false}, {1, 1, 1, "tt", "", 0, true},
    };
    for (const Case& c : cases) {
        // A fresh plan is needed for each case, or the conditions added before would still stand
        // and FilterUsed would already be 0.
        SetUp();
        m_pForm->IntProperty(u"FilterAnd", c.filterAnd);
        m_pForm->IntProperty(u"FilterLevel1And", c.level1And);
        m_pForm->IntProperty(u"FilterLevel2And", c.level2And);
        for (char r : c.level1)
            r == 't' ? Always(1) : Never(1);
        for (char r : c.level2)
            r == 't' ? Always(2) : Never(2);
        if (c.extraLevel)
            Never(c.extraLevel);
        EXPECT_EQ(Run(), 0);
        // The conditions don't tell one target from another, so all twelve digits are equal.
        EXPECT_EQ(Of(), std::string(12, c.passes ? '1' : '0'))
            << c.filterAnd << c.level1And << c.level2And << " [" << c.level1 << "] [" << c.level2 << "]";
    }
}

TEST_F(FilterPass, LineNumberCountsTargetsInListOrderAtEveryDepth)
{
    struct Case {
        int code;
        std::u16string lower, upper;
        std::string visible;
    };
    // Positions are zero-based and bounds inclusive: 0 to 9 shows ten jobs, and outside 2 to 10
    // leaves 0, 1 and 11. The contains code matches no position at all, because positions are
    // compared as integers.
    const Case cases[] = {
        {CO_IN_RANGE, u"0", u"9", "111111111100"},
        {CO_OUT_OF_RANGE, u"2", u"10", "110000000001"},
        {CO_EQUAL, u"11", u"", "000000000001"},  // the nested job is the last target
        {CO_GREATER, u"x", u"", "011111111111"}, // an unreadable bound reads 0
        {CO_CONTAINS, u"1", u"", "000000000000"},
    };
    for (const Case& c : cases) {
        SetUp();
        Condition(FC_LINE_NUMBER, 3, c.code, 1, c.lower, c.upper);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(Of(), c.visible) << c.code;
    }
}

TEST_F(FilterPass, SubLineNamesAskForEveryNameOrForOneEqualName)
{
    // Jobs 0 to 3 have the materials {}, {Бетон М200, Бетон М300}, {Бетон М200, Арматура}, {Арматура};
    // the rest have none. Job 1 alone has a machine.
    struct Case {
        int id, code;
        std::u16string operand;
        std::string visible;
    };
    // CO_EQUAL needs one matching name; the other codes need every name to match. Job 2 has "Бетон
    // М200" and "Арматура": it fails "contains бетон" because of the second name and "does not
    // contain" because of the first, yet equals "арматура" through the second. Jobs without such
    // lines therefore pass every code except CO_EQUAL. CO_GREATER has no meaning for texts and
    // fails any job that has a material.
    const Case cases[] = {
        {FC_MATERIAL_NAMES, CO_CONTAINS, u"бетон", "110011111111"},
        {FC_MATERIAL_NAMES, CO_NOT_CONTAINS, u"бетон", "100111111111"},
        {FC_MATERIAL_NAMES, CO_EQUAL, u"арматура", "001100000000"},
        {FC_MATERIAL_NAMES, CO_NOT_EQUAL, u"Арматура", "110011111111"},
        {FC_MATERIAL_NAMES, CO_GREATER, u"Арматура", "100011111111"},
        {FC_MACHINE_NAMES, CO_CONTAINS, u"кран", "111111111111"},
        {FC_MACHINE_NAMES, CO_NOT_CONTAINS, u"кран", "101111111111"},
        {FC_MACHINE_NAMES, CO_EQUAL, u"Кран КС-3577", "010000000000"},
    };
    for (const Case& c : cases) {
        SetUp();
        Condition(c.id, 1, c.code, 1, c.operand);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(Of(), c.visible) << c.id << " " << c.code << " " << kv::ToUtf8(c.operand);
    }
}

TEST_F(FilterPass, JobSideSelectsByThePositionInTheListOfConstraints)
{
    // Job i has the constraint i % 8, job 8 has 8.
    struct Case {
        int code;
        std::u16string position;
        std::string visible;
    };
    // The operand is a position in the list of constraints, not the constraint's own value:
    // position 6 stands for value 0 (job 0), position 0 for value 1 (jobs 1 and 9) and position 5
    // for value 6 (job 6). A position outside the list fails every job even under CO_NOT_EQUAL.
    // Job 8, whose value names no constraint, still passes "not equal" to a valid position.
    const Case cases[] = {
        {CO_EQUAL, u"6", "100000000000"},      // JS_FIXED
        {CO_EQUAL, u"0", "010000000100"},      // JS_EARLY
        {CO_EQUAL, u"7", "000000010000"},      // JS_FIXED_END
        {CO_EQUAL, u"5", "000000100000"},      // JS_ENDS_NOT_LATER
        {CO_NOT_EQUAL, u"6", "011111111111"},
        {CO_CONTAINS, u"0", "010000000100"},   // text tests of the numbers: "1" in "1"
        {CO_GREATER, u"1", "000000000000"},    // no order among texts
        // Positions past the eight constraints name none.
        {CO_EQUAL, u"9", "000000000000"},
        {CO_NOT_EQUAL, u"9", "000000000000"},
        {CO_NOT_EQUAL, u"-1", "000000000000"},
        {CO_EQUAL, u"8", "000000000000"},
    };
    for (const Case& c : cases) {
        SetUp();
        Condition(FC_JOB_SIDE, 3, c.code, 1, c.position);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(Of(), c.visible) << c.code << " " << kv::ToUtf8(c.position);
    }
}

TEST_F(FilterPass, ConstraintDateIsTheStartForConstraintsWithoutADate)
{
    // Job i starts on (i+1).03 and is constrained to (i+1).04; job 11 has no
    // constraint date set and job 8 a constraint outside the list.
    struct Case {
        int code;
        std::u16string lower, upper;
        std::string visible;
    };
    // Jobs 0, 1, 2, 9 and 10 have constraints 0 to 2 and are judged by their start in March; jobs
    // 3 to 7 are judged by their April date. Jobs 8 and 11 yield no date and fail every
    // comparison, which is why the out-of-range case shows nothing instead of those two.
    const Case cases[] = {
        {CO_LESS, u"01.04.2024", u"", "111000000110"},            // constraints 0..2 use the start
        {CO_GREATER_OR_EQUAL, u"01.04.2024", u"", "000111110000"},
        {CO_EQUAL, u"04.04.2024", u"", "000100000000"},
        {CO_IN_RANGE, u"01.03.2024", u"31.12.2024", "111111110110"},
        {CO_OUT_OF_RANGE, u"01.03.2024", u"31.12.2024", "000000000000"},
    };
    for (const Case& c : cases) {
        SetUp();
        Condition(FC_CONSTRAINT_DATE, 5, c.code, 1, c.lower, c.upper);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(Of(), c.visible) << c.code << " " << kv::ToUtf8(c.lower);
    }
}

TEST_F(FilterPass, OrdinaryCellsAreReadByDataType)
{
    // Job i: Name "Работа i", Volume text "i,5", Priority i, StartDate (i+1).03.2024 08:00.
    struct Case {
        int id, dataType, code;
        std::u16string lower, upper;
        std::string visible;
    };
    // Types 1 and 7 compare text, 2 reals, 5 dates, and 3, 4 and 6 integers. Bounds of 2.5 and 4.5
    // keep jobs 2 to 4, whose volumes are 2.5, 3.5 and 4.5. A cell that is missing or can't be
    // read as the type asked for fails the condition, even under CO_NOT_EQUAL.
    const Case cases[] = {
        {kName, 1, CO_EQUAL, u"РАБОТА 3", u"", "000100000000"},
        {kName, 7, CO_CONTAINS, u"1", u"", "010000000011"},
        {kVolume, 2, CO_IN_RANGE, u"2.5", u"4,5", "001110000000"},
        {kVolume, 2, CO_GREATER, u"9,5", u"", "000000000011"},
        {kPriority, 3, CO_LESS_OR_EQUAL, u"2", u"", "111000000000"},
        {kPriority, 6, CO_OUT_OF_RANGE, u"1", u"10", "100000000001"},
        {kVolume, 4, CO_EQUAL, u"7", u"", "000000010000"},  // "7,5" read as an integer
        {kStartDate, 5, CO_EQUAL, u"05.03.2024", u"", "000010000000"},
        {kStartDate, 5, CO_LESS, u"03.03.2024", u"", "110000000000"},
        {kName, 8, CO_EQUAL, u"Работа 3", u"", "000000000000"},   // no such data type
        {kName, 0, CO_EQUAL, u"Работа 3", u"", "000000000000"},
        {4242, 3, CO_NOT_EQUAL, u"1", u"", "000000000000"},       // a cell the jobs lack
        {kName, 3, CO_NOT_EQUAL, u"1", u"", "000000000000"},      // a text is no integer
        {kName, 5, CO_LESS, u"01.01.2100", u"", "000000000000"},  // nor a date
    };
    for (const Case& c : cases) {
        SetUp();
        Condition(c.id, c.dataType, c.code, 1, c.lower, c.upper);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(Of(), c.visible) << c.id << " " << c.dataType << " " << c.code;
    }
}

TEST_F(FilterPass, AFilterLineWithoutOneOfItsIntegerCellsIsSkipped)
{
    for (const char16_t* missing : {u"ID", u"DataType", u"CompareOption", u"Level", u"FilterType"}) {
        SetUp();
        // The condition would hide every job if it took part, so twelve visible jobs show that it
        // was skipped.
        Condition(FC_LINE_NUMBER, 3, CO_LESS, 1, u"0", u"", FT_JOBS, missing);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(Of(), "111111111111") << kv::ToUtf8(missing);
    }
}

TEST_F(FilterPass, BoundsTheFilterLineLacksAreEmpty)
{
    // Built by hand because Condition() adds both bound cells in any case. The missing lower bound
    // reads as empty text, which every name contains, so all jobs pass.
    auto line = CFakeLine::Make(kFilterType);
    line->IntCell(2, u"ID", kName)->IntCell(3, u"DataType", 1)->IntCell(4, u"CompareOption", CO_CONTAINS)
        ->IntCell(5, u"Level", 1)->IntCell(6, u"FilterType", FT_JOBS);
    m_pFiltersRoot->Add(line.Get());
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Of(), "111111111111");
}

TEST_F(FilterPass, OtherTargetKinds)
{
    struct Case {
        int kind;
        int id, code;
        std::u16string operand;
        std::vector<int> machines, materials;  // "Visible" of the machine and material lines
    };
    // Pseudo cells that belong to jobs fail for machines even under CO_NOT_EQUAL. Material lines
    // have no material lines of their own, so the name test has nothing to fail on and both pass.
    // Zeros in the other kind's column are the starting values, left as they were.
    const Case cases[] = {
        {FT_MACHINES, 2, CO_CONTAINS, u"кран", {1, 0, 0}, {0, 0}},
        {FT_MATERIALS, 2, CO_EQUAL, u"арматура", {0, 0, 0}, {0, 1}},
        {FT_MACHINES, FC_JOB_SIDE, CO_NOT_EQUAL, u"6", {0, 0, 0}, {0, 0}},        // only jobs have one
        {FT_MACHINES, FC_CONSTRAINT_DATE, CO_GREATER, u"01.01.1990", {0, 0, 0}, {0, 0}},
        {FT_MATERIALS, FC_MATERIAL_NAMES, CO_NOT_EQUAL, u"", {0, 0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SetUp();
        m_pForm->IntProperty(u"FilterType", c.kind);
        Condition(c.id, 1, c.code, 1, c.operand, u"", c.kind);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(VisibleUnder(m_pMachinesRoot.Get(), kMachineType), c.machines) << c.kind << " " << c.id;
        EXPECT_EQ(VisibleUnder(m_pMaterialsRoot.Get(), kMaterialType), c.materials) << c.kind << " " << c.id;
        EXPECT_EQ(Of(), "000000000000") << "jobs are not targets of kind " << c.kind;
        EXPECT_EQ(m_pForm->IntOf(u"FilterUsed"), 0);
    }
}

TEST_F(FilterPass, AKindWithoutTargetsWritesNothingButEndsTheRequest)
{
    for (int kind : {0, 1, 5, -2}) {
        SetUp();
        m_pForm->IntProperty(u"FilterType", kind);
        Never(1);
        EXPECT_EQ(Run(), 0);
        // Writes are counted because values would tell nothing: "Visible" starts at 0, and hiding
        // a job would write 0 again.
        for (const auto& job : m_Jobs)
            EXPECT_EQ(job->WritesOf(u"Visible") + job->WritesOf(u"SelectingFilterFlag"), 0) << kind;
        EXPECT_EQ(m_pForm->IntOf(u"FilterUsed"), 0) << kind;
    }
}

TEST_F(FilterPass, MarkingModeSetsTheFlagAndLeavesVisibilityAlone)
{
    m_pForm->IntProperty(u"SelectingFilterFlag", 1);
    Condition(FC_LINE_NUMBER, 3, CO_IN_RANGE, 1, u"2", u"4");
    EXPECT_EQ(Run(), 0);
    // The flag marks the lines that fail, the reverse of "Visible": jobs 2 to 4 pass the range and
    // keep 0, the others get 1.
    EXPECT_EQ(Of(u"SelectingFilterFlag"), "110001111111");
    EXPECT_EQ(Of(), "000000000000");
    for (const auto& job : m_Jobs)
        EXPECT_EQ(job->WritesOf(u"Visible"), 0);

    // Any mode but 1 sets "Visible".
    for (int mode : {0, 2, -1}) {
        SetUp();
        m_pForm->IntProperty(u"SelectingFilterFlag", mode);
        Condition(FC_LINE_NUMBER, 3, CO_IN_RANGE, 1, u"2", u"4");
        EXPECT_EQ(Run(), 0);
        // The same range in the visibility mode gives the opposite digits: 1 for the lines that
        // pass.
        EXPECT_EQ(Of(), "001110000000") << mode;
        EXPECT_EQ(Of(u"SelectingFilterFlag"), "000000000000") << mode;
    }
}

TEST_F(FilterPass, AMissingCombinationPropertyEndsThePassBeforeAnyTarget)
{
    // These four have no default, unlike "SelectingFilterFlag", whose absence is allowed.
    for (const char16_t* missing : {u"FilterAnd", u"FilterLevel1And", u"FilterLevel2And", u"FilterType"}) {
        SetUp();
        m_pForm->RemoveProperty(missing);
        EXPECT_EQ(Run(), E_INVALIDARG) << kv::ToUtf8(missing);
        for (const auto& job : m_Jobs)
            EXPECT_EQ(job->WritesOf(u"Visible"), 0) << kv::ToUtf8(missing);
        // The request stays set after a failed pass; only a pass that gets through its targets
        // clears it.
        EXPECT_EQ(m_pForm->IntOf(u"FilterUsed"), 1) << kv::ToUtf8(missing);
    }
}

TEST_F(FilterPass, AMissingMarkingPropertyMeansVisibility)
{
    // A property that can't be read counts as 0 here, and any mode other than 1 writes "Visible".
    m_pForm->RemoveProperty(u"SelectingFilterFlag");
    Never(1);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Of(), "000000000000");
    // The count shows that the 0 was written by the pass and isn't just the starting value.
    for (const auto& job : m_Jobs)
        EXPECT_EQ(job->WritesOf(u"Visible"), 1);
}

TEST_F(FilterPass, FiltersNestedUnderFilterLinesCount)
{
    // The group is no filter line itself, so the condition below it is found only if the search
    // goes deeper than the root's direct children. It asks for position 4, which is job 4.
    auto group = CFakeLine::Make(kRootType);
    m_pFiltersRoot->Add(group.Get());
    auto nested = CFakeLine::Make(kFilterType);
    nested->IntCell(2, u"ID", FC_LINE_NUMBER)->IntCell(3, u"DataType", 3)->IntCell(4, u"CompareOption", CO_EQUAL)
        ->IntCell(5, u"Level", 1)->IntCell(6, u"FilterType", FT_JOBS)->TextCell(7, u"LowerBound", u"4");
    group->Add(nested.Get());
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Of(), "000010000000");
}

TEST_F(FilterPass, NoStepKeepsTheFormPastItsEnd)
{
    // The form holds the module that holds this processor: a reference kept
    // between steps would keep the whole plan alive.
    const ULONG before = m_pForm->RefCount();
    EXPECT_EQ(m_Proc.Prepare(), 0);
    EXPECT_EQ(m_pForm->RefCount(), before);
    EXPECT_EQ(m_Proc.Process(), 0);
    EXPECT_EQ(m_pForm->RefCount(), before);
    {
        osgard::SChange edited = m_Engine.Change();
        edited.kind = EK_CELL_CHANGED;
        m_Engine.SetChange(edited);
    }
    // A step that declines its change is checked as well, since leaving early must not skip giving
    // the form back.
    EXPECT_EQ(m_Proc.Prepare(), 1);
    EXPECT_EQ(m_pForm->RefCount(), before);
}

TEST_F(FilterPass, ARequestFlagLostDuringThePassKeepsTheTargetsWritten)
{
    Never(1);
    // Prepare has to run while the property still exists, because it fails without it. That is why
    // the two steps are called separately here and not through Run().
    ASSERT_EQ(m_Proc.Prepare(), 0);
    m_pForm->RemoveProperty(u"FilterUsed");
    // Clearing the request comes after the targets are written, so its failure is reported by the
    // step but undoes nothing: each job has had its one write.
    EXPECT_EQ(m_Proc.Process(), E_INVALIDARG);
    EXPECT_EQ(Of(), "000000000000");
    for (const auto& job : m_Jobs)
        EXPECT_EQ(job->WritesOf(u"Visible"), 1);
}
