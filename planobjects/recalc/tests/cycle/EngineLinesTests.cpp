// The engine's connection, classification and graph loading against the
// plan's real lines, driven directly through a recalc-module site.
#include "PlanFixture.h"

#include "recalc/CellAccess.h"
#include "PlanRecalcEnginePeer.h"
#include "recalc/PlanRecalcEngine.h"
#include "recalc/ResourceJobs.h"

#include <gtest/gtest.h>
#include <kvcom/module.h>
#include <kvcom/text.h>

#include <cstring>

using namespace recalctest;
using osgard::CPlanRecalcEngine;

namespace {

// Records what the engine hands the graph library and answers as told.
class CGraphRecorder : public kv::ComImpl<CGraphRecorder, IDirectionalGraphForm, IDirectionalGraphCheck> {
public:
    HRESULT AddNode(DGNode* node) noexcept override
    {
        nodes.push_back(*node);
        return S_OK;
    }
    HRESULT AddLink(DGLink* link) noexcept override
    {
        for (const DGLink& l : links)
            if (l.guidBeginNode == link->guidBeginNode && l.guidEndNode == link->guidEndNode &&
                l.iType == link->iType)
                return S_FALSE;  // the same link twice is refused
        links.push_back(*link);
        return S_OK;
    }
    HRESULT DelLink(DGLink* link) noexcept override
    {
        deleted.push_back(*link);
        std::erase_if(links, [&](const DGLink& l) {
            return l.guidBeginNode == link->guidBeginNode && l.guidEndNode == link->guidEndNode;
        });
        return S_OK;
    }
    HRESULT RemoveAll() noexcept override
    {
        nodes.clear();
        links.clear();
        return S_OK;
    }
    HRESULT CheckCorrectness() noexcept override { return cyclic ? S_FALSE : S_OK; }

    std::vector<DGNode> nodes;
    std::vector<DGLink> links, deleted;
    bool cyclic = false;

protected:
    ~CGraphRecorder() override = default;
};

class EngineOnLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plan.Create(), "");
        kv::CreateObject(site.GetAddressOf(), plan.master.Get());
        engine.SetSite(site.Get(), 0);
        ASSERT_EQ(engine.BeginRecalc(), S_OK);
    }
    void TearDown() override
    {
        engine.EndRecalc();
        plan.Commit();  // nothing of this plan stays pending for the next
    }

    GUID IdOf(ILine* line)
    {
        GUID id{};
        line->GetID(&id);
        return id;
    }
    GUID PropertyID(const char16_t* name)
    {
        kv::ComPtr<IProperty> p;
        GUID id{};
        if (SUCCEEDED(plan.form->GetPropertyByName(name, p.GetAddressOf())) && p)
            p->GetID(&id);
        return id;
    }
    GUID MasterID()
    {
        GUID id{};
        plan.master->GetID(&id);
        return id;
    }
    kv::ComPtr<IEventItem> NewItem(int kind)
    {
        kv::ComPtr<IEventItem> item;
        plan.events->CreateItem(item.GetAddressOf());
        item->SetKind(kind);
        return item;
    }

    CPlan plan;
    kv::ComPtr<CEngineSite> site;
    CPlanRecalcEngine engine;
};

}  // namespace

TEST_F(EngineOnLines, ConnectResolvesTheCatalogueCellsAndTypes)
{
    struct Case {
        const char* family;
        int resolved, expected;
    };
    // Cell IDs as the plan's catalogue gives them.
    const Case cases[] = {
        {"job Number", engine.JobCells()[osgard::JC_Number], 100},
        {"job Volume", engine.JobCells()[osgard::JC_Volume], 103},
        {"job StartDate", engine.JobCells()[osgard::JC_StartDate], 105},
        {"job Duration", engine.JobCells()[osgard::JC_Duration], 113},
        {"job Critical", engine.JobCells()[osgard::JC_Critical], 111},
        {"link StartJobID", engine.LinkCells()[osgard::LC_StartJobID], 1},
        {"link Delay", engine.LinkCells()[osgard::LC_Delay], 5},
        {"material JobsGUID", engine.MaterialCells()[osgard::MC_JobsGUID], 18},
        {"material StartDate", engine.MaterialCells()[osgard::MC_StartDate], 12},
        {"material FinishDate", engine.MaterialCells()[osgard::MC_FinishDate], 14},
        {"machine Amount", engine.MachineCells()[osgard::HC_Amount], 16},
        {"machine StartDate", engine.MachineCells()[osgard::HC_StartDate], 11},
        {"cost TotalAmount", engine.CostCells()[osgard::CC_TotalAmount], 14},
        {"cost StartDate", engine.CostCells()[osgard::CC_StartDate], 8},
        {"cost Duration", engine.CostCells()[osgard::CC_Duration], 12},
        {"extra cost 1", osgard::CPlanRecalcEnginePeer::m_nExtraCostCell1(engine), 4},
        {"extra cost 2", osgard::CPlanRecalcEnginePeer::m_nExtraCostCell2(engine), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.resolved, c.expected) << c.family;

    kv::ComPtr<ILineTypeInfo> job;
    plan.types->GetLineTypeInfoByName(u"Работа", job.GetAddressOf());
    GUID jobType{};
    job->GetTypeID(&jobType);
    EXPECT_EQ(engine.LineType(osgard::LT_JOB), jobType);
    EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_guidJobsProperty(engine), [&] {
        kv::ComPtr<IProperty> p;
        GUID id{};
        plan.master->GetPropertyByName(u"РаботыРесурсы", p.GetAddressOf());
        p->GetID(&id);
        return id;
    }());
    // The detached cost line used for the resolution never joins the plan.
    int count = -1;
    plan.jobs->GetSubLineCount(GUID_NULL, &count, 0);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(osgard::CPlanRecalcEnginePeer::m_pTempCostLine(engine));
}

TEST_F(EngineOnLines, EachConnectionAttachesTheOfferedProcessorsOnce)
{
    // A processor that counts its attachments and the change passes it is asked about.
    struct CCounter final : osgard::CMasterObject {
        int attached = 0, prepared = 0;
        osgard::CPlanRecalcEngine* engine = nullptr;
        HRESULT Attach(osgard::CPlanRecalcEngine* e) override
        {
            ++attached;
            engine = e;
            return S_OK;
        }
        int Prepare() override { return ++prepared, 1; }
        int Process() override { return 0; }
        int RecalcAll() override { return 0; }
        int Finish() override { return 0; }
    };
    CCounter a, b;
    engine.SetProcessors({&a, nullptr, &b});
    ASSERT_EQ(engine.Connect(), S_OK);
    ASSERT_EQ(engine.Connect(), S_OK);  // a retried connection attaches anew, drives nothing twice
    EXPECT_EQ(a.attached, 2);
    EXPECT_EQ(b.attached, 2);
    EXPECT_EQ(a.engine, &engine);
    EXPECT_EQ(engine.RunProcessors(), 0);
    EXPECT_EQ(a.prepared, 1);
    EXPECT_EQ(b.prepared, 1);
    // The call ends while the counters live: its end asks them for their put-off work.
    engine.EndRecalc();
}

