// The filter over a plan of the real objects: the host's form and master,
// job lines, generic lines for materials, machines and filter lines, all
// created through the registry. The first tests drive the processor by
// hand on an engine connected to that master; the last ones go through the
// whole cycle, from the write of "FilterUsed" to the recalc module's engine.
#include "PlanFixture.h"

#include "processors/filter/FilterLineProc.h"
#include "recalc/CellAccess.h"
#include "osgard/LineProcessorSet.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/object.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

using namespace recalctest;
using osgard::CO_CONTAINS;
using osgard::CO_EQUAL;
using osgard::CO_IN_RANGE;
using osgard::CO_LESS;
using osgard::FT_JOBS;
using osgard::FT_MACHINES;

namespace {

// Whether the recalc module's engine runs this processor for the filter.
constexpr bool kEngineRunsThisFilter =
    std::is_same_v<decltype(osgard::CLineProcessorSet::m_FilterProc), osgard::filter::CFilterLineProc>;

// The recalc module's site as the host gives it: the way to the master.
class CModuleSite : public kv::ComImpl<CModuleSite, IRecalcModuleSite> {
public:
    explicit CModuleSite(IMaster* master) : m_pMaster(master) {}
    HRESULT GetMaster(DWORD, IUnknown** master) noexcept override
    {
        if (!master)
            return E_INVALIDARG;
        *master = m_pMaster.Get();
        (*master)->AddRef();
        return S_OK;
    }

protected:
    ~CModuleSite() override = default;

private:
    kv::ComPtr<IMaster> m_pMaster;
};

constexpr GUID kMachineType = kv::MakeGuid("DCAC5A27-B388-4C59-BB5A-9485FDB1D410");

void FixedToday(SYSTEMTIME* now) { *now = Date(2024, 8, 14, 9); }

// Materials of the first four jobs.
const std::vector<std::vector<std::u16string>> kMaterials = {
    {},
    {u"Бетон М200", u"Бетон М300"},
    {u"Бетон М200", u"Арматура"},
    {u"Арматура"},
};

// A dozen jobs (the last one below the one before it), job i with the
// constraint i % 8 and materials as above, two machine lines, and an
// empty filter.
class RealPlanFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        osgard::SetTodayClock(&FixedToday);
        kv::SetUserLanguage("ru");
        ASSERT_EQ(plan.Create(), "");
        plan.SetProjectStart(Date(2024, 1, 8));
        for (int i = 0; i < 12; ++i) {
            auto job = plan.AddJob((u"Работа " + osgard::IntToText(i)).c_str(), u"1",
                                   i == 11 ? jobs.back().Get() : nullptr);
            ASSERT_TRUE(job) << i;
            job->SetSide(JobSide(i % 8));
            if (i < int(kMaterials.size())) {
                for (const auto& name : kMaterials[i])
                    ASSERT_TRUE(Insert(job.Get(), u"Материал", {{u"Name", name}}));
            }
            jobs.push_back(job);
        }
        kv::ComPtr<IProperty> prop;
        ASSERT_EQ(plan.master->GetPropertyByName(u"Машины", prop.GetAddressOf()), S_OK);
        ASSERT_EQ(prop->GetDataSet(machines.GetAddressOf()), S_OK);
        prop = nullptr;
        ASSERT_EQ(plan.form->GetPropertyByName(u"Filters", prop.GetAddressOf()), S_OK);
        ASSERT_EQ(prop->GetDataSet(filters.GetAddressOf()), S_OK);
        for (const char16_t* name : {u"Кран КС-3577", u"Экскаватор ЭО-2621"})
            ASSERT_TRUE(Insert(machines.Get(), u"Машина", {{u"Name", name}}));
        SetForm(u"FilterType", FT_JOBS);
        plan.Commit();
    }
    void TearDown() override
    {
        osgard::SetTodayClock(nullptr);
        kv::SetUserLanguage("");
    }

    struct TextCell {
        const char16_t* name;
        std::u16string value;
    };
    kv::ComPtr<ILine> Insert(ILine* parent, const char16_t* type, std::vector<TextCell> texts,
                             std::vector<std::pair<const char16_t*, int>> ints = {})
    {
        kv::ComPtr<ILine> line;
        INSERT_SUBLINE_STRUCT s{};
        s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_RETURN_LINE;
        s.clsid = CLSID_QMLine;
        s.pwcLineTypeName = type;
        s.pTypeMgr = plan.types.Get();
        s.iPos = ISP_LAST;
        s.ppRetLine = line.GetAddressOf();
        parent->InsertSubLine(&s);
        if (!line)
            return line;
        for (const auto& t : texts)
            osgard::PutCellText(line.Get(), t.name, t.value);
        for (const auto& [name, value] : ints)
            osgard::PutCellInt(line.Get(), name, value);
        return line;
    }
    void Condition(int id, int dataType, int code, int level, std::u16string lower, std::u16string upper = u"",
                   int filterType = FT_JOBS)
    {
        ASSERT_TRUE(Insert(filters.Get(), u"Фильтр", {{u"LowerBound", lower}, {u"UpperBound", upper}},
                           {{u"ID", id}, {u"DataType", dataType}, {u"CompareOption", code}, {u"Level", level},
                            {u"FilterType", filterType}}));
    }
    void SetForm(const char16_t* property, int value)
    {
        kv::ComPtr<_IData> data;
        ASSERT_TRUE(osgard::GetFormPropertyData(plan.form.Get(), property, data.GetAddressOf()));
        ASSERT_EQ(data->put_Int(value), S_OK);
    }
    // A pass of the processor on an engine of this test, connected to the plan's master.
    int RunByHand()
    {
        kv::ComPtr<IRecalcModuleSite> site;
        CModuleSite* p = nullptr;
        kv::CreateObject(&p, plan.master.Get());
        site.Attach(p);
        osgard::CPlanRecalcEngine engine;
        engine.SetSite(site.Get(), 1);
        if (engine.Connect() != S_OK)
            return E_UNEXPECTED;
        osgard::filter::CFilterLineProc proc;
        proc.Attach(&engine);
        {
            osgard::SChange edited = engine.Change();
            edited.kind = EK_FORM_PROPERTY;
            engine.SetChange(edited);
        }
        const int prepared = proc.Prepare();
        return prepared != 0 ? prepared : proc.Process();
    }
    std::string Of(const char16_t* cell = u"Visible")
    {
        std::string out;
        for (const auto& job : jobs) {
            int v = -1;
            osgard::GetCellInt(job.Get(), cell, &v);
            out += v < 0 || v > 9 ? '?' : char('0' + v);
        }
        return out;
    }
    std::string FlagsOf()
    {
        std::string out;
        for (const auto& job : jobs) {
            LONG v = -1;
            job->GetSelectingFilterFlag(&v);
            out += v < 0 || v > 9 ? '?' : char('0' + v);
        }
        return out;
    }
    void SetVisible(int value)
    {
        for (const auto& job : jobs)
            osgard::PutCellInt(job.Get(), u"Visible", value);
    }

    CPlan plan;
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    kv::ComPtr<ILine> machines, filters;
};

}  // namespace

