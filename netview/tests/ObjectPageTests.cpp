// The object and link view type pages as the designer shows them, with the
// box layout editor and the cell list driven by messages, injected mouse
// input and the scripted user's menu choices.
#include "PageSupport.h"

#include "CellViewListCtrl.h"
#include "LineViewCtrl.h"
#include "LinkNetViewTypeInfoPage.h"
#include "ObjectNetViewTypeInfoPage.h"
#include "PictureCheck.h"
#include "Resources.h"

#include <kvcom/text.h>

#include <array>

namespace nodrel::test {
namespace {

using ObjectPage = CObjectNetViewTypeInfoPage;
using LinkPage = CLinkNetViewTypeInfoPage;

// The control writes into the local buffer, at most 128 characters with the terminator, so longer
// text comes back cut. The row travels in WPARAM, while the column has to be in iSubItem.
std::u16string ListText(HWND list, int row, int column)
{
    char16_t text[128] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Fixture with an object view type whose line type and master type are set before a page exists,
// so the page finds both when it fills its lists. Tests call OpenObject themselves, which leaves
// them room to prepare the object or the drawing first.
class ObjectPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ASSERT_EQ(net->CreateObjectViewType(&object), S_OK);
        object->SetDataLineTypeID(kJobLineType);
        object->SetDataMasterTypeID(kPlanMaster);
        page = NewPage<ObjectPage>();
    }
    // Fills in the two child window handles the tests send messages to; both stay null until this
    // has run.
    void OpenObject()
    {
        Open(page.Get(), object.Get());
        editor = GetDlgItem(dialog, ObjectPage::IDC_BOX_EDITOR);
        list = GetDlgItem(dialog, ObjectPage::IDC_CELL_LIST);
        ASSERT_TRUE(editor && list);
    }
    // Gives a cell's left, top, right and bottom edges in percent of the box, read from the object
    // and not from the editor. All four are -1 when the object has no cell with this ID.
    std::array<int, 4> Coords(int id)
    {
        kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
        std::array<int, 4> c{-1, -1, -1, -1};
        if (SUCCEEDED(object->GetCellViewCellInfo(id, &cell)))
            cell->GetCoords(&c[0], &c[1], &c[2], &c[3]);
        return c;
    }
    // Starts from -2 because -1 is a real answer, meaning a cell with no data cell chosen; -2
    // therefore means that the view cell itself was not found.
    int DataCell(int id)
    {
        kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
        int data = -2;
        if (SUCCEEDED(object->GetCellViewCellInfo(id, &cell)))
            cell->GetDataCellID(&data);
        return data;
    }
    int SelectedCell() { return int(SendMessageW(editor, NVM_SELECTED, 0, 0)); }
    // Right click on a layout point of the editor with the scripted user's
    // menu answer.
    void SplitAt(int x, int y, UINT command)
    {
        // The answer has to be queued before the click, because the menu opens and asks for its
        // choice while the click is being handled.
        kv::win::QueuePopupMenuAnswer(command);
        const POINT at = kv::win::ClientPoint(editor, x, y);
        kv::win::MouseDown(kv::win::Button::Right, at.x, at.y);
        kv::win::MouseUp(kv::win::Button::Right, at.x, at.y);
        kv::win::PumpMessages();
    }