// The processors keep what they read of the engine's setup (the form, the
// calendar, the roots, the line types and cell IDs) while its serial stays:
// it moves at each step that sets any of them, and at no change item.
TEST_F(EngineOnLines, SetupSerialMovesWithEveryStepThatSetsTheSetup)
{
    uint64_t last = engine.SetupSerial();
    EXPECT_NE(last, 0u);
    auto moved = [&] {
        const uint64_t now = engine.SetupSerial();
        const bool m = now != last && now != 0;
        last = now;
        return m;
    };
    EXPECT_EQ(engine.RunProcessors(), 0);
    EXPECT_FALSE(moved());
    engine.EndRecalc();
    EXPECT_EQ(engine.Form(), nullptr);
    EXPECT_TRUE(moved());
    ASSERT_EQ(engine.BeginRecalc(), S_OK);
    EXPECT_NE(engine.Form(), nullptr);
    EXPECT_TRUE(moved());
    ASSERT_EQ(engine.Connect(), S_OK);
    EXPECT_TRUE(moved());
    EXPECT_FALSE(moved());
}

TEST_F(EngineOnLines, RoundSettingsComeFromTheForm)
{
    kv::ComPtr<_IData> roundOne;
    ASSERT_TRUE(osgard::GetFormPropertyData(plan.form, u"RoundOne", roundOne.GetAddressOf()));
    roundOne->put_Int(0);
    engine.ReadRoundSettings();
    EXPECT_EQ(engine.RoundOne(), 0);
    EXPECT_EQ(engine.RoundRecalc(), 2);
}

