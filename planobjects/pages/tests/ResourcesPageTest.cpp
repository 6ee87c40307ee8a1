// The project resources page over a material line of "Материалы" used by two
// jobs of the plan of ProjectPageTest.
#include "pages/ResourcesPropPage.h"

#include "PictureCheck.h"
#include "ProjectPageFixture.h"

#include <kvwin/commctrl.h>

namespace osgard::pages::test {

namespace {

using P = CResourcesPropPage;

// Fixture that owns one material line and drives the page over it. SetUp fills the line, Use
// attaches it to a job, OpenMaterial shows it, and Rows, Cell and Number read back what the page
// shows or the line stores. Changes to the line last for the whole test, so the order of calls
// inside a test matters.
class ResourcesPageTest : public ProjectPageTest<P> {
protected:
    void SetUp() override
    {
        // The base set-up comes first because plan.master and plan.types are read right after it.
        ProjectPageTest<P>::SetUp();
        kv::ComPtr<ILine> materials = MasterSet(plan.master.Get(), u"Материалы");
        ASSERT_TRUE(materials);
        material = AddLine(materials.Get(), plan.types.Get(), u"Материал");
        ASSERT_TRUE(material);
        PutCellText(material, u"Name", u"Цемент М400");
        PutCellText(material, u"Code", u"С-101");
        PutCellText(material, u"Unit", u"т");
        PutCellDouble(material, u"Price", 4.5);
        // The figures agree with one another: 3 used and 9.25 left make 12.25, and at a price of
        // 4.5 these give costs of 13.5, 41.625 and 55.125. The available 20 stands apart, so a
        // mixed-up field shows as a wrong text.
        PutCellDouble(material, u"TotalQuantity", 12.25);
        PutCellDouble(material, u"ActualQuantity", 3);
        PutCellDouble(material, u"RemainedQuantity", 9.25);
        PutCellDouble(material, u"AvailableQuantity", 20);
        PutCellDouble(material, u"TotalCost", 55.125);
        PutCellDouble(material, u"ActualCost", 13.5);
        PutCellDouble(material, u"RemainedCost", 41.625);
        const SYSTEMTIME start = Day(2026, 3, 2, 8), finish = Day(2026, 3, 6, 17);
        PutCellDate(material, u"StartDate", &start);
        PutCellDate(material, u"FinishDate", &finish);
    }
    // A material sub-line of the job, linked from the project's material line.
    void Use(IPlanJobLine* job, double volume, double rate, const SYSTEMTIME& start, const SYSTEMTIME& finish)
    {
        // The volume belongs to the job and the rate to its sub-line; the page is expected to list
        // their product as the quantity.
        job->SetVolume(volume);
        kv::ComPtr<ILine> sub = AddLine(kv::ComPtr<IPlanJobLine>(job).As<ILine>().Get(), plan.types.Get(), u"Материал");
        // A failed ASSERT leaves this helper but not the calling test, which then goes on without
        // the link.
        ASSERT_TRUE(sub);
        PutCellDouble(sub, u"Rate", rate);
        PutCellDouble(sub, u"Price", 4.5);
        PutCellDate(sub, u"StartDate", &start);
        PutCellDate(sub, u"FinishDate", &finish);
        // The link is made last, from the IDs of the job and of the sub-line that now exists.
        Link(IdOf(job), IdOf(sub));
    }
    // Appends a job and sub-line pair to the list held in the JobsGUID cell of the material.
    // Inserting at the current count keeps the pairs in the order of the calls, which the broken
    // link check relies on.
    void Link(const GUID& job, const GUID& sub)
    {
        kv::ComPtr<_IData> data;
        ASSERT_EQ(GetCellData(material, u"JobsGUID", data.GetAddressOf()), S_OK);
        kv::ComPtr<IJobsGuidList> list = data.As<IJobsGuidList>();
        ASSERT_TRUE(list);
        int count = 0;
        list->GetCount(&count);
        ASSERT_EQ(list->Insert(count, GuidObject(job), GuidObject(sub)), S_OK);
    }
    void OpenMaterial() { Open(std::vector<IUnknown*>{material.Get()}); }
    // Six columns per row: code, name, quantity, cost, start and finish, as the expected rows
    // below show.
    std::vector<std::vector<std::u16string>> Rows() { return ListTexts(GetDlgItem(dlg, P::IDC_JOBS), 6); }
    std::u16string Cell(const char16_t* name)
    {
        std::u16string text;
        GetCellText(material, name, text);
        return text;
    }
    double Number(const char16_t* name)
    {
        // No test stores -1, so if the read leaves the value untouched, the result cannot pass for
        // a stored 0.
        double value = -1;
        GetCellDouble(material, name, &value);
        return value;
    }

