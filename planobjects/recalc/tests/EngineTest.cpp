/*
 * Checks the recalculation engine's processor pass, its reset after a full calculation and its
 * gate for incoming changes, along with a few free helpers for duration types, duration texts and
 * cell access. The engine tests put private state in place through CPlanRecalcEnginePeer, call one
 * engine method and compare its answer or the state it leaves. Most tests walk a table of cases,
 * so a new case is usually a new row. Each engine is local to its test, so no engine state passes
 * from one test to another.
 */
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "PlanRecalcEnginePeer.h"
#include "recalc/PlanRecalcEngine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace osgard;

namespace {

// A processor that records the order of its calls into a shared log.
class CRecorder final : public CMasterObject {
public:
    CRecorder(char name, int prepare, std::string& log) : m_name(name), m_prepare(prepare), m_log(log) {}
    HRESULT Attach(CPlanRecalcEngine*) override { return S_OK; }
    // The comma operator appends to the log first and then yields m_prepare, so the engine
    // receives the answer chosen by the test.
    int Prepare() override { return m_log += std::string("P") + m_name, m_prepare; }
    int Process() override { return m_log += std::string("X") + m_name, 0; }
    // No expected log holds an R or an F, so a change pass that called RecalcAll or Finish would
    // fail the comparison.
    int RecalcAll() override { return m_log += std::string("R") + m_name, 0; }
    int Finish() override { return m_log += std::string("F") + m_name, 0; }

private:
    char m_name;
    int m_prepare;
    // A reference, so all recorders of a case write into one string and their relative order
    // shows; the string must outlive them.
    std::string& m_log;
};

}  // namespace

TEST(RecalcEngine, ChangePassRunsAcceptedProcessorsAfterAllPrepares)
{
    struct Case {
        std::vector<int> prepares;
        const char* log;
    };
    // In the first row b answers 1 and is passed over in the second round, while a and c,
    // answering 0, are processed. In the second row b answers -1, so c is not even prepared.
    const Case cases[] = {
        {{0, 1, 0}, "PaPbPcXaXc"},
        {{0, -1, 0}, "PaPb"},  // an abort stops even processors that accepted before
        {{1, 1}, "PaPb"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::string log;
        // Owns the recorders, as the engine's list is filled from raw pointers. Declared before
        // the engine, it is destroyed after it.
        std::vector<std::unique_ptr<CRecorder>> own;
        CPlanRecalcEngine e;
        char name = 'a';
        for (int p : c.prepares) {
            own.push_back(std::make_unique<CRecorder>(name++, p, log));
            osgard::CPlanRecalcEnginePeer::m_Processors(e).push_back(own.back().get());
        }
        // The abort is looked for at index 1, so a row must be empty or hold at least two answers,
        // with any negative one in second place.
        EXPECT_EQ(e.RunProcessors(), c.prepares.size() && c.prepares[1] < 0 ? -1 : 0);
        EXPECT_EQ(log, c.log);
    }
}

TEST(RecalcEngine, ResetAfterFullCalcCountsDownAndTogglesTheCostForce)
{
    CPlanRecalcEngine e;
    osgard::CPlanRecalcEnginePeer::m_nFullWeightPasses(e) = 2;
    osgard::CPlanRecalcEnginePeer::m_bScheduleA(e) = osgard::CPlanRecalcEnginePeer::m_bScheduleB(e) = osgard::CPlanRecalcEnginePeer::m_bCheckGraph(e) = osgard::CPlanRecalcEnginePeer::m_bCycleLink(e) = osgard::CPlanRecalcEnginePeer::m_bDurationOverflow(e) = 1;
    osgard::CPlanRecalcEnginePeer::m_ChangedJobs(e).push_back(GUID{1});
    // The count goes 2, 1, 0 and then stays at 0, while the alternate flag flips on every call,
    // including the one that finds no passes left.
    const int expectedPasses[] = {1, 0, 0};
    const int expectedAlternate[] = {1, 0, 1};
    for (int k = 0; k < 3; ++k) {
        e.ResetAfterFullCalc();
        EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_nFullWeightPasses(e), expectedPasses[k]);
        EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_bCostForceAlternate(e), expectedAlternate[k]);
    }
    EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_bScheduleA(e) + osgard::CPlanRecalcEnginePeer::m_bScheduleB(e) + osgard::CPlanRecalcEnginePeer::m_bCheckGraph(e) + osgard::CPlanRecalcEnginePeer::m_bCycleLink(e) + osgard::CPlanRecalcEnginePeer::m_bDurationOverflow(e), 0);
    EXPECT_TRUE(e.ChangedJobs().empty());
}