// The lines found by ID follow the tree as it changes between lookups:
// removed lines (and the lines below them) are no longer found, a line is
// found by its new ID only, and a line added is found. A line kept from an
// earlier answer is confirmed to the same answer, also after lines below the
// same hosts were confirmed before the change.
TEST_F(EngineOnLines, FoundLinesFollowTheTree)
{
    using osgard::RT_JOBS;
    auto A = plan.AddJob(u"A", u"2");
    auto G = plan.AddJob(u"G", u"1");
    auto G1 = plan.AddJob(u"G1", u"1", G.As<ILine>().Get());
    auto material = plan.AddLine(G1.As<ILine>().Get(), u"Материал");
    ASSERT_TRUE(material);
    plan.Commit();
    const GUID a = IdOf(A), g = IdOf(G), g1 = IdOf(G1), m = IdOf(material);
    for (const GUID& id : {a, g, g1, m})
        EXPECT_TRUE(engine.FindLine(RT_JOBS, id));
    EXPECT_EQ(engine.FindLine(RT_JOBS, m).Get(), material.Get());
    // Confirmed once before the change: the hosts climbed through then
    // (G1, G) answer nothing for the lines after it.
    EXPECT_EQ(engine.ConfirmLine(RT_JOBS, material.Get(), m).Get(), material.Get());
    EXPECT_EQ(engine.ConfirmLine(RT_JOBS, G1.As<ILine>().Get(), g1).Get(), G1.As<ILine>().Get());

    kv::ComPtr<ILine> removed;
    ASSERT_EQ(plan.jobs->RemoveSubLine(g, removed.GetAddressOf()), S_OK);
    const GUID renamed = kv::MakeGuid("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
    ASSERT_EQ(A->SetID(renamed), S_OK);
    auto D = plan.AddJob(u"D", u"1");
    plan.Commit();
    struct Case {
        const char* what;
        GUID id;
        ILine* line;
        ILine* kept;  // what a caller held for the ID
    };
    ILine* const lineA = A.As<ILine>().Get();
    const Case cases[] = {
        {"removed group", g, nullptr, G.As<ILine>().Get()},
        {"job below it", g1, nullptr, G1.As<ILine>().Get()},
        {"resource below that", m, nullptr, material.Get()},
        {"old ID", a, nullptr, lineA},
        {"new ID", renamed, lineA, lineA},
        {"added job", IdOf(D), D.As<ILine>().Get(), nullptr},
        {"added job, another line held", IdOf(D), D.As<ILine>().Get(), lineA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.FindLine(RT_JOBS, c.id).Get(), c.line) << c.what;
        EXPECT_EQ(engine.ConfirmLine(RT_JOBS, c.kept, c.id).Get(), c.line) << c.what;
    }
}

// A line asked for again right after the tree changed is looked up anew, not
// answered as the ask before was: not once it (or its group) was removed, nor
// by the ID it had before it took another.
TEST_F(EngineOnLines, LineAskedAgainAfterATreeChangeIsLookedUpAnew)
{
    using osgard::RT_JOBS;
    auto A = plan.AddJob(u"A", u"2");
    auto G = plan.AddJob(u"G", u"1");
    auto G1 = plan.AddJob(u"G1", u"1", G.As<ILine>().Get());
    plan.Commit();
    const GUID a = IdOf(A), g1 = IdOf(G1);
    ILine* const lineA = A.As<ILine>().Get();

    ASSERT_EQ(engine.FindLine(RT_JOBS, g1).Get(), G1.As<ILine>().Get());
    ASSERT_EQ(engine.FindLine(RT_JOBS, g1).Get(), G1.As<ILine>().Get());
    kv::ComPtr<ILine> removed;
    ASSERT_EQ(plan.jobs->RemoveSubLine(IdOf(G), removed.GetAddressOf()), S_OK);
    EXPECT_FALSE(engine.FindLine(RT_JOBS, g1));

    ASSERT_EQ(engine.FindLine(RT_JOBS, a).Get(), lineA);
    const GUID renamed = kv::MakeGuid("1B2C3D4E-5F60-4172-8394-A5B6C7D8E9FA");
    ASSERT_EQ(A->SetID(renamed), S_OK);
    EXPECT_FALSE(engine.FindLine(RT_JOBS, a));
    EXPECT_EQ(engine.FindLine(RT_JOBS, renamed).Get(), lineA);
}

// Whether a tree holds a line of a type answers what its whole count tells,
// for a line of the type at the first level, below a line of another type,
// and nowhere.
TEST_F(EngineOnLines, HoldsSubLineOfTypeAnswersAsTheWholeCount)
{
    auto A = plan.AddJob(u"A", u"2");
    auto G = plan.AddJob(u"G", u"1");
    auto G1 = plan.AddJob(u"G1", u"1", G.As<ILine>().Get());
    auto material = plan.AddLine(G1.As<ILine>().Get(), u"Материал");
    auto leafMaterial = plan.AddLine(A.As<ILine>().Get(), u"Материал");
    ASSERT_TRUE(material && leafMaterial);
    plan.Commit();
    GUID jobType{}, materialType{};
    A->GetType(&jobType);
    material->GetType(&materialType);
    const kv::ComPtr<ILine> roots[] = {plan.jobs, G.As<ILine>(), G1.As<ILine>(), A.As<ILine>(), material};
    for (const kv::ComPtr<ILine>& root : roots)
        for (const GUID& type : {jobType, materialType, GUID_NULL}) {
            int count = 0;
            ASSERT_EQ(root->GetSubLineCount(type, &count, 0), S_OK);
            EXPECT_EQ(osgard::HoldsSubLineOfType(root.Get(), type), count > 0);
        }
    EXPECT_FALSE(osgard::HoldsSubLineOfType(nullptr, GUID_NULL));
}

TEST_F(EngineOnLines, ClassificationOfRealChangeItems)
{
    auto A = plan.AddJob(u"A", u"2");
    auto B = plan.AddJob(u"B", u"1");
    auto C = plan.AddJob(u"C", u"1");
    plan.Commit();

    kv::ComPtr<CItemCollector> items;
    kv::CreateObject(items.GetAddressOf());
    plan.events->Advise(items.Get());
    osgard::PutCellDouble(A, u"Volume", 12);
    auto link = plan.AddLink(A, B);
    kv::ComPtr<ILine> removed;
    plan.jobs->RemoveSubLine(IdOf(C), removed.GetAddressOf());
    plan.Commit();
    plan.events->Unadvise(items.Get());

    struct Case {
        const char* what;
        kv::ComPtr<IEventItem> item;
        osgard::ChangeOutcome result;
        osgard::DataSet dataSet;
        osgard::LineKind lineKind;
        int cell;
        GUID line;
    };
    const Case cases[] = {
        {"volume of a job", items->Find(EK_CELL_CHANGED, 103), osgard::ChangeOutcome::Process, osgard::DataSet::Jobs, osgard::LineKind::Job, 103, IdOf(A)},
        {"link inserted", items->Find(EK_LINE_INSERTED), osgard::ChangeOutcome::Process, osgard::DataSet::Links, osgard::LineKind::Link, 0, IdOf(link)},
        {"job removed", items->Find(EK_LINE_REMOVED), osgard::ChangeOutcome::Process, osgard::DataSet::Jobs, osgard::LineKind::Job, 0, IdOf(C)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.item) << c.what;
        EXPECT_EQ(engine.ClassifyChange(c.item), c.result) << c.what;
        EXPECT_EQ(engine.Change().dataSet, c.dataSet) << c.what;
        EXPECT_EQ(engine.Change().lineKind, c.lineKind) << c.what;
        EXPECT_EQ(engine.Change().cell, c.cell) << c.what;
        EXPECT_EQ(engine.Change().line, c.line) << c.what;
    }
    // The removed line comes with the item, and the line that held it with its payload.
    EXPECT_EQ(engine.Change().removedLine.Get(), removed.As<ILine>().Get());
    EXPECT_EQ(engine.Change().removedFrom, IdOf(plan.jobs));

    // A change in another master's data set is skipped and leaves the data set alone.
    {
        osgard::SChange edited = engine.Change();
        edited.dataSet = osgard::DataSet::Links;
        engine.SetChange(edited);
    }
    auto other = NewItem(EK_CELL_CHANGED);
    other->SetMasterID(kv::MakeGuid("11111111-2222-3333-4444-555555555555"));
    other->SetPropertyID(osgard::CPlanRecalcEnginePeer::m_guidJobsProperty(engine));
    other->SetObjectID(IdOf(A));
    EXPECT_EQ(engine.ClassifyChange(other), osgard::ChangeOutcome::Skip);
    EXPECT_EQ(engine.Change().dataSet, osgard::DataSet::None);
}

// The changed job as a job line: the classified line while the processors
// prepare the item, looked up once the classification let it go, and none for
// a resource line below a job or a line that is gone.
TEST_F(EngineOnLines, ChangedJobIsTheClassifiedJobLine)
{
    auto A = plan.AddJob(u"A", u"2");
    auto material = plan.AddLine(A.As<ILine>().Get(), u"Материал");
    ASSERT_TRUE(material);
    plan.Commit();
    struct Case {
        const char* what;
        GUID line;
        IPlanJobLine* job;
    };
    const Case cases[] = {
        {"job", IdOf(A), A.Get()},
        {"material of the job", IdOf(material), nullptr},
    };
    for (const Case& c : cases) {
        auto item = NewItem(EK_CELL_CHANGED);
        item->SetMasterID(MasterID());
        item->SetPropertyID(osgard::CPlanRecalcEnginePeer::m_guidJobsProperty(engine));
        item->SetObjectID(c.line);
        item->SetCode(103);
        ASSERT_EQ(engine.ClassifyChange(item), osgard::ChangeOutcome::Process) << c.what;
        EXPECT_EQ(engine.FindChangedJob().Get(), c.job) << c.what;
        EXPECT_EQ(engine.FindChangedJob().Get(), c.job) << c.what << ", asked again";
        // Lent while the engine holds the classified line: nothing held.
        kv::ComPtr<IPlanJobLine> heldJob;
        kv::ComPtr<ILine> heldLine;
        EXPECT_EQ(engine.ChangedJob(heldJob), c.job) << c.what << ", lent";
        EXPECT_EQ(engine.ChangedLine(osgard::RT_JOBS, heldLine), engine.FindChangedLine(osgard::RT_JOBS).Get())
            << c.what << ", lent";
        EXPECT_FALSE(heldJob) << c.what;
        EXPECT_FALSE(heldLine) << c.what;
        engine.SetChange(engine.Change());  // lets the classified line go
        EXPECT_EQ(engine.FindChangedJob().Get(), c.job) << c.what << ", looked up";
        // Looked up, the answer is held by the caller.
        EXPECT_EQ(engine.ChangedJob(heldJob), c.job) << c.what << ", looked up";
        EXPECT_EQ(heldJob.Get(), c.job) << c.what;
        ILine* const found = engine.ChangedLine(osgard::RT_JOBS, heldLine);
        EXPECT_TRUE(found) << c.what;
        EXPECT_EQ(found, heldLine.Get()) << c.what;
        EXPECT_EQ(found, engine.FindChangedLine(osgard::RT_JOBS).Get()) << c.what;
    }
    osgard::SChange gone = engine.Change();
    gone.line = kv::MakeGuid("11111111-2222-3333-4444-555555555555");
    engine.SetChange(gone);
    EXPECT_FALSE(engine.FindChangedJob());
}

// While a schedule is pending, a changed cell the gate refuses by its ID is
// not looked up at once; what the processors then read of the change is what
// the full classification finds, the line looked up when first read.
TEST_F(EngineOnLines, GatedClassificationReadsAsTheFullOne)
{
    auto A = plan.AddJob(u"A", u"2");
    auto G = plan.AddJob(u"G", u"1");
    auto G1 = plan.AddJob(u"G1", u"1", G.As<ILine>().Get());
    auto C = plan.AddJob(u"C", u"1");
    plan.Commit();

    kv::ComPtr<CItemCollector> items;
    kv::CreateObject(items.GetAddressOf());
    plan.events->Advise(items.Get());
    osgard::PutCellDouble(A, u"Volume", 12);
    osgard::PutCellDouble(G1, u"Volume", 7);
    SYSTEMTIME start{2027, 3, 2, 2, 8, 0, 0, 0};
    osgard::PutCellDate(A, u"StartDate", &start);
    osgard::PutCellDouble(C, u"Volume", 3);
    auto link = plan.AddLink(A, G1);
    kv::ComPtr<ILine> removed;
    plan.jobs->RemoveSubLine(IdOf(C), removed.GetAddressOf());
    plan.Commit();
    plan.events->Unadvise(items.Get());
    ASSERT_GE(items->items.size(), 6u);

    auto other = NewItem(EK_CELL_CHANGED);
    other->SetMasterID(kv::MakeGuid("11111111-2222-3333-4444-555555555555"));
    other->SetPropertyID(osgard::CPlanRecalcEnginePeer::m_guidJobsProperty(engine));
    other->SetObjectID(IdOf(A));
    other->SetCode(103);
    std::vector<kv::ComPtr<IEventItem>> all = items->items;
    all.push_back(other);

    // The items in turn through the full classification, then again from
    // the same start through the gated one: a command item keeps the change
    // before it, so each sequence runs whole.
    struct Read {
        osgard::ChangeOutcome outcome;
        osgard::SChange change;
    };
    std::vector<Read> full;
    engine.SetChange(osgard::SChange{});
    for (const auto& item : all) {
        engine.ClassifyChange(item);
        const osgard::ChangeOutcome outcome = engine.GateChange();
        full.push_back({outcome, engine.Change()});
    }
    // Both as the engine reads the item and with the kind and code the
    // caller read once for its other steps.
    for (const bool readByCaller : {false, true}) {
        engine.SetChange(osgard::SChange{});
        for (size_t i = 0; i < all.size(); ++i) {
            int kind = 0, code = 0;
            all[i]->GetKind(&kind);
            all[i]->GetCode(&code);
            EXPECT_EQ(readByCaller ? engine.ClassifyGatedChange(all[i], kind, code)
                                   : engine.ClassifyGatedChange(all[i]),
                      full[i].outcome)
                << "item " << i;
            const osgard::SChange& got = engine.Change();
            const osgard::SChange& expected = full[i].change;
            EXPECT_EQ(got.kind, expected.kind) << "item " << i;
            EXPECT_EQ(got.dataSet, expected.dataSet) << "item " << i;
            EXPECT_EQ(got.lineKind, expected.lineKind) << "item " << i;
            EXPECT_EQ(got.cell, expected.cell) << "item " << i;
            EXPECT_EQ(got.line, expected.line) << "item " << i;
            EXPECT_EQ(got.removedLine.Get(), expected.removedLine.Get()) << "item " << i;
        }
    }
    // A refused cell left to look up is found once the call ends, for a
    // command item of the next call reads the change as it was.
    auto volume = items->Find(EK_CELL_CHANGED, 103);
    ASSERT_TRUE(volume);
    EXPECT_EQ(engine.ClassifyGatedChange(volume), osgard::ChangeOutcome::Skip);
    engine.EndRecalc();
    ASSERT_EQ(engine.BeginRecalc(), S_OK);
    EXPECT_EQ(engine.Change().lineKind, osgard::LineKind::Job);
    EXPECT_EQ(engine.Change().cell, 103);
    EXPECT_EQ(engine.Change().line, IdOf(A));
}

TEST_F(EngineOnLines, FormPropertyChanges)
{
    struct Case {
        const char16_t* property;
        osgard::ChangeOutcome result;
        int scheduleFlags, calendarChanged;
    };
    const Case cases[] = {
        {u"Calendar", osgard::ChangeOutcome::Skip, 1, 1},  // never reaches the processors
        {u"StartDate", osgard::ChangeOutcome::Process, 1, 0},
        {u"RoundOne", osgard::ChangeOutcome::Process, 0, 0},
        {u"FilterUsed", osgard::ChangeOutcome::Process, 0, 0},
    };
    for (const Case& c : cases) {
        osgard::CPlanRecalcEnginePeer::m_bScheduleA(engine) = osgard::CPlanRecalcEnginePeer::m_bScheduleB(engine) = osgard::CPlanRecalcEnginePeer::m_bCalendarChanged(engine) = 0;
        auto item = NewItem(EK_FORM_PROPERTY);
        item->SetPropertyID(PropertyID(c.property));
        EXPECT_EQ(engine.ClassifyChange(item), c.result) << kv::ToUtf8(c.property);
        EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_bScheduleA(engine), c.scheduleFlags) << kv::ToUtf8(c.property);
        EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_bScheduleB(engine), c.scheduleFlags) << kv::ToUtf8(c.property);
        EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_bCalendarChanged(engine), c.calendarChanged) << kv::ToUtf8(c.property);
    }
    // A property the form lacks ends the call.
    auto unknown = NewItem(EK_FORM_PROPERTY);
    unknown->SetPropertyID(kv::MakeGuid("11111111-2222-3333-4444-555555555555"));
    EXPECT_ANY_THROW(engine.ClassifyChange(unknown));
}