TEST_F(RealPlanFilter, ConditionsOnRealLines)
{
    struct Case {
        int id, dataType, code;
        std::u16string lower, upper;
        std::string visible;
    };
    const Case cases[] = {
        {osgard::FC_LINE_NUMBER, 3, CO_IN_RANGE, u"0", u"9", "111111111100"},
        {osgard::FC_MATERIAL_NAMES, 1, CO_CONTAINS, u"бетон", u"", "110011111111"},
        {osgard::FC_JOB_SIDE, 3, CO_EQUAL, u"6", u"", "100000001000"},   // JS_FIXED: jobs 0 and 8
        {osgard::FC_JOB_SIDE, 3, CO_EQUAL, u"9", u"", "000000000000"},   // no ninth constraint
        {102, 1, CO_EQUAL, u"РАБОТА 3", u"", "000100000000"},           // the job's "Name"
        {102, 8, CO_EQUAL, u"Работа 3", u"", "000000000000"},           // no such data type
    };
    for (const Case& c : cases) {
        filters->RemoveAllSubLines();
        SetVisible(0);
        SetForm(u"FilterUsed", 1);
        Condition(c.id, c.dataType, c.code, 1, c.lower, c.upper);
        EXPECT_EQ(RunByHand(), 0) << c.id;
        EXPECT_EQ(Of(), c.visible) << c.id << " " << c.code << " " << kv::ToUtf8(c.lower);
        EXPECT_EQ(plan.FormInt(u"FilterUsed"), 0);
    }
}

TEST_F(RealPlanFilter, StartDatesOfRealJobsAreDates)
{
    for (int i = 0; i < 12; ++i) {
        const SYSTEMTIME start = Date(2024, 3, i + 1, 8);
        osgard::PutCellDate(jobs[i].Get(), u"StartDate", &start);
        SYSTEMTIME back{};
        jobs[i]->GetStartDate(&back);
        ASSERT_EQ(DateText(back), DateText(start)) << i;
    }
    struct Case {
        int code;
        std::u16string lower, upper;
        std::string visible;
    };
    const Case cases[] = {
        {CO_EQUAL, u"05.03.2024", u"", "000010000000"},
        {CO_LESS, u"03.03.2024", u"", "110000000000"},
        {CO_IN_RANGE, u"10.03.2024", u"99.99.2024", "000000000111"},  // the upper bound reads 31.12.2024
    };
    for (const Case& c : cases) {
        filters->RemoveAllSubLines();
        SetForm(u"FilterUsed", 1);
        Condition(105, 5, c.code, 1, c.lower, c.upper);
        EXPECT_EQ(RunByHand(), 0);
        EXPECT_EQ(Of(), c.visible) << c.code << " " << kv::ToUtf8(c.lower);
    }
}

