// The view's model against the plan form: rows in outline order, header and
// closing rows, IDs across refreshes, pending type choices, invisible rows,
// the labour-cost rule, and change batches delivered by hand and by the
// host's event service.
#include "ViewFixture.h"

#include <kvcom/object.h>
#include <kvcom/text.h>

namespace tavrin::view::test {
namespace {

// The line view type chosen in PendingLineTypeChoiceIsTakenOnce. Its row dumps as "Затраты" with
// five cells, where a job otherwise gives "Работа" with six, so the choice is visible in the dump.
constexpr GUID kCostsLineViewType = kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E14");

// A batch of change items, read once by the view.
class CBatch : public kv::ComImpl<CBatch, IChangeContext> {
public:
    // An entry may be null; Next then answers S_OK with a null item, which the view has to step
    // over.
    std::vector<kv::ComPtr<IEventItem>> items;
    // Makes Next fail before its first item, whatever the batch holds.
    bool failAtOnce = false;
    size_t next = 0;
    HRESULT Next(IEventItem** item) noexcept override
    {
        if (failAtOnce)
            return E_FAIL;
        // The end of the batch is S_FALSE, a success code, so a reader must compare with S_OK and
        // not just test for failure.
        if (next >= items.size())
            return S_FALSE;
        *item = items[next].Get();
        // The caller receives a reference of its own and releases it; the batch keeps the one in
        // items.
        if (*item)
            (*item)->AddRef();
        ++next;
        return S_OK;
    }
    HRESULT Reset() noexcept override
    {
        next = 0;
        return S_OK;
    }
    HRESULT GetStamp(int* stamp) noexcept override { return *stamp = 0, S_OK; }
    // Counts the whole batch, not what is left to read.
    HRESULT GetCount(int* count) noexcept override { return *count = int(items.size()), S_OK; }

protected:
    ~CBatch() override = default;
};

class ViewModel : public ViewFixture {
protected:
    // Without a parent the job goes to the top level of the outline; with one it becomes a child
    // and its row is one level deeper.
    kv::ComPtr<ILine> Job(const char* number, const char* name, ILine* parent = nullptr)
    {
        return korvelt::InsertJob(*plan, parent ? parent : plan->Jobs(), number, name, "5дн");
    }
    GUID MasterId()
    {
        GUID id{};
        plan->Master()->GetID(&id);
        return id;
    }
    GUID FormId()
    {
        GUID id{};
        plan->Form()->GetID(&id);
        return id;
    }
    kv::ComPtr<IEventItem> Item(int kind, const GUID& form, const GUID& master, const GUID& property,
                                const GUID& object, int code = 0)
    {
        kv::ComPtr<IEventItem> item;
        // An EXPECT and not an ASSERT, because an ASSERT can only be used in a function that
        // returns void.
        EXPECT_EQ(plan->Events()->CreateItem(&item), S_OK);
        item->SetKind(kind);
        item->SetFormID(form);
        item->SetMasterID(master);
        item->SetPropertyID(property);
        item->SetObjectID(object);
        item->SetCode(code);
        return item;
    }
    // The data cell's ID travels as the item's code. These tests use 102, the data cell behind the
    // name.
    kv::ComPtr<IEventItem> CellChanged(ILine* line, int dataCell)
    {
        return Item(EK_CELL_CHANGED, FormId(), MasterId(), kLinesProperty, IdOf(line), dataCell);
    }
    // Ends a round of changes: the view only collects the items before it and shows them when this
    // one arrives.
    kv::ComPtr<IEventItem> Refresh() { return Item(EK_VIEWS_REFRESH, GUID{}, GUID{}, GUID{}, GUID{}); }
    // Hands the items to the view directly, in the order given and without the host's event
    // service, so a test decides exactly what one batch holds.
    static HRESULT Deliver(CTableFormViewObject* view, std::vector<kv::ComPtr<IEventItem>> items)
    {
        kv::ComPtr<CBatch> batch;
        kv::CreateObject(&batch);
        batch->items = std::move(items);
        return view->OnEvents(batch.Get());
    }
    // Changes the plan's data only. The view goes on showing the old name until a change item and
    // a refresh reach it, or its content is built anew.
    static void SetName(ILine* line, const char* name) { korvelt::SetCell(line, "Name", name); }