// Each change of the form's units lists the jobs it concerns anew: repeated
// changes neither pile the jobs up nor keep lines of the past listings.
TEST_F(EngineOnLines, UnitChangesListTheirJobsOnce)
{
    auto G = plan.AddJob(u"G", u"1");
    plan.AddJob(u"G1", u"1", G.As<ILine>().Get());
    plan.AddJob(u"A", u"2");
    for (int round = 0; round < 3; ++round) {
        for (const char16_t* property : {u"WorkTypeUnit", u"GroupTypeUnit"}) {
            auto item = NewItem(EK_FORM_PROPERTY);
            item->SetPropertyID(PropertyID(property));
            engine.ClassifyChange(item);
        }
        EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_LeafJobs(engine).size(), 2u) << "round " << round;
        EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_GroupJobs(engine).size(), 1u) << "round " << round;
    }
}

TEST_F(EngineOnLines, LoadGraphCopiesJobsAndLinks)
{
    auto A = plan.AddJob(u"A", u"2");
    auto G = plan.AddJob(u"G", u"1");
    auto G1 = plan.AddJob(u"G1", u"1", G.As<ILine>().Get());
    A->SetSide(JS_NOT_LATER);
    struct LinkCase {
        IPlanJobLine* from;
        IPlanJobLine* to;
        const char16_t* delay;
        LONG delayed;
    };
    const LinkCase linkCases[] = {
        {A, G1, u"", 0}, {A, G, u"0", 0}, {G1, A, u"5", 1}, {G, A, u"-2", 1},
    };
    std::vector<kv::ComPtr<ILine>> lines;
    for (const LinkCase& c : linkCases)
        lines.push_back(plan.AddLink(c.from, c.to, c.delay));
    auto duplicate = plan.AddLink(A, G1);

    kv::ComPtr<CGraphRecorder> graph;
    kv::CreateObject(graph.GetAddressOf());
    osgard::CPlanRecalcEnginePeer::m_pGraph(engine) = graph.Get();
    osgard::SGraphLines listed;
    ASSERT_EQ(engine.LoadGraph(&listed), S_OK);

    struct NodeCase {
        IPlanJobLine* job;
        GUID parent;
        LONG group;
        int side;
    };
    const NodeCase nodeCases[] = {
        {A, GUID_NULL, 0, JS_NOT_LATER}, {G, GUID_NULL, 1, JS_EARLY}, {G1, IdOf(G), 0, JS_EARLY}};
    ASSERT_EQ(graph->nodes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(graph->nodes[i].guidID, IdOf(nodeCases[i].job)) << i;
        EXPECT_EQ(graph->nodes[i].guidParentID, nodeCases[i].parent) << i;
        EXPECT_EQ(graph->nodes[i].bGroup, nodeCases[i].group) << i;
        EXPECT_EQ(graph->nodes[i].iSide, nodeCases[i].side) << i;
    }
    ASSERT_EQ(graph->links.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(graph->links[i].guidID, IdOf(lines[i])) << i;
        EXPECT_EQ(graph->links[i].guidBeginNode, IdOf(linkCases[i].from)) << i;
        EXPECT_EQ(graph->links[i].guidEndNode, IdOf(linkCases[i].to)) << i;
        EXPECT_EQ(graph->links[i].iType, LT_EB) << i;
        EXPECT_EQ(graph->links[i].bDelayed, linkCases[i].delayed) << i;
    }
    // The refused duplicate stays in the plan, out of the network, with a warning to come.
    kv::ComPtr<ILine> stillThere;
    EXPECT_EQ(plan.links->GetSubLine(IdOf(duplicate), stillThere.GetAddressOf()), S_OK);
    EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_bRefusedLink(engine), 1);

    // The schedule run that follows gets every line the load listed, the refused one too.
    auto ids = [&](const std::vector<kv::ComPtr<ILine>>& from) {
        std::vector<GUID> out;
        for (const auto& line : from)
            out.push_back(IdOf(line));
        return out;
    };
    EXPECT_EQ(ids(listed.jobs), (std::vector<GUID>{IdOf(A), IdOf(G), IdOf(G1)}));
    EXPECT_EQ(ids(listed.links),
              (std::vector<GUID>{IdOf(lines[0]), IdOf(lines[1]), IdOf(lines[2]), IdOf(lines[3]), IdOf(duplicate)}));
}