    kv::ComPtr<ILine> material;
};

using RowTexts = std::vector<std::vector<std::u16string>>;

}  // namespace

TEST_F(ResourcesPageTest, FieldsAndTheJobsThatUseTheResource)
{
    // Opened before Use has been called, so the job list has nothing to show.
    OpenMaterial();
    EXPECT_TRUE(Rows().empty()) << "a resource used by no job";
    struct {
        int id;
        const char16_t* text;
    } const fields[] = {
        {P::IDC_NAME, u"Цемент М400"},     {P::IDC_CODE, u"С-101"},
        {P::IDC_UNIT, u"т"},               {P::IDC_PRICE, u"4,5"},
        {P::IDC_TOTAL_QUANTITY, u"12,25"}, {P::IDC_ACTUAL_QUANTITY, u"3"},
        {P::IDC_REMAINED_QUANTITY, u"9,25"}, {P::IDC_AVAILABLE, u"20"},
        {P::IDC_TOTAL_COST, u"55,125"},    {P::IDC_ACTUAL_COST, u"13,5"},
        {P::IDC_REMAINED_COST, u"41,625"}, {P::IDC_START, u"02.03.2026"},
        {P::IDC_FINISH, u"06.03.2026"},
    };
    for (const auto& f : fields)
        EXPECT_EQ(Text(f.id), f.text) << f.id;
    // The page is closed while links are added and opened again afterwards, so the rows come from
    // a fresh load.
    page->Deactivate();

    first->SetCode(kv::Bstr(u"01"));
    second->SetCode(kv::Bstr(u"02"));
    // With a price of 4.5, the first job needs 10 * 0.5 = 5 units costing 22.5, and the second 4 *
    // 2 = 8 units costing 36.
    Use(first.Get(), 10, 0.5, Day(2026, 3, 2, 8), Day(2026, 3, 6, 17));
    Use(second.Get(), 4, 2, Day(2026, 3, 2, 8), Day(2026, 3, 4, 17));
    OpenMaterial();
    EXPECT_EQ(Rows(), (RowTexts{{u"01", u"Кладка стен", u"5", u"22,5", u"02.03.2026", u"06.03.2026"},
                            {u"02", u"Монтаж перекрытий", u"8", u"36", u"02.03.2026", u"04.03.2026"}}));
    page->Deactivate();

    // A link to a job that is gone ends the list there.
    ResourcesPageTest::Link(IdOf(plan.links.Get()), IdOf(plan.links.Get()));
    // This link is valid but stands after the broken one. Two rows mean that reading stopped at
    // the broken link; skipping over it would give three.
    Use(third.Get(), 1, 1, Day(2026, 3, 2, 8), Day(2026, 3, 3, 17));
    OpenMaterial();
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(ResourcesPageTest, ApplyWritesTheEditableFields)
{
    struct Case {
        const char* what;
        const char16_t *name, *code, *unit, *price, *available;
        // What the line must hold after Apply. An emptied name is stored as empty and emptied
        // numbers as 0, while an emptied code or unit keeps its former value.
        const char16_t *storedName, *storedCode, *storedUnit;
        double storedPrice, storedAvailable;
    } const cases[] = {
        {"edited", u"Песок", u"П-1", u"м3", u"2.5", u"7", u"Песок", u"П-1", u"м3", 2.5, 7},
        {"a comma reads as a point", u"Песок", u"П-1", u"м3", u"2,5", u"7,25", u"Песок", u"П-1", u"м3", 2.5, 7.25},
        {"cleared fields", u"", u"", u"", u"", u"", u"", u"П-1", u"м3", 0, 0},
    };
    // The cases share one material line and depend on their order: the last one expects the code
    // and unit written by the case before it, not those from SetUp.
    for (const Case& c : cases) {
        OpenMaterial();
        // Drops the notices gathered while opening, so that the count below covers just the five
        // edits.
        site->statuses.clear();
        kv::win::SetField(dlg, P::IDC_NAME, c.name);
        kv::win::SetField(dlg, P::IDC_CODE, c.code);
        kv::win::SetField(dlg, P::IDC_UNIT, c.unit);
        kv::win::SetField(dlg, P::IDC_PRICE, c.price);
        kv::win::SetField(dlg, P::IDC_AVAILABLE, c.available);
        EXPECT_GE(site->statuses.size(), 5u) << c.what << ": each edit pulses";
        ASSERT_EQ(page->Apply(), S_OK);
        EXPECT_EQ(Cell(u"Name"), c.storedName) << c.what;
        EXPECT_EQ(Cell(u"Code"), c.storedCode) << c.what;
        EXPECT_EQ(Cell(u"Unit"), c.storedUnit) << c.what;
        EXPECT_DOUBLE_EQ(Number(u"Price"), c.storedPrice) << c.what;
        EXPECT_DOUBLE_EQ(Number(u"AvailableQuantity"), c.storedAvailable) << c.what;
        page->Deactivate();
    }
}

TEST_F(ResourcesPageTest, ALineOutsideAMasterIsNotWrittenOver)
{
    // Created directly and never added to a set, so the line has no master above it.
    kv::ComPtr<ILine> loose;
    ASSERT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, ILine::iid, loose.PutVoid()), S_OK);
    Open(std::vector<IUnknown*>{loose.Get()});
    for (int id : {P::IDC_NAME, P::IDC_CODE, P::IDC_UNIT, P::IDC_PRICE, P::IDC_AVAILABLE})
        EXPECT_FALSE(Enabled(id)) << id;
    // Having nothing it may write is not an error for Apply.
    EXPECT_EQ(page->Apply(), S_OK);
    page->Deactivate();
    // A job line is a line too, but has no resource cells the page could fill.
    Open(std::vector<IUnknown*>{material.Get(), material.Get()});
    // Two selected objects, here the same line twice, also close the name field, and Apply must
    // leave the stored name and price as they were.
    EXPECT_FALSE(Enabled(P::IDC_NAME));
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(Cell(u"Name"), u"Цемент М400");
    EXPECT_DOUBLE_EQ(Number(u"Price"), 4.5);
}

TEST_F(ResourcesPageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    first->SetCode(kv::Bstr(u"01"));
    second->SetCode(kv::Bstr(u"02"));
    Use(first.Get(), 10, 0.5, Day(2026, 3, 2, 8), Day(2026, 3, 6, 17));
    Use(second.Get(), 4, 2, Day(2026, 3, 2, 8), Day(2026, 3, 4, 17));
    OpenMaterial();
    // Lets queued window messages be handled before the picture is compared.
    kv::win::PumpMessages();
    // The comparison returns a description of the difference; an empty string means a match.
    const std::string problem = common::test::CompareWithReference(
        frame, std::string(KV_SOURCE_DIR) + "/planobjects/pages/tests/render/resources_page.png",
        "resources_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace osgard::pages::test