    static constexpr GUID kLinesProperty = kv::MakeGuid("CBA955BA-CA70-431E-A0DE-3F56111914C9");
};

TEST_F(ViewModel, MasterShowsHeaderLinesInOutlineOrderAndClosingRow)
{
    kv::ComPtr<CTableFormViewObject> empty = MakeView();
    // An empty plan still gives a header and a closing row. The IDs count from 0 in each view, so
    // the second view below starts from 0 again.
    EXPECT_EQ(Dump(empty.Get()), "M0\n  0 header L0 cells=6\n  1 closing L1 cells=1\n");

    // The child is inserted under the group before the next top-level job, and the dump shows the
    // outline order: the group, its child at level 2, then the other job with its resource.
    auto group = Job("1", "Коробка");
    Job("2", "Кладка", group.Get());
    auto job = Job("3", "Кровля");
    korvelt::AddResource(*plan, job.Get(), {u"Материал", "M1", "Кирпич", "шт", 2, 10});
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    EXPECT_EQ(Dump(view.Get()),
              "M0\n"
              "  0 header L0 cells=6\n"
              "  1 Работа L1 cells=6\n"
              "  2 Работа L2 cells=6\n"
              "  3 Работа L1 cells=6\n"
              "  4 Материал L2 cells=5\n"
              "  5 closing L1 cells=1\n");
    const std::vector<std::string> texts = CellTexts(view.Get(), job.Get());
    // Stops the test before the texts are read by index. Index 1 is the number and index 2 the
    // name, which the other tests rely on.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "Работа");
    EXPECT_EQ(texts[1], "3");
    EXPECT_EQ(texts[2], "Кровля");
}

TEST_F(ViewModel, RefreshingLinesRenumbersOnlyHeaderAndClosingRows)
{
    auto job = Job("1", "Кладка");
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    // The counter goes on from where it was. The first build used 0, 1 and 2; this refresh gives
    // the header 3 and the closing row 4, and the next one 5 and 6. The job's row keeps 1, so an
    // ID held for it stays valid.
    view->Source().RefreshModel(RF_LINES, nullptr);
    EXPECT_EQ(Dump(view.Get()), "M0\n  3 header L0 cells=6\n  1 Работа L1 cells=6\n  4 closing L1 cells=1\n");
    view->Source().RefreshModel(RF_LINES, nullptr);
    EXPECT_EQ(Dump(view.Get()), "M0\n  5 header L0 cells=6\n  1 Работа L1 cells=6\n  6 closing L1 cells=1\n");
    // The master view stays the same object with the same ID.
    view->Source().RefreshModel(RF_MASTERS, nullptr);
    EXPECT_EQ(view->Model().MasterViews().front()->masterViewId, 0);
}

TEST_F(ViewModel, PendingLineTypeChoiceIsTakenOnce)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    auto job = Job("1", "Кладка");
    // The choice is left before the job has a row, because it is looked up when the row is made in
    // UpdateContent.
    view->Source().AddLineTypeChoice(MasterId(), IdOf(job.Get()), kShippedMasterViewType, kCostsLineViewType);
    view->UpdateContent();
    EXPECT_EQ(Dump(view.Get()), "M0\n  2 header L0 cells=6\n  3 Затраты L1 cells=5\n  4 closing L1 cells=1\n");
    GUID a{}, b{};
    // Making the row used the choice up, so asking again finds nothing.
    EXPECT_FALSE(view->Source().TakeLineTypeChoice(MasterId(), IdOf(job.Get()), &a, &b));
}

TEST_F(ViewModel, LineViewTypeWithoutTheVisibleBitGivesARowWithoutCells)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    ASSERT_EQ(view->Source().TableTypeManager()->GetMasterViewTypeInfo(kShippedMasterViewType, &master), S_OK);
    kv::ComPtr<ILineTblViewTypeInfo> jobs;
    ASSERT_EQ(master->GetLineViewTypeInfo(kJobLineViewType, &jobs), S_OK);
    // The value 2 leaves the visible bit out. The row is still made and takes the ID 3, but it
    // gets no cells.
    jobs->SetFlags(2);
    Job("1", "Кладка");
    view->UpdateContent();
    EXPECT_EQ(Dump(view.Get()), "M0\n  2 header L0 cells=6\n  3 Работа L1 cells=0\n  4 closing L1 cells=1\n");
}

TEST_F(ViewModel, MissingMasterViewTypeShowsAnEmptyMasterWithAHiddenHeader)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    Job("1", "Кладка");
    // The master view's type is deleted after the master view was made.
    ASSERT_EQ(view->Source().TableTypeManager()->DeleteMasterViewType(kShippedMasterViewType), S_OK);
    // Without its type the master view cannot make a job row. The header is still there but
    // without cells, and the dump shows it as a closing row at level 0, so its visibility is
    // checked separately.
    view->Source().RefreshModel(RF_LINES, nullptr);
    EXPECT_EQ(Dump(view.Get()), "M0\n  2 closing L0 cells=0\n  3 closing L1 cells=1\n");
    EXPECT_FALSE(view->Model().MasterViews().front()->lineViews.front()->IsVisible());
}