TEST_F(EngineOnLines, LinkLeftOutOfACycleRejoinsOnlyWhenItClosesNone)
{
    auto A = plan.AddJob(u"A", u"1");
    auto B = plan.AddJob(u"B", u"1");
    plan.AddLink(A, B);
    auto back = plan.AddLink(B, A);
    kv::ComPtr<CGraphRecorder> graph;
    kv::CreateObject(graph.GetAddressOf());
    osgard::CPlanRecalcEnginePeer::m_pGraph(engine) = graph.Get();

    osgard::CPlanRecalcEnginePeer::m_guidCycleCandidate(engine) = IdOf(back);
    ASSERT_TRUE(engine.RemoveCycleLink());
    EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_bCycleLink(engine), 1);
    EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_ExcludedLinks(engine), std::vector<GUID>{IdOf(back)});

    // Still closing a cycle: tried last, taken out again, no new warning.
    engine.ResetAfterFullCalc();
    graph->cyclic = true;
    graph->deleted.clear();
    ASSERT_EQ(engine.LoadGraph(), S_OK);
    EXPECT_EQ(graph->links.size(), 1u);
    ASSERT_EQ(graph->deleted.size(), 1u);
    EXPECT_EQ(graph->deleted[0].guidBeginNode, IdOf(B));
    EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_ExcludedLinks(engine), std::vector<GUID>{IdOf(back)});
    EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_bCycleLink(engine), 0);

    // No cycle any more: it stays in the network and is forgotten.
    graph->cyclic = false;
    ASSERT_EQ(engine.LoadGraph(), S_OK);
    EXPECT_EQ(graph->links.size(), 2u);
    EXPECT_TRUE(osgard::CPlanRecalcEnginePeer::m_ExcludedLinks(engine).empty());

    // An edit of a left-out link loads it like any other, so that its cycle is found again.
    osgard::CPlanRecalcEnginePeer::m_ExcludedLinks(engine) = {IdOf(back)};
    {
        osgard::SChange edited = engine.Change();
        edited.line = IdOf(back);
        engine.SetChange(edited);
    }
    engine.RequestGraphRebuild();
    EXPECT_TRUE(osgard::CPlanRecalcEnginePeer::m_ExcludedLinks(engine).empty());
    EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_guidCycleCandidate(engine), IdOf(back));
}

namespace {

kv::ComPtr<IUnknown> GuidObject(const GUID& id)
{
    kv::ComPtr<IGuidData> g;
    CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, IGuidData::iid, g.PutVoid());
    if (g)
        g->SetGUID(id);
    return g.As<IUnknown>();
}