TEST_F(RealPlanFilter, MarkingGoesThroughTheJobLine)
{
    SetVisible(1);
    SetForm(u"SelectingFilterFlag", 1);
    SetForm(u"FilterUsed", 1);
    Condition(osgard::FC_LINE_NUMBER, 3, CO_LESS, 1, u"3");
    EXPECT_EQ(RunByHand(), 0);
    EXPECT_EQ(FlagsOf(), "000111111111");
    EXPECT_EQ(Of(), "111111111111");
}

TEST_F(RealPlanFilter, MachineLinesAreTargetsOfTheirKind)
{
    SetForm(u"FilterType", FT_MACHINES);
    SetForm(u"FilterUsed", 1);
    Condition(1, 1, CO_CONTAINS, 1, u"кран", u"", FT_MACHINES);  // the machine's "Name"
    EXPECT_EQ(RunByHand(), 0);
    std::vector<kv::ComPtr<ILine>> lines;
    osgard::ListSubLines(machines.Get(), kMachineType, 1, lines);
    ASSERT_EQ(lines.size(), 2u);
    int visible[2] = {-1, -1};
    osgard::GetCellInt(lines[0].Get(), u"Visible", &visible[0]);
    osgard::GetCellInt(lines[1].Get(), u"Visible", &visible[1]);
    EXPECT_EQ(visible[0], 1);
    EXPECT_EQ(visible[1], 0);
}

// --- the whole cycle

class FilterCycle : public RealPlanFilter {
protected:
    void SetUp() override
    {
        if constexpr (!kEngineRunsThisFilter)
            GTEST_SKIP() << "the recalc module's engine does not run this filter processor yet";
        RealPlanFilter::SetUp();
    }
    // Asks for the filter as the user does and lets the host deliver what follows.
    void Apply()
    {
        SetForm(u"FilterUsed", 1);
        plan.Commit();
    }
};

TEST_F(FilterCycle, ApplyingTheFilterRunsOnePassAndEndsTheRequest)
{
    SetVisible(0);
    plan.Commit();
    Apply();
    EXPECT_EQ(Of(), "111111111111");  // no conditions: everything shows again
    EXPECT_EQ(plan.FormInt(u"FilterUsed"), 0);
    // Later form property changes start no pass while the filter is not asked for.
    SetVisible(0);
    SetForm(u"FilterAnd", 0);
    plan.Commit();
    EXPECT_EQ(Of(), "000000000000");
}

TEST_F(FilterCycle, LevelsAndPseudoCells)
{
    struct Case {
        int filterAnd, level1And;
        std::vector<int> level1;  // codes of FC_LINE_NUMBER conditions with bound 3
        std::vector<int> level2;
        std::string visible;
    };
    const Case cases[] = {
        {0, 1, {}, {CO_LESS}, "111000000000"},                     // level 2 alone decides
        {1, 1, {}, {CO_LESS}, "111000000000"},                     // the empty level 1 does not block
        {1, 0, {CO_EQUAL, CO_EQUAL, CO_LESS}, {}, "111100000000"}, // OR of three
        {1, 1, {CO_EQUAL, CO_LESS}, {}, "000000000000"},           // AND of two
    };
    for (const Case& c : cases) {
        filters->RemoveAllSubLines();
        SetForm(u"FilterAnd", c.filterAnd);
        SetForm(u"FilterLevel1And", c.level1And);
        for (int code : c.level1)
            Condition(osgard::FC_LINE_NUMBER, 3, code, 1, u"3");
        for (int code : c.level2)
            Condition(osgard::FC_LINE_NUMBER, 3, code, 2, u"3");
        plan.Commit();
        Apply();
        EXPECT_EQ(Of(), c.visible) << c.filterAnd << c.level1And;
        EXPECT_EQ(plan.FormInt(u"FilterUsed"), 0);
    }
}

TEST_F(FilterCycle, MaterialNamesJobSideAndMarking)
{
    Condition(osgard::FC_MATERIAL_NAMES, 1, CO_CONTAINS, 1, u"бетон");
    Apply();
    EXPECT_EQ(Of(), "110011111111");

    filters->RemoveAllSubLines();
    Condition(osgard::FC_JOB_SIDE, 3, CO_EQUAL, 1, u"6");
    SetVisible(1);
    SetForm(u"SelectingFilterFlag", 1);
    Apply();
    EXPECT_EQ(FlagsOf(), "011111110111");
    EXPECT_EQ(Of(), "111111111111");
}

TEST_F(FilterCycle, AKindWithoutTargetsOnlyEndsTheRequest)
{
    SetVisible(0);
    SetForm(u"FilterType", 5);
    Condition(osgard::FC_LINE_NUMBER, 3, CO_LESS, 1, u"0", u"", 5);
    Apply();
    EXPECT_EQ(Of(), "000000000000");  // a pass over jobs would have shown them all
    EXPECT_EQ(plan.FormInt(u"FilterUsed"), 0);
}