TEST_F(ViewModel, LabourCostLineShowsPriceTimesRateInDataCellThirteen)
{
    auto job = Job("1", "Кладка");
    // The rule goes by the exact name: one trailing blank is enough to turn it off. Where it
    // applies, the text is price times rate, 2.5 * 4 = 10; a null expectation means that the cell
    // shows its own data.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"Трудозатраты рабочих", "10"}, {"Трудозатраты рабочих ", nullptr}, {"Прочие", nullptr}};
    std::vector<kv::ComPtr<ILine>> lines;
    for (const Case& c : cases) {
        auto line = korvelt::AddResource(*plan, job.Get(), {u"Затраты", "", c.name, "чел.-ч", 4, 1});
        korvelt::SetCell(line.Get(), "Rate", "4");
        korvelt::SetCell(line.Get(), "TotalPrice", "2.5");
        lines.push_back(line);
    }
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> texts = CellTexts(view.Get(), lines[i].Get());
        ASSERT_EQ(texts.size(), 5u) << cases[i].name;
        if (cases[i].expected) {
            EXPECT_EQ(texts[3], cases[i].expected) << cases[i].name;
        } else {
            // The expected text is read from data cell 13 itself, so the test does not depend on
            // what the plan puts there.
            kv::Bstr own;
            kv::ComPtr<ICell> cell;
            kv::ComPtr<_IData> data;
            lines[i]->GetCellByID(13, &cell);
            cell->GetData(&data);
            data->get_String(&own);
            EXPECT_EQ(texts[3], own.Utf8()) << cases[i].name;
        }
    }
}

TEST_F(ViewModel, CellChangesWaitForTheViewsRefreshItem)
{
    auto job = Job("1", "Кладка");
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    SetName(job.Get(), "Штукатурка");
    // Collecting a change is a success in itself, though nothing shown has moved yet.
    EXPECT_EQ(Deliver(view.Get(), {CellChanged(job.Get(), 102)}), S_OK);
    EXPECT_EQ(CellTexts(view.Get(), job.Get())[2], "Кладка");
    EXPECT_EQ(Deliver(view.Get(), {Refresh()}), S_OK);
    EXPECT_EQ(CellTexts(view.Get(), job.Get())[2], "Штукатурка");
    // Applied changes must leave the pending set, or the next refresh would apply them again.
    EXPECT_TRUE(view->Source().PendingChanges().Empty());
}

TEST_F(ViewModel, ItemsTheViewDoesNotShowAreDropped)
{
    auto job = Job("1", "Кладка");
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    // An ID that belongs to nothing in the plan. It stands in for the form, the master, the
    // property or the line in turn.
    const GUID other = kv::MakeGuid("0D000000-0000-0000-0000-000000000001");
    // Each of the first five items differs in one field from a change the view would accept, so
    // each one tests a single condition.
    struct Case {
        const char* name;
        kv::ComPtr<IEventItem> item;
    } cases[] = {
        {"another form", Item(EK_CELL_CHANGED, other, MasterId(), kLinesProperty, IdOf(job.Get()), 102)},
        {"a master not shown", Item(EK_CELL_CHANGED, FormId(), other, kLinesProperty, IdOf(job.Get()), 102)},
        {"another property", Item(EK_CELL_CHANGED, FormId(), MasterId(), other, IdOf(job.Get()), 102)},
        {"a data cell no cell shows", CellChanged(job.Get(), 124)},
        {"a line not shown", Item(EK_CELL_CHANGED, FormId(), MasterId(), kLinesProperty, other, 102)},
        {"removal of a master not shown", Item(EK_MASTER_REMOVED, FormId(), other, GUID{}, GUID{})},
        {"removal of a line of another property", Item(EK_LINE_REMOVED, FormId(), MasterId(), other, other)},
        {"an unknown kind", Item(999, FormId(), MasterId(), kLinesProperty, IdOf(job.Get()), 102)},
    };
    // The pending set is checked after every item, so a wrongly kept one is reported under its own
    // name.
    for (const Case& c : cases) {
        EXPECT_FALSE(view->Source().CollectChange(c.item.Get())) << c.name;
        EXPECT_TRUE(view->Source().PendingChanges().Empty()) << c.name;
    }
    // A line of a master the view does not show yet is kept for its arrival.
    view->Source().CollectChange(Item(EK_LINE_INSERTED, FormId(), other, kLinesProperty, IdOf(job.Get())).Get());
    // Unlike a cell change, an insertion for an unknown master is kept, since that master may
    // still come into view.
    EXPECT_EQ(view->Source().PendingChanges().insertedLines.size(), 1u);
}