kv::ComPtr<ILine> AddResource(ILine* holder, ITypeManager2* types, const char16_t* type, double price,
                              const char16_t* name, const char16_t* code, const char16_t* unit, double rate)
{
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_LINE;
    s.clsid = CLSID_QMLine;
    s.pwcLineTypeName = type;
    s.pTypeMgr = types;
    s.iPos = ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    holder->InsertSubLine(&s);
    if (!line)
        return line;
    osgard::PutCellDouble(line, u"Price", price);
    osgard::PutCellText(line, u"Name", name);
    osgard::PutCellText(line, u"Code", code);
    osgard::PutCellText(line, u"Unit", unit);
    osgard::PutCellDouble(line, u"Rate", rate);
    return line;
}

}  // namespace

TEST_F(EngineOnLines, ResourceQuantityOverTheJobsThatUseIt)
{
    auto A = plan.AddJob(u"A", u"2");
    auto B = plan.AddJob(u"B", u"1");
    osgard::PutCellDouble(A, u"Volume", 10);
    osgard::PutCellDouble(B, u"Volume", 4);
    ILine* materials = engine.Root(osgard::RT_MATERIALS).Get();
    auto resource = AddResource(materials, plan.types, u"Материал", 5, u"Цемент", u"M1", u"т", 0);
    ASSERT_TRUE(resource);

    struct Use {
        IPlanJobLine* job;
        double price;
        const char16_t* name;
        const char16_t* code;
        const char16_t* unit;
        double rate;
        double counted;  // rate × the job's volume when the sub-line is the same resource
    };
    const Use uses[] = {
        {A, 5, u"Цемент", u"M1", u"т", 2, 20},
        {B, 5, u"Цемент", u"M1", u"т", 3, 12},
        {B, 6, u"Цемент", u"M1", u"т", 1, 0},       // another price
        {A, 5, u"Песок", u"M1", u"т", 1, 0},        // another name
        {A, 5, u"Цемент", u"M2", u"т", 1, 0},       // another code
        {B, 5, u"Цемент", u"M1", u"м3", 1, 0},      // another unit
    };
    kv::ComPtr<IJobLinkList> list;
    {
        kv::ComPtr<_IData> data;
        ASSERT_EQ(osgard::GetCellData(resource, u"JobsGUID", data.GetAddressOf()), S_OK);
        list = data.As<IJobLinkList>();
        ASSERT_TRUE(list);
    }
    double expected = 0;
    int index = 0;
    for (const Use& u : uses) {
        auto sub = AddResource(u.job, plan.types, u"Материал", u.price, u.name, u.code, u.unit, u.rate);
        ASSERT_TRUE(sub);
        ASSERT_EQ(list->Insert(index++, GuidObject(IdOf(u.job)), GuidObject(IdOf(sub))), S_OK);
        expected += u.counted;
    }
    // A pair whose sub-line is gone adds nothing.
    ASSERT_EQ(list->Insert(index, GuidObject(IdOf(A)), GuidObject(kv::MakeGuid("11111111-2222-3333-4444-555555555555"))),
              S_OK);

    kv::ComPtr<IJobLinkPairs> pairs;
    ASSERT_TRUE(osgard::GetResourceJobsGuid(resource, pairs.GetAddressOf()));
    int count = 0;
    pairs->GetCount(&count);
    EXPECT_EQ(count, 7);
    EXPECT_DOUBLE_EQ(osgard::SumResourceQuantity(resource, &engine), expected);
    EXPECT_DOUBLE_EQ(expected, 32);

    // A line without the pair list, and missing arguments, give nothing.
    auto cost = AddResource(A.As<ILine>().Get(), plan.types, u"Затраты", 5, u"Цемент", u"M1", u"т", 1);
    EXPECT_FALSE(osgard::GetResourceJobsGuid(cost, nullptr));
    EXPECT_EQ(osgard::SumResourceQuantity(cost, &engine), 0);
    EXPECT_EQ(osgard::SumResourceQuantity(nullptr, &engine), 0);
    EXPECT_EQ(osgard::SumResourceQuantity(resource, nullptr), 0);
}

// A job's place in the graph's list is the last place of its ID, whatever
// the order of the questions (the schedule's passes go along the list, back,
// and in orders of their own); an ID the list lacks has none.
TEST_F(EngineOnLines, GraphJobPlaceIsTheLastPlaceOfItsId)
{
    auto A = plan.AddJob(u"A", u"1");
    auto B = plan.AddJob(u"B", u"1");
    auto C = plan.AddJob(u"C", u"1");
    auto D = plan.AddJob(u"D", u"1");
    auto E = plan.AddJob(u"E", u"1");
    const GUID a = IdOf(A), b = IdOf(B), c = IdOf(C), e = IdOf(E);
    ASSERT_EQ(D->SetID(a), S_OK);  // A's ID twice in the list
    osgard::SGraphLines listed;
    listed.SetJobs({A.As<ILine>(), B.As<ILine>(), C.As<ILine>(), D.As<ILine>(), nullptr});
    const std::pair<GUID, int> answers[] = {{a, 3}, {b, 1}, {c, 2}, {e, -1}, {GUID_NULL, -1}};
    auto expected = [&](const GUID& id) {
        for (const auto& [known, place] : answers)
            if (known == id)
                return place;
        return -2;
    };
    const GUID questions[] = {b, c, a, b, c, a, a, c, b, e, b, c, a, GUID_NULL, c, b, a, b};
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(questions); ++i) {
            const uint32_t* place = listed.JobPosition(questions[i]);
            EXPECT_EQ(place ? int(*place) : -1, expected(questions[i])) << round << ' ' << i;
        }
    // Only a list whose every job has an ID of its own takes the graph's
    // place of a job's vertex for the job's place.
    EXPECT_FALSE(listed.IdsDistinct());
    osgard::SGraphLines distinct;
    distinct.SetJobs({A.As<ILine>(), B.As<ILine>(), C.As<ILine>(), E.As<ILine>()});
    EXPECT_TRUE(distinct.IdsDistinct());
}