TEST(RecalcEngine, GateLetsOnlyJobDateAndCriticalEditsThrough)
{
    CPlanRecalcEngine e;
    osgard::CPlanRecalcEnginePeer::m_bInCall(e) = true;
    // The gate is tested against these cell numbers: 4, 5, 6 and 24 pass, 11 and 12 do not. The
    // last three rows repeat cell 4 with one other field altered, so each field is shown to matter
    // by itself.
    osgard::CPlanRecalcEnginePeer::m_JobCells(e)[osgard::JC_StartDate] = 4;
    osgard::CPlanRecalcEnginePeer::m_JobCells(e)[osgard::JC_FinishDate] = 5;
    osgard::CPlanRecalcEnginePeer::m_JobCells(e)[osgard::JC_StartDateEarly] = 6;
    osgard::CPlanRecalcEnginePeer::m_JobCells(e)[osgard::JC_Critical] = 24;
    osgard::CPlanRecalcEnginePeer::m_JobCells(e)[osgard::JC_Volume] = 11;
    osgard::CPlanRecalcEnginePeer::m_JobCells(e)[osgard::JC_Duration] = 12;
    struct Case {
        int kind;
        DataSet dataSet;
        LineKind lineKind;
        int cell;
        ChangeOutcome expected;
    };
    const Case cases[] = {
        {EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, 4, ChangeOutcome::Process},
        {EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, 5, ChangeOutcome::Process},
        {EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, 6, ChangeOutcome::Process},
        {EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, 24, ChangeOutcome::Process},
        {EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, 11, ChangeOutcome::Skip},
        {EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, 12, ChangeOutcome::Skip},
        {EK_CELL_CHANGED, DataSet::Jobs, LineKind::Material, 4, ChangeOutcome::Skip},
        {EK_LINE_INSERTED, DataSet::Jobs, LineKind::Job, 4, ChangeOutcome::Skip},
        {EK_CELL_CHANGED, DataSet::Machines, LineKind::Job, 4, ChangeOutcome::Skip},
    };
    for (const Case& c : cases) {
        // Starts from the engine's current change, so fields the table doesn't name keep their
        // values.
        osgard::SChange edited = e.Change();
        edited.kind = c.kind;
        edited.dataSet = c.dataSet;
        edited.lineKind = c.lineKind;
        edited.cell = c.cell;
        e.SetChange(edited);
        EXPECT_EQ(e.GateChange(), c.expected) << c.kind << " " << static_cast<int>(c.lineKind) << " " << c.cell;
    }
    // The change that was just skipped is still set; only the flag differs, and the answer becomes
    // NotInCall.
    osgard::CPlanRecalcEnginePeer::m_bInCall(e) = false;
    EXPECT_EQ(e.GateChange(), ChangeOutcome::NotInCall);
}

TEST(RecalcEngine, ClassificationNeedsACallUnderWay)
{
    CPlanRecalcEngine e;
    EXPECT_EQ(e.ClassifyChange(nullptr), ChangeOutcome::NoItem);
}

TEST(RecalcEngine, OldDocumentDurationTypeTables)
{
    struct Case {
        int present, begin, end;
    };
    // Values outside 0 to 3 answer as the nearest end: 7 gives the pair of 3, and -4 the pair of
    // 0.
    const Case cases[] = {{0, 1, 3}, {1, 3, 0}, {2, 3, 1}, {3, 0, 1}, {7, 0, 1}, {-4, 1, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertedDurationCalcType(c.present, true), c.begin) << c.present;
        EXPECT_EQ(ConvertedDurationCalcType(c.present, false), c.end) << c.present;
    }
}

TEST(NetworkSchedule, CalendarDurationTexts)
{
    struct Case {
        int days, unit;
        std::u16string text;
    };
    // A month counts as 30 days and a week as 7: 45 is 30 + 2 * 7 + 1. Division truncates towards
    // zero, so -8 gives -1 week and -1 day, and the double dash is a separator followed by a minus
    // sign. Units 2 and 3 both give plain days, and unit 4 gives an empty text.
    const Case cases[] = {
        {45, 0, u"1мес-2нед-1кдн"}, {30, 0, u"1мес-0нед-0кдн"}, {9, 1, u"1нед-2кдн"},
        {9, 2, u"9кдн"},           {9, 3, u"9кдн"},            {9, 4, u""},
        {0, 0, u"0мес-0нед-0кдн"}, {-8, 1, u"-1нед--1кдн"},    {2147483647, 2, u"2147483647кдн"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarDurationText(c.days, c.unit), c.text) << c.days << " " << c.unit;
}

TEST(CellAccess, LeadingIntegerOfADelayText)
{
    struct Case {
        std::u16string text;
        int value;
    };
    // Leading blanks and a sign are accepted, reading stops at the first other character, and a
    // text with no leading digits gives 0.
    const Case cases[] = {{u"", 0}, {u"0", 0}, {u"5", 5}, {u"-2", -2}, {u"  3дн", 3}, {u"дн", 0}, {u"+4", 4}};
    for (const Case& c : cases)
        EXPECT_EQ(LeadingInt(c.text), c.value);
}

TEST(CellAccess, NullArgumentsAreRefused)
{
    // The output arguments are valid, so the refusal can only come from the null first argument.
    int i = 0;
    SYSTEMTIME st{};
    EXPECT_EQ(GetCellInt(nullptr, u"Volume", &i), E_INVALIDARG);
    EXPECT_EQ(GetCellIntByID(nullptr, 1, &i), E_INVALIDARG);
    EXPECT_EQ(GetCellDate(nullptr, u"StartDate", &st), E_INVALIDARG);
    EXPECT_EQ(PutCellDateByID(nullptr, 1, &st), E_INVALIDARG);
}