TEST_F(ViewModel, BadBatchesAnswerOkAndChangeNothing)
{
    auto job = Job("1", "Кладка");
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    const std::string before = Dump(view.Get());
    // The plan now differs from the view, so a batch that refreshed by mistake would show up as
    // the new name.
    SetName(job.Get(), "Штукатурка");
    EXPECT_EQ(view->OnEvents(nullptr), S_OK);
    // The nulls stand before and after an item of unknown kind, so neither may be taken for an
    // error or for the end of the batch.
    EXPECT_EQ(Deliver(view.Get(), {nullptr, Item(12345, FormId(), GUID{}, GUID{}, GUID{}), nullptr}), S_OK);
    kv::ComPtr<CBatch> failing;
    kv::CreateObject(&failing);
    failing->failAtOnce = true;
    // These two items would update the name if they were read. The old name at the end shows that
    // the view stopped at the failure.
    failing->items = {CellChanged(job.Get(), 102), Refresh()};
    EXPECT_EQ(view->OnEvents(failing.Get()), S_OK);
    EXPECT_EQ(Dump(view.Get()), before);
    EXPECT_EQ(CellTexts(view.Get(), job.Get())[2], "Кладка");
}

TEST_F(ViewModel, OnlyTheFirstCellViewOfADataCellFollowsAChange)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    kv::ComPtr<ILineTblViewTypeInfo> jobs;
    ASSERT_EQ(view->Source().TableTypeManager()->GetLineViewTypeInfo(kShippedMasterViewType, kJobLineViewType, &jobs), S_OK);
    kv::ComPtr<ICellTblViewTypeInfo> second;
    // The new cell type is added after the shipped six, so its text is at index 6. Both it and
    // index 2 show data cell 102.
    ASSERT_EQ(jobs->CreateCellViewType(&second), S_OK);
    second->SetDataCellID(102);
    second->SetCoords(0, 100, 100, 100);
    auto job = Job("1", "Кладка");
    view->UpdateContent();
    SetName(job.Get(), "Штукатурка");
    // A change item reaches the first cell view of its data cell and no further, so index 6 keeps
    // the old name. Only building the content anew reads the data for every cell.
    Deliver(view.Get(), {CellChanged(job.Get(), 102), Refresh()});
    std::vector<std::string> texts = CellTexts(view.Get(), job.Get());
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[2], "Штукатурка");
    EXPECT_EQ(texts[6], "Кладка");
    view->UpdateContent();
    texts = CellTexts(view.Get(), job.Get());
    EXPECT_EQ(texts[2], "Штукатурка");
    EXPECT_EQ(texts[6], "Штукатурка");
}

TEST_F(ViewModel, NewDurationBringsNewDatesAfterTheBatchIsDelivered)
{
    auto job = Job("1", "Кладка");
    // The dates are calculated before the view is made, so that the first texts are real dates to
    // compare with.
    plan->Recalculate();
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    const std::vector<std::string> before = CellTexts(view.Get(), job.Get());
    korvelt::SetCell(job.Get(), "Duration", "10дн");
    // No batch is delivered by hand here: the new texts arrive through the host's event service
    // during the recalculation.
    plan->Recalculate();
    const std::vector<std::string> after = CellTexts(view.Get(), job.Get());
    ASSERT_EQ(after.size(), 6u);
    EXPECT_NE(after[3], before[3]);
    EXPECT_NE(after[5], before[5]);
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data;
    kv::Bstr finish;
    // Data cell 109 is the one shown at index 5. Comparing with its own string proves that the new
    // text is the current value and not just a different one.
    job->GetCellByID(109, &cell);
    cell->GetData(&data);
    data->get_String(&finish);
    EXPECT_EQ(after[5], finish.Utf8());
}

TEST(CellNumbers, FormatWithTwoDecimalsInTheUsersLocale)
{
    // Values are rounded to two places and trailing zeros dropped: 1234.567 gives 1234.57, 0.004
    // gives 0 and 12.50 gives 12.5. Thousands are not separated, and Russian uses a decimal comma.
    struct Case {
        const char* language;
        double value;
        const char* expected;
    } cases[] = {
        {"en", 2, "2"},           {"en", 2.5, "2.5"},  {"en", 0.004, "0"}, {"en", 1234.567, "1234.57"},
        {"en", 12.50, "12.5"},    {"ru", 2.5, "2,5"},  {"ru", 12.0, "12"},
    };
    for (const Case& c : cases) {
        // FormatCellNumber takes no language, it uses the one set here, so this has to come before
        // each call.
        kv::SetUserLanguage(c.language);
        EXPECT_EQ(kv::ToUtf8(FormatCellNumber(c.value)), c.expected) << c.language << " " << c.value;
    }
    kv::SetUserLanguage("");
}

}  // namespace
}  // namespace tavrin::view::test