TEST_F(EngineOnLines, JobListsKeepEachJobOnceInArrivalOrder)
{
    auto A = plan.AddJob(u"A", u"1");
    auto B = plan.AddJob(u"B", u"1");
    auto C = plan.AddJob(u"C", u"1");
    engine.AddChangedJob(A);
    engine.AddChangedJob(B);
    engine.AddChangedJob(A);
    osgard::CPlanRecalcEnginePeer::m_ChangedJobs(engine).push_back(IdOf(C));  // a processor may add to the list itself
    engine.AddChangedJob(C);
    engine.AddCostDistribJob(B);
    engine.AddCostDistribJob(B);
    engine.AddPerformanceJob(IdOf(C));
    engine.AddPerformanceJob(IdOf(C));
    EXPECT_EQ(engine.ChangedJobs(), (std::vector<GUID>{IdOf(A), IdOf(B), IdOf(C)}));
    EXPECT_EQ(engine.CostDistribJobs(), std::vector<GUID>{IdOf(B)});
    EXPECT_EQ(engine.PerformanceJobs(), std::vector<GUID>{IdOf(C)});

    // The reset empties the lists of a full recalculation, not the performance list.
    engine.ResetAfterFullCalc();
    engine.AddChangedJob(A);
    EXPECT_EQ(engine.ChangedJobs(), std::vector<GUID>{IdOf(A)});
    EXPECT_TRUE(engine.CostDistribJobs().empty());
    EXPECT_EQ(engine.PerformanceJobs(), std::vector<GUID>{IdOf(C)});
}

TEST_F(EngineOnLines, UpdatesOfResourceCellsLeaveTheSameValueAndWriteAnotherOne)
{
    auto A = plan.AddJob(u"A", u"1");
    auto sub = AddResource(A.As<ILine>().Get(), plan.types, u"Материал", 5, u"Цемент", u"M1", u"т", 1);
    ASSERT_TRUE(sub);
    const int dateCell = engine.MaterialCells()[osgard::MC_StartDate];
    const int intCell = engine.MaterialCells()[osgard::MC_FinishOffset];
    const int realCell = engine.MaterialCells()[osgard::MC_Price];

    auto date = [](WORD day, WORD hour, WORD dayOfWeek) {
        SYSTEMTIME st{};
        st.wYear = 2024;
        st.wMonth = 3;
        st.wDay = day;
        st.wHour = hour;
        st.wDayOfWeek = dayOfWeek;
        return st;
    };
    // Each date handed in, and the date the cell holds after it (11 March 2024 is a Monday).
    struct DateCase {
        SYSTEMTIME given;
        SYSTEMTIME held;
    } dates[] = {
        {date(11, 8, 0), date(11, 8, 1)},   // the day of the week is the calendar's
        {date(11, 8, 5), date(11, 8, 1)},   // the same date with another day of the week
        {date(11, 9, 1), date(11, 9, 1)},   // another hour
        {date(12, 9, 1), date(12, 9, 2)},   // another day
    };
    for (const DateCase& c : dates) {
        EXPECT_EQ(osgard::UpdateCellDateByID(sub, dateCell, &c.given), S_OK);
        SYSTEMTIME held{};
        ASSERT_EQ(osgard::GetCellDateByID(sub, dateCell, &held), S_OK);
        EXPECT_EQ(std::memcmp(&held, &c.held, sizeof held), 0) << c.given.wDay << ' ' << c.given.wHour;
    }
    const SYSTEMTIME unset{};
    EXPECT_EQ(osgard::UpdateCellDateByID(sub, dateCell, &unset), S_OK);
    SYSTEMTIME cleared{};
    EXPECT_EQ(osgard::GetCellDateByID(sub, dateCell, &cleared), S_FALSE);  // not set any more

    for (int value : {3, 3, 0, -7}) {
        EXPECT_EQ(osgard::UpdateCellIntByID(sub, intCell, value), S_OK);
        int held = 99;
        ASSERT_EQ(osgard::GetCellIntByID(sub, intCell, &held), S_OK);
        EXPECT_EQ(held, value);
    }
    // A real-number cell holding a fraction takes the whole number handed in.
    ASSERT_EQ(osgard::PutCellDouble(sub, u"Price", 2.5), S_OK);
    EXPECT_EQ(osgard::UpdateCellIntByID(sub, realCell, 2), S_OK);
    double price = 0;
    ASSERT_EQ(osgard::GetCellDouble(sub, u"Price", &price), S_OK);
    EXPECT_EQ(price, 2.0);
    EXPECT_EQ(osgard::UpdateCellDateByID(nullptr, dateCell, &unset), E_INVALIDARG);
    EXPECT_EQ(osgard::UpdateCellIntByID(nullptr, intCell, 1), E_INVALIDARG);
}