    kv::ComPtr<IObjectNetViewTypeInfo> object;
    kv::ComPtr<ObjectPage> page;
    HWND editor = nullptr;
    HWND list = nullptr;
};

TEST_F(ObjectPageTest, EditorSelectsTheTopLeftCellAndTheListShowsIt)
{
    OpenObject();
    char16_t cls[64] = {};
    GetClassNameW(editor, cls, 64);
    EXPECT_EQ(std::u16string(cls), u"ObjectViewWndClass");
    GetClassNameW(list, cls, 64);
    EXPECT_EQ(std::u16string(cls), u"ObjectCellViewListWndClass");
    EXPECT_EQ(SelectedCell(), 0);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(ListText(list, 0, 0), u"№ вида ячейки");
    EXPECT_EQ(ListText(list, 0, 1), u"0");
    EXPECT_EQ(ListText(list, 1, 0), u"Ячейка данных");
    // A data cell is shown as its name followed by its number in brackets, as in "Number (100)"
    // further down. With no cell of that number in the line type there is no name, and just "(0)"
    // remains.
    EXPECT_EQ(ListText(list, 1, 1), u"(0)") << "the job line has no cell 0";
    auto* control = CLineViewCtrl::FromHandle(editor);
    ASSERT_TRUE(control);
    // A single cell that fills the box contributes only the outer boundaries, 0 and 100 percent.
    std::vector<int> rows = control->Layout().Rows();
    EXPECT_EQ(rows, (std::vector<int>{0, 100}));
}

TEST_F(ObjectPageTest, ContextMenuSplitsTheCellUnderThePoint)
{
    OpenObject();
    SplitAt(60, 60, ID_SPLIT_NEW_RIGHT);
    ASSERT_FALSE(kv::win::PopupMenuLog().empty());
    EXPECT_TRUE(kv::win::PopupMenuLog().back().flags & TPM_RIGHTBUTTON);
    // The only cell covered {0, 0, 100, 100}. Splitting it to the right leaves cell 0 the half
    // from 0 to 50 and gives the new cell 1 the half from 50 to 100.
    EXPECT_EQ(Coords(0), (std::array{0, 0, 50, 100}));
    EXPECT_EQ(Coords(1), (std::array{50, 0, 100, 100}));
    EXPECT_EQ(SelectedCell(), 1) << "the new cell is selected";
    EXPECT_EQ(ListText(list, 0, 1), u"1") << "and the list shows it";
    // The edge at 50 belongs to both cells but is listed once, so two cells side by side give
    // three boundaries and not four.
    std::vector<int> columns;
    for (const ColumnBoundary& c : CLineViewCtrl::FromHandle(editor)->Layout().Columns())
        columns.push_back(c.percent);
    EXPECT_EQ(columns, (std::vector<int>{0, 50, 100}));

    // Outside every cell (the ruler) no menu opens.
    const size_t menus = kv::win::PopupMenuLog().size();
    // The log still holds the menu of the first split, so its length is compared with the earlier
    // one instead of being expected to be empty.
    SplitAt(60, 10, ID_SPLIT_NEW_TOP);
    EXPECT_EQ(kv::win::PopupMenuLog().size(), menus);
}

TEST_F(ObjectPageTest, RulerDragMovesTheSharedEdge)
{
    OpenObject();
    SplitAt(60, 60, ID_SPLIT_NEW_RIGHT);
    auto* control = CLineViewCtrl::FromHandle(editor);
    // Boundary 1 is the shared edge at 50 percent, between the outer ones at 0 and 100. Its pixel
    // counts from the left side of the box, and kOrigin shifts it to a layout point of the editor.
    const int middle = control->Layout().Columns()[1].pixel + CBoxLayout::kOrigin;
    const int width = control->Layout().BoxWidth();
    // Presses two pixels beside the edge, so the grab has to accept a near miss, and at height 10,
    // which is in the ruler and not in a cell.
    const POINT down = kv::win::ClientPoint(editor, middle + 2, 10);
    const POINT to = kv::win::ClientPoint(editor, CBoxLayout::kOrigin + width / 4, 10);
    kv::win::MouseDown(kv::win::Button::Left, down.x, down.y);
    kv::win::MouseMove(to.x, to.y);
    kv::win::MouseUp(kv::win::Button::Left, to.x, to.y);
    kv::win::PumpMessages();
    // Both cells must follow the drag: if only one of them moved, a gap or an overlap would open
    // between them.
    EXPECT_EQ(Coords(0)[2], Coords(1)[0]);
    // A quarter of the width is cut to whole pixels and then turned back into percent, which can
    // lose one. With a width of 410, for example, 410 / 4 gives 102, and 102 * 100 / 410 gives 24.
    EXPECT_GE(Coords(0)[2], 24);
    EXPECT_LE(Coords(0)[2], 25);
    // A capture still held after the button is up would keep drawing all mouse input to its
    // window.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ObjectPageTest, DataCellIsChosenFromTheLineTypesCells)
{
    OpenObject();
    auto* control = CCellViewListCtrl::FromHandle(list);
    ASSERT_TRUE(control);
    control->EditRow(CCellViewListCtrl::kDataCellRow);
    HWND pick = control->PickList();
    ASSERT_TRUE(pick && IsWindowVisible(pick));
    char16_t first[64] = {};
    SendMessageW(pick, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
    // The entry for no data cell comes first, which is why the second half of the test can select
    // it by index 0.
    EXPECT_EQ(std::u16string(first), u"<Нет>");
    const LRESULT number =
        SendMessageW(pick, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(u"Number"));
    ASSERT_GE(number, 0);
    SendMessageW(pick, LB_SETCURSEL, WPARAM(number), 0);
    // LB_SETCURSEL moves the selection without notifying the parent, so the command that a user's
    // pick would cause is sent to the list by hand.
    SendMessageW(list, WM_COMMAND, MAKEWPARAM(501, 2), reinterpret_cast<LPARAM>(pick));
    EXPECT_EQ(DataCell(0), 100);
    EXPECT_EQ(ListText(list, 1, 1), u"Number (100)");

    control->EditRow(CCellViewListCtrl::kDataCellRow);
    SendMessageW(pick, LB_SETCURSEL, 0, 0);
    SendMessageW(list, WM_COMMAND, MAKEWPARAM(501, 2), reinterpret_cast<LPARAM>(pick));
    // Choosing "<Нет>" stores -1, not 0, since 0 would be shown as the number of a data cell.
    EXPECT_EQ(DataCell(0), -1);
    EXPECT_EQ(ListText(list, 1, 1), u"<Нет>");
}

TEST_F(ObjectPageTest, ListsFollowTheMasterAndLineTypes)
{
    OpenObject();
    EXPECT_EQ(Selected(ObjectPage::IDC_MASTER), u"План");
    const std::vector<std::u16string> properties = Entries(ObjectPage::IDC_PROPERTY);
    EXPECT_NE(std::find(properties.begin(), properties.end(), u"РаботыРесурсы"), properties.end());
    EXPECT_EQ(Selected(ObjectPage::IDC_LINE_TYPE), u"Работа");
    EXPECT_EQ(Selected(ObjectPage::IDC_NAME_CELL), u"Нет");
    Choose(ObjectPage::IDC_NAME_CELL, u"Name");
    // Starts from 0, which is neither of the expected results, so a getter that wrote nothing
    // would not pass.
    int cell = 0;
    object->GetNameCellID(&cell);
    EXPECT_EQ(cell, 102);
    Choose(ObjectPage::IDC_NAME_CELL, u"Нет");
    object->GetNameCellID(&cell);
    EXPECT_EQ(cell, -1);
    Choose(ObjectPage::IDC_PROPERTY, u"РаботыРесурсы");
    GUID id{};
    object->GetObjectPropID(&id);
    EXPECT_EQ(id, kJobsProperty);
    Choose(ObjectPage::IDC_MASTER, u"Нет");
    // Without a master type there are no properties to offer, so the list shrinks to "Нет". That
    // refill must not write to the object, as the next check shows.
    EXPECT_EQ(Entries(ObjectPage::IDC_PROPERTY), std::vector<std::u16string>{u"Нет"});
    object->GetObjectPropID(&id);
    EXPECT_EQ(id, kJobsProperty) << "the stored property stays";
    Choose(ObjectPage::IDC_LINE_TYPE, u"Связь");
    EXPECT_EQ(Entries(ObjectPage::IDC_ID_CELL).size(), 7u);
    EXPECT_TRUE(site.changed.empty()) << "only the name is reported";
}

TEST_F(ObjectPageTest, PictureMatchesTheReference)
{
    // Drawing is set up before the page opens, because OpenObject already pumps messages and so
    // lets the page paint.
    common::test::InstallDrawing();
    object->SetDataLineTypeID(kJobLineType);
    OpenObject();
    SplitAt(60, 60, ID_SPLIT_NEW_RIGHT);
    SplitAt(200, 60, ID_SPLIT_NEW_BOTTOM);
    kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
    ASSERT_EQ(object->GetCellViewCellInfo(0, &cell), S_OK);
    // 102 is the "Name" cell of the job line type. It is set on the object directly, past the
    // page, so the editor learns of the change only through the NVM_REFRESH that follows.
    cell->SetDataCellID(102);
    SendMessageW(editor, NVM_REFRESH, 0, 0);
    kv::win::PumpMessages();
    // The result is a description of the difference, and an empty one means that the pictures
    // match.
    std::string problem = common::test::CompareWithReference(
        frame, std::string(NODREL_TEST_DIR) + "/render/object_page.png", "object_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

// Unlike the object fixture this one sets neither a master type nor a line type, so a page opens
// with nothing but "Нет" to choose as a cell until a test picks a line type.
class LinkPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ASSERT_EQ(net->CreateLinkViewType(&link), S_OK);
        page = NewPage<LinkPage>();
    }

    kv::ComPtr<ILinkNetViewTypeInfo> link;
    kv::ComPtr<LinkPage> page;
};

TEST_F(LinkPageTest, CellsOfTheLinkLineAndTheirNoneValue)
{
    Open(page.Get(), link.Get());
    EXPECT_EQ(Selected(LinkPage::IDC_BEGIN_CELL), u"Нет") << "a new type's -1";
    EXPECT_EQ(Entries(LinkPage::IDC_BEGIN_CELL), std::vector<std::u16string>{u"Нет"});
    Choose(LinkPage::IDC_LINE_TYPE, u"Связь");
    GUID id{};
    link->GetDataLineTypeID(&id);
    EXPECT_EQ(id, kLinkLineType);
    // "Нет" stays in the list when a line type is chosen, and the link line type adds its six
    // cells: 1 + 6 = 7.
    EXPECT_EQ(Entries(LinkPage::IDC_BEGIN_CELL).size(), 7u);
    Choose(LinkPage::IDC_BEGIN_CELL, u"StartJobID");
    Choose(LinkPage::IDC_END_CELL, u"FinishJobID");
    int begin = 0, end = 0;
    link->GetBeginCellID(&begin);
    link->GetEndCellID(&end);
    EXPECT_EQ(begin, 1);
    EXPECT_EQ(end, 3);
    // Two stored values read as "Нет" here: a new type's -1, seen at the start, and the 0 that
    // choosing the entry writes. The object page differs, as its cells go back to -1.
    Choose(LinkPage::IDC_BEGIN_CELL, u"Нет");
    link->GetBeginCellID(&begin);
    EXPECT_EQ(begin, 0) << "the link page's none is 0";

    Choose(LinkPage::IDC_MASTER, u"План");
    const std::vector<std::u16string> properties = Entries(LinkPage::IDC_PROPERTY);
    EXPECT_NE(std::find(properties.begin(), properties.end(), u"Связи"), properties.end());
    Choose(LinkPage::IDC_PROPERTY, u"Связи");
    link->GetObjectPropID(&id);
    EXPECT_EQ(id, kLinksProperty);
    Type(LinkPage::IDC_NAME, u"Связи работ");
    // The list covers the whole test, so a single cookie also shows that none of the choices made
    // in the drop-down lists above was reported to the designer.
    EXPECT_EQ(site.changed, std::vector<int>{kCookie});
}

TEST_F(LinkPageTest, WithoutTypesOnlyTheNameAndNoneShow)
{
    // Stores a cell number that cannot be matched, since the page is opened without the type
    // manager and has no line type cells to list.
    link->SetBeginCellID(3);
    Open(page.Get(), link.Get(), false);
    EXPECT_EQ(kv::win::GetField(dialog, LinkPage::IDC_NAME), u"Вид связи");
    EXPECT_TRUE(Entries(LinkPage::IDC_DATA_FORM).empty());
    EXPECT_EQ(Entries(LinkPage::IDC_BEGIN_CELL), std::vector<std::u16string>{u"Нет"});
    EXPECT_EQ(Selected(LinkPage::IDC_BEGIN_CELL), u"<none>") << "a stored cell over 0 is no \"Нет\"";
}

}  // namespace
}  // namespace nodrel::test