TEST_F(EngineOnLines, KeptGraphIsDroppedOnlyByChangesOfItsNodesAndLinks)
{
    using Peer = osgard::CPlanRecalcEnginePeer;
    auto A = plan.AddJob(u"A", u"2");
    auto B = plan.AddJob(u"B", u"1");
    auto material = plan.AddLine(A.As<ILine>().Get(), u"Материал");
    auto link = plan.AddLink(A, B);
    plan.AddLink(A, B);  // refused by the load
    kv::ComPtr<CGraphRecorder> graph;
    kv::CreateObject(graph.GetAddressOf());
    Peer::m_pGraph(engine) = graph.Get();

    const GUID jobsSet = Peer::m_guidJobsProperty(engine), linksSet = Peer::m_guidLinksProperty(engine);
    const GUID otherMaster = {0x5eed, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const int* J = engine.JobCells();
    const int* L = engine.LinkCells();
    struct Case {
        const char* what;
        int kind;
        GUID master, property;
        int code;
        ILine* object;
        bool drops;
    };
    const Case cases[] = {
        {"job duration", EK_CELL_CHANGED, MasterID(), jobsSet, J[osgard::JC_Duration], A.As<ILine>().Get(), false},
        {"job early start", EK_CELL_CHANGED, MasterID(), jobsSet, J[osgard::JC_StartDateEarly], A.As<ILine>().Get(), false},
        {"job side", EK_CELL_CHANGED, MasterID(), jobsSet, J[osgard::JC_Side], A.As<ILine>().Get(), true},
        {"job ID", EK_CELL_CHANGED, MasterID(), jobsSet, J[osgard::JC_ID], A.As<ILine>().Get(), true},
        {"resource cell of the side's ID", EK_CELL_CHANGED, MasterID(), jobsSet, J[osgard::JC_Side], material.Get(), false},
        {"another plan's job side", EK_CELL_CHANGED, otherMaster, jobsSet, J[osgard::JC_Side], A.As<ILine>().Get(), false},
        {"link critical flag", EK_CELL_CHANGED, MasterID(), linksSet, L[osgard::LC_Critical], link.Get(), false},
        {"link delay", EK_CELL_CHANGED, MasterID(), linksSet, L[osgard::LC_Delay], link.Get(), true},
        {"link type", EK_CELL_CHANGED, MasterID(), linksSet, L[osgard::LC_Type], link.Get(), true},
        {"job added", EK_LINE_INSERTED, MasterID(), jobsSet, 0, B.As<ILine>().Get(), true},
        {"job removed", EK_LINE_REMOVED, MasterID(), jobsSet, 0, B.As<ILine>().Get(), true},
        {"job moved", EK_LINE_MOVED, MasterID(), jobsSet, 0, B.As<ILine>().Get(), true},
        {"job regrouped", EK_LINE_CHANGED, MasterID(), jobsSet, 0, B.As<ILine>().Get(), true},
        {"link added", EK_LINE_INSERTED, MasterID(), linksSet, 0, link.Get(), false},
        {"link removed", EK_LINE_REMOVED, MasterID(), linksSet, 0, link.Get(), false},
        {"link moved", EK_LINE_MOVED, MasterID(), linksSet, 0, link.Get(), true},
        {"new link's start job", EK_CELL_CHANGED, MasterID(), linksSet, L[osgard::LC_StartJobID], material.Get(), false},
        {"project start", EK_FORM_PROPERTY, GUID_NULL, PropertyID(u"StartDate"), 0, nullptr, false},
        {"calendar", EK_FORM_PROPERTY, GUID_NULL, PropertyID(u"Calendar"), 0, nullptr, false},
        {"project finish", EK_FORM_PROPERTY, GUID_NULL, PropertyID(u"FinishDate"), 0, nullptr, false},
        {"command", EK_COMMAND, GUID_NULL, GUID_NULL, EC_RECALC_ALL, nullptr, false},
        {"views refresh", EK_VIEWS_REFRESH, GUID_NULL, GUID_NULL, 0, nullptr, false},
        {"master property", EK_MASTER_PROPERTY, MasterID(), GUID_NULL, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(engine.KeptGraph(), nullptr) << c.what;
        ASSERT_EQ(graph->nodes.size(), 2u) << c.what;
        auto item = NewItem(c.kind);
        item->SetMasterID(c.master);
        item->SetPropertyID(c.property);
        item->SetCode(c.code);
        item->SetObjectID(c.object ? IdOf(c.object) : GUID_NULL);
        engine.NoteGraphChange(item);
        EXPECT_EQ(!Peer::m_bGraphKept(engine), c.drops) << c.what;
        // A dropped graph is emptied at once and loaded again for the next schedule.
        EXPECT_EQ(graph->nodes.empty(), c.drops) << c.what;
    }

    // A kept graph tells of the link its load refused at every schedule it serves.
    ASSERT_NE(engine.KeptGraph(), nullptr);
    engine.ResetAfterFullCalc();
    EXPECT_EQ(Peer::m_bRefusedLink(engine), 0);
    const osgard::SGraphLines* kept = engine.KeptGraph();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Peer::m_bRefusedLink(engine), 1);
    EXPECT_EQ(kept->jobs.size(), 2u);
    EXPECT_EQ(kept->links.size(), 2u);
}

// Link lines added and removed reach the kept graph at the next schedule
// without a load: only those links are added or deleted, the new ones last.
// Once the graph refuses a link, a removal loads it anew.
TEST_F(EngineOnLines, KeptGraphTakesLinksAddedAndRemovedWithoutALoad)
{
    using Peer = osgard::CPlanRecalcEnginePeer;
    auto A = plan.AddJob(u"A", u"2");
    auto B = plan.AddJob(u"B", u"1");
    auto C = plan.AddJob(u"C", u"1");
    auto ab = plan.AddLink(A, B);
    kv::ComPtr<CGraphRecorder> graph;
    kv::CreateObject(graph.GetAddressOf());
    Peer::m_pGraph(engine) = graph.Get();
    ASSERT_NE(engine.KeptGraph(), nullptr);
    ASSERT_EQ(graph->nodes.size(), 3u);
    graph->nodes.clear();  // a load would add them again

    const GUID linksSet = Peer::m_guidLinksProperty(engine);
    auto note = [&](int kind, ILine* line) {
        auto item = NewItem(kind);
        item->SetMasterID(MasterID());
        item->SetPropertyID(linksSet);
        item->SetObjectID(IdOf(line));
        engine.NoteGraphChange(item);
        ASSERT_TRUE(Peer::m_bGraphKept(engine));
    };
    auto bc = plan.AddLink(B, C, u"2");
    auto ac = plan.AddLink(A, C);
    note(EK_LINE_INSERTED, bc.Get());
    note(EK_LINE_INSERTED, ac.Get());
    GUID removedID = IdOf(ab);
    kv::ComPtr<ILine> removed;
    ASSERT_EQ(plan.links->RemoveSubLine(removedID, removed.GetAddressOf()), S_OK);
    note(EK_LINE_REMOVED, removed.Get());

    const osgard::SGraphLines* kept = engine.KeptGraph();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(graph->nodes.empty());
    ASSERT_EQ(graph->deleted.size(), 1u);
    EXPECT_EQ(graph->deleted[0].guidBeginNode, IdOf(A));
    EXPECT_EQ(graph->deleted[0].guidEndNode, IdOf(B));
    ASSERT_EQ(graph->links.size(), 2u);
    EXPECT_EQ(graph->links[0].guidID, IdOf(bc));
    EXPECT_TRUE(graph->links[0].bDelayed);
    EXPECT_EQ(graph->links[1].guidID, IdOf(ac));
    ASSERT_EQ(kept->links.size(), 2u);
    ASSERT_EQ(kept->linkEnds.size(), 2u);
    EXPECT_EQ(kept->links[0].Get(), bc.Get());
    EXPECT_EQ(kept->linkEnds[1].begin, IdOf(A));
    EXPECT_EQ(kept->linkEnds[1].end, IdOf(C));
    EXPECT_EQ(Peer::m_bRefusedLink(engine), 0);

    // The same link again is refused and told of.
    auto again = plan.AddLink(A, C);
    note(EK_LINE_INSERTED, again.Get());
    ASSERT_NE(engine.KeptGraph(), nullptr);
    EXPECT_TRUE(graph->nodes.empty());
    EXPECT_EQ(Peer::m_bRefusedLink(engine), 1);
    // Without the first, the second is no longer refused: a load tells.
    ASSERT_EQ(plan.links->RemoveSubLine(IdOf(ac), removed.ReleaseAndGetAddressOf()), S_OK);
    note(EK_LINE_REMOVED, removed.Get());
    kept = engine.KeptGraph();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(graph->nodes.size(), 3u);
    ASSERT_EQ(kept->links.size(), 2u);
    EXPECT_EQ(graph->links.size(), 2u);
}
