// The line layout designer and the cell property list driven by their
// messages, clicks and keys, read back through the cell view types.
#include "DesignerFixture.h"

#include "designer/CellViewListCtrl.h"
#include "designer/DesignerResources.h"
#include "designer/LineViewCtrl.h"
#include "kit/ViewUtilities.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <array>
#include <climits>

namespace tavrin::designer::test {
namespace {

using Coords = std::array<int, 4>;

// A parent window that records the designer's notices and answers the
// cell list's question for the data line type.
struct NoticeParent {
    // A window procedure has no object to reach, so the record is static and shared by both
    // fixtures; each SetUp clears what its tests count.
    static inline std::vector<LPARAM> selections;
    static inline int changes = 0;
    // Not owned: the fixture that sets it keeps the reference and nulls it in TearDown. While it
    // is null the question goes unanswered and this procedure leaves the caller's pointer
    // untouched.
    static inline ILineTypeInfo* lineType = nullptr;

    static LRESULT Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
    {
        switch (msg) {
        case WM_LVC_SELCHANGED:
            selections.push_back(lParam);
            return 0;
        case WM_CVL_CHANGED:
            ++changes;
            return 0;
        case WM_DRAWITEM:
            return 0;
        case WM_USER + 100:  // not used
            return 0;
        default:
            if (msg == WM_CVL_GETLINETYPE && wParam && lineType) {
                // The asker receives its own reference and must release it; the answer travels
                // through wParam, not through the return value.
                lineType->AddRef();
                *reinterpret_cast<ILineTypeInfo**>(wParam) = lineType;
            }
            return DefWindowProcW(h, msg, wParam, lParam);
        }
    }
};

class DesignerControlTest : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        ASSERT_TRUE(CLineViewCtrl::RegisterWndClass());
        ASSERT_TRUE(CCellViewListCtrl::RegisterWndClass());
        NoticeParent::selections.clear();
        NoticeParent::changes = 0;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &NoticeParent::Proc;
        wc.lpszClassName = u"DesignerNoticeParent";
        RegisterClassExW(&wc);
        parent = CreateWindowExW(0, u"DesignerNoticeParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr,
                                 nullptr, nullptr, nullptr);
        HINSTANCE instance = KvModuleInstance(reinterpret_cast<const void*>(&CLineViewCtrl::RegisterWndClass));
        // The 220-pixel width fixes the numbers used below: the 100000 units of the grid take 200
        // pixels, 500 units each, from client x 10 to 210. So unit 50000 lies at 10 + 100 = 110.
        layout = CreateWindowExW(0, kLineViewClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, 220, 240, parent,
                                 reinterpret_cast<HMENU>(214), instance, nullptr);
        ASSERT_NE(layout, nullptr);
    }
    void TearDown() override
    {
        // SetUp may have stopped before the window existed, and TearDown still runs. The parent
        // takes the layout control with it, and it must be gone before its class is unregistered
        // and before the base counts live objects.
        if (parent)
            DestroyWindow(parent);
        UnregisterClassW(u"DesignerNoticeParent", nullptr);
        NoticeParent::lineType = nullptr;
        DesignerTest::TearDown();
    }

    void SetType(ILineTblViewTypeInfo* line)
    {
        kv::ComPtr<ILineTypeInfo> data;
        types->GetLineTypeInfo(kL1, &data);
        SendMessageW(layout, WM_LVC_SETTYPE, reinterpret_cast<WPARAM>(line), reinterpret_cast<LPARAM>(data.Get()));
    }
    // Gives the IDs in the order the control keeps them, which the click tests check. The control
    // answers -1 and hands over an array from the COM task allocator, freed here; CoTaskMemFree
    // accepts the null that an empty answer may leave.
    std::vector<int> Selection()
    {
        kit::SCountedInts out{0, nullptr};
        EXPECT_EQ(SendMessageW(layout, WM_LVC_GETSELECTION, 0, reinterpret_cast<LPARAM>(&out)), -1);
        std::vector<int> ids(out.items, out.items + out.count);
        CoTaskMemFree(out.items);
        return ids;
    }
    // Left, top, width and height in grid units. A missing cell gives four zeros, so a comparison
    // fails on values instead of following a null pointer.
    Coords CoordsOf(ILineTblViewTypeInfo* line, int id)
    {
        kv::ComPtr<ICellTblViewTypeInfo> cell;
        Coords c{};
        if (SUCCEEDED(line->GetCellViewTypeInfo(id, &cell)) && cell)
            cell->GetCoords(&c[0], &c[1], &c[2], &c[3]);
        return c;
    }
    // A line view type of its own with the given cells; answers their IDs.
    kv::ComPtr<ILineTblViewTypeInfo> NewLine(const std::vector<Coords>& cells, std::vector<int>& ids)
    {
        // The line goes under the second master view type, away from the fixture's own line view.
        // The cells it starts with are removed, so ids[n] belongs to cells[n]; the caller passes
        // ids empty.
        kv::ComPtr<ILineTblViewTypeInfo> line;
        EXPECT_EQ(MasterView(1)->CreateLineViewType(&line), S_OK);
        ClearCells(line.Get());
        for (const Coords& c : cells) {
            kv::ComPtr<ICellTblViewTypeInfo> cell;
            EXPECT_EQ(line->CreateCellViewType(&cell), S_OK);
            cell->SetCoords(c[0], c[1], c[2], c[3]);
            int id = 0;
            cell->GetViewCellID(&id);
            ids.push_back(id);
        }
        return line;
    }
    void Click(int x, int y, bool control = false)
    {
        SendMessageW(layout, WM_LBUTTONDOWN, control ? MK_CONTROL | MK_LBUTTON : MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(layout, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }

    HWND parent = nullptr;
    HWND layout = nullptr;
};

TEST_F(DesignerControlTest, OneCellOverTheGridHasNoDraggableBoundary)
{
    std::vector<int> ids;
    auto line = NewLine({{0, 0, 100000, 100000}}, ids);
    SetType(line.Get());
    auto* control = CLineViewCtrl::FromHandle(layout);
    ASSERT_NE(control, nullptr);
    // One cell from 0 to 100000 gives just the two outer edges. Boundary pixels count from the
    // grid's left edge, so 200 is client x 210, where the press below lands.
    ASSERT_EQ(control->Boundaries().size(), 2u);
    EXPECT_EQ(control->Boundaries()[1].pixel, 200);
    // Setting a type selects a cell before any click; the split and menu tests rely on it.
    EXPECT_EQ(Selection(), std::vector<int>{ids[0]});
    // A press in the ruler over the right edge drags nothing.
    SendMessageW(layout, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(210, 10));
    SendMessageW(layout, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 10));
    SendMessageW(layout, WM_LBUTTONUP, 0, MAKELPARAM(150, 10));
    EXPECT_EQ(CoordsOf(line.Get(), ids[0]), (Coords{0, 0, 100000, 100000}));
}

TEST_F(DesignerControlTest, DraggingTheRulerMovesTheColumnBoundary)
{
    std::vector<int> ids;
    auto line = NewLine({{0, 0, 50000, 100000}, {50000, 0, 50000, 100000}}, ids);
    SetType(line.Get());
    SendMessageW(layout, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 10));
    EXPECT_EQ(GetCapture(), layout);
    SendMessageW(layout, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(207, 10));  // within 4 of the right edge
    // 207 is 3 pixels from the edge at 210, so the move is ignored; taken, it would have put the
    // boundary at 98500.
    EXPECT_EQ(CoordsOf(line.Get(), ids[0]), (Coords{0, 0, 50000, 100000}));
    // Client x 160 is (160 - 10) * 500 = 75000 units. The left cell widens to it, and the right
    // one starts there and shrinks to 25000, so its right edge stays at 100000.
    SendMessageW(layout, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(160, 10));
    SendMessageW(layout, WM_LBUTTONUP, 0, MAKELPARAM(160, 10));
    EXPECT_NE(GetCapture(), layout);
    EXPECT_EQ(CoordsOf(line.Get(), ids[0]), (Coords{0, 0, 75000, 100000}));
    EXPECT_EQ(CoordsOf(line.Get(), ids[1]), (Coords{75000, 0, 25000, 100000}));
}

TEST_F(DesignerControlTest, ClicksAndCtrlAChangeTheSelection)
{
    std::vector<int> ids;
    auto line = NewLine({{0, 0, 50000, 100000}, {50000, 0, 50000, 100000}}, ids);
    SetType(line.Get());
    Click(150, 100);
    EXPECT_EQ(Selection(), std::vector<int>{ids[1]});
    Click(150, 100, true);  // the only selected cell stays selected, no notice
    EXPECT_EQ(Selection(), std::vector<int>{ids[1]});
    ASSERT_EQ(NoticeParent::selections.size(), 1u);
    Click(110, 100);  // exactly on the boundary: no cell
    EXPECT_EQ(Selection(), std::vector<int>{ids[1]});
    Click(50, 100, true);
    // Ctrl+click appends, so the order is that of the clicks, not of the cells.
    EXPECT_EQ(Selection(), (std::vector<int>{ids[1], ids[0]}));
    EXPECT_EQ(NoticeParent::selections.back(), ids[0]);
    Click(150, 100, true);
    EXPECT_EQ(Selection(), std::vector<int>{ids[0]});
    NoticeParent::selections.clear();
    SetFocus(layout);
    // WM_KEYDOWN for A says nothing about Ctrl, so the key is pressed and its message pumped
    // first.
    kv::win::KeyDown(VK_CONTROL);
    kv::win::PumpMessages();
    SendMessageW(layout, WM_KEYDOWN, 'A', 0);
    kv::win::KeyUp(VK_CONTROL);
    kv::win::PumpMessages();
    EXPECT_EQ(Selection(), (std::vector<int>{ids[0], ids[1]}));
    ASSERT_EQ(NoticeParent::selections.size(), 1u);
    EXPECT_EQ(NoticeParent::selections[0], ids[0]);
}

TEST_F(DesignerControlTest, SplitsMakeTheNewCellTheSelection)
{
    // kept is where the old cell, still under its ID, ends up; added is the new one. With
    // ID_SPLIT_NEW_LEFT the new cell takes x 0 to 50000 and the old one moves to 50000.
    const struct {
        int command;
        Coords kept, added;
    } cases[] = {
        {ID_SPLIT_NEW_LEFT, {50000, 0, 50000, 100000}, {0, 0, 50000, 100000}},
        {ID_SPLIT_NEW_RIGHT, {0, 0, 50000, 100000}, {50000, 0, 50000, 100000}},
        {ID_SPLIT_NEW_TOP, {0, 50000, 100000, 50000}, {0, 0, 100000, 50000}},
        {ID_SPLIT_NEW_BOTTOM, {0, 0, 100000, 50000}, {0, 50000, 100000, 50000}},
    };
    for (const auto& c : cases) {
        std::vector<int> ids;
        auto line = NewLine({{0, 0, 100000, 100000}}, ids);
        SetType(line.Get());
        SendMessageW(layout, WM_COMMAND, WPARAM(c.command), 0);
        const std::vector<int> selected = Selection();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_NE(selected[0], ids[0]);
        EXPECT_EQ(CoordsOf(line.Get(), ids[0]), c.kept) << c.command;
        EXPECT_EQ(CoordsOf(line.Get(), selected[0]), c.added) << c.command;
        EXPECT_EQ(NoticeParent::selections.back(), selected[0]);
    }
}

TEST_F(DesignerControlTest, MergeJoinsTheSecondSelectedCellIntoTheFirst)
{
    std::vector<int> ids;
    auto line = NewLine({{0, 0, 50000, 100000}, {50000, 0, 50000, 100000}}, ids);
    SetType(line.Get());
    // The order of clicks decides the outcome: the first selected cell survives and grows to 50000
    // + 50000 = 100000, and the second is deleted with its ID.
    Click(50, 100);
    Click(150, 100, true);
    SendMessageW(layout, WM_COMMAND, WPARAM(ID_CELLS_MERGE), 0);
    EXPECT_EQ(CoordsOf(line.Get(), ids[0]), (Coords{0, 0, 100000, 100000}));
    kv::ComPtr<ICellTblViewTypeInfo> gone;
    EXPECT_TRUE(FAILED(line->GetCellViewTypeInfo(ids[1], &gone)));
    EXPECT_EQ(Selection(), std::vector<int>{ids[0]});
    // The ruler lost the merged boundary at once.
    EXPECT_EQ(CLineViewCtrl::FromHandle(layout)->Boundaries().size(), 2u);
}

TEST_F(DesignerControlTest, TouchingCellsOfDifferentHeightsStayApart)
{
    std::vector<int> ids;
    auto line = NewLine({{0, 0, 50000, 100000}, {50000, 0, 50000, 50000}}, ids);
    SetType(line.Get());
    Click(50, 100);
    // This cell fills only the upper half of the grid, hence the higher press. Heights of 100000
    // and 50000 form no rectangle together, so the command must leave both as they are.
    Click(150, 50, true);
    SendMessageW(layout, WM_COMMAND, WPARAM(ID_CELLS_MERGE), 0);
    EXPECT_EQ(CoordsOf(line.Get(), ids[0]), (Coords{0, 0, 50000, 100000}));
    EXPECT_EQ(CoordsOf(line.Get(), ids[1]), (Coords{50000, 0, 50000, 50000}));
}

TEST_F(DesignerControlTest, CoordinatesNearTheLimitPaintAndHitWithoutOverflow)
{
    std::vector<int> ids;
    // INT_MAX - 5 is 2147483642; left plus width is 4294967284, so the far edge cannot be summed
    // in int. That cell comes first, so a hit search in cell order meets it before the one under
    // the mouse.
    auto line = NewLine({{INT_MAX - 5, INT_MAX - 5, INT_MAX - 5, INT_MAX - 5}, {0, 0, 100000, 100000}}, ids);
    SetType(line.Get());
    UpdateWindow(layout);
    RedrawWindow(layout, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Click(50, 100);
    EXPECT_EQ(Selection(), std::vector<int>{ids[1]});
}

TEST_F(DesignerControlTest, RightClickOnACellOffersTheLayoutMenu)
{
    std::vector<int> ids;
    auto line = NewLine({{0, 0, 100000, 100000}}, ids);
    SetType(line.Get());
    kv::win::QueuePopupMenuAnswer(ID_SPLIT_NEW_RIGHT);
    SendMessageW(layout, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 100));
    SendMessageW(layout, WM_RBUTTONUP, 0, MAKELPARAM(50, 100));
    kv::win::PumpMessages();
    EXPECT_EQ(CoordsOf(line.Get(), ids[0]), (Coords{0, 0, 50000, 100000}));
    ASSERT_FALSE(kv::win::PopupMenuLog().empty());
    // Above the grid nothing opens.
    const size_t menus = kv::win::PopupMenuLog().size();
    // WM_CONTEXTMENU carries screen coordinates; parent and control both sit at 0, 0 without
    // borders, so they equal client ones here.
    SendMessageW(layout, WM_CONTEXTMENU, WPARAM(layout), MAKELPARAM(50, 10));
    EXPECT_EQ(kv::win::PopupMenuLog().size(), menus);
}

// The cell list beside the designer's fixture line view type.
class CellListTest : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        ASSERT_TRUE(CCellViewListCtrl::RegisterWndClass());
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &NoticeParent::Proc;
        wc.lpszClassName = u"DesignerNoticeParent";
        RegisterClassExW(&wc);
        NoticeParent::changes = 0;
        parent = CreateWindowExW(0, u"DesignerNoticeParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr,
                                 nullptr, nullptr, nullptr);
        HINSTANCE instance = KvModuleInstance(reinterpret_cast<const void*>(&CCellViewListCtrl::RegisterWndClass));
        list = CreateWindowExW(0, kCellViewListClassName, u"",
                               WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                   LVS_OWNERDRAWFIXED,
                               0, 0, 300, 200, parent, reinterpret_cast<HMENU>(217), instance, nullptr);
        ASSERT_NE(list, nullptr);
        types->GetLineTypeInfo(kL1, &lineType);
        // Set before WM_CVL_SETTYPE, so that the list's question for the data line type finds an
        // answer from the start. The fixture's lineType holds the reference.
        NoticeParent::lineType = lineType.Get();
        line = LineView();
        SendMessageW(list, WM_CVL_SETTYPE, reinterpret_cast<WPARAM>(line.Get()), 0);
    }
    void TearDown() override
    {
        if (parent)
            DestroyWindow(parent);
        UnregisterClassW(u"DesignerNoticeParent", nullptr);
        NoticeParent::lineType = nullptr;
        // Both references go before the base counts live objects; as members they would otherwise
        // last until the fixture is destroyed.
        line = nullptr;
        lineType = nullptr;
        DesignerTest::TearDown();
    }
    // The message points into ids, which lives only until this returns, so the list has to copy
    // what it keeps. Passing the vector by value gives a writable array even for a braced list.
    void Select(std::vector<int32_t> ids)
    {
        kit::SCountedInts selection{int32_t(ids.size()), ids.data()};
        SendMessageW(list, WM_CVL_SETSELECTION, 0, reinterpret_cast<LPARAM>(&selection));
    }
    CCellViewListCtrl* Control() { return CCellViewListCtrl::FromHandle(list); }
    // Index -1 addresses every row: the first message, with state 0 under the mask, clears
    // selection and focus, and the second gives both to row. F2 then acts on that row, which may
    // bring up the popup, the edit box or a dialog, or change the value at once.
    void Open(int row)
    {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        SendMessageW(list, WM_KEYDOWN, VK_F2, 0);
    }

    HWND parent = nullptr;
    HWND list = nullptr;
    kv::ComPtr<ILineTypeInfo> lineType;
    kv::ComPtr<ILineTblViewTypeInfo> line;
};

TEST_F(CellListTest, RowsShowTheCurrentCellView)
{
    kv::ComPtr<ICellTblViewTypeInfo> fresh;
    ASSERT_EQ(line->CreateCellViewType(&fresh), S_OK);
    int freshId = 0;
    fresh->GetViewCellID(&freshId);
    Select({freshId});
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 7);
    EXPECT_EQ(Control()->RowValue(ROW_DATA_CELL), u"<Нет>");
    EXPECT_EQ(Control()->RowValue(ROW_FONT), u"Times New Roman, 10pt");
    EXPECT_EQ(Control()->RowValue(ROW_COLORS), u"(255, 255, 255) - (0, 0, 0)");
    Select({cellIDs[0]});
    EXPECT_EQ(Control()->RowValue(ROW_DATA_CELL), u"Объем");
    EXPECT_EQ(Control()->RowValue(ROW_TEXT), u"");
    // A data cell the line type lacks shows "<Нет>", and the popup offers
    // "<Нет>" selected.
    Cell(cellIDs[0])->SetDataCellID(77);
    // The data cell was changed past the list, so the selection is sent again before the row is
    // read. Line type L1 has cells 1 and 2 only, hence 77 matches nothing.
    Select({cellIDs[0]});
    EXPECT_EQ(Control()->RowValue(ROW_DATA_CELL), u"<Нет>");
    Open(ROW_DATA_CELL);
    HWND popup = Control()->PopupList();
    ASSERT_TRUE(IsWindowVisible(popup));
    const LRESULT chosen = SendMessageW(popup, LB_GETCURSEL, 0, 0);
    char16_t text[64] = {};
    SendMessageW(popup, LB_GETTEXT, WPARAM(chosen), reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"<Нет>");
    // A cell view that is gone shows nothing.
    Select({9999});
    EXPECT_EQ(Control()->RowValue(ROW_FONT), u"");
}

TEST_F(CellListTest, PopupChoiceStoresTheDataCellAndTheAlignment)
{
    Select({cellIDs[1]});
    Open(ROW_DATA_CELL);
    HWND popup = Control()->PopupList();
    const LRESULT price = SendMessageW(popup, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"Цена"));
    ASSERT_GE(price, 0);
    SendMessageW(popup, LB_SETCURSEL, WPARAM(price), 0);
    SendMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    int dataCell = 0;
    Cell(cellIDs[1])->GetDataCellID(&dataCell);
    // Цена is cell 2 of line type L1 in the fixture's catalogue; before this the cell view held
    // -1.
    EXPECT_EQ(dataCell, 2);
    EXPECT_EQ(Control()->EditedRow(), -1);
    EXPECT_GE(NoticeParent::changes, 1);

    Select({cellIDs[1], cellIDs[2]});
    Open(ROW_DATA_CELL);  // two selected: the data cell cannot change
    EXPECT_FALSE(IsWindowVisible(Control()->PopupList()));
    Open(ROW_ALIGNMENT);
    const LRESULT right = SendMessageW(popup, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"Справа"));
    SendMessageW(popup, LB_SETCURSEL, WPARAM(right), 0);
    SendMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    for (int id : {cellIDs[1], cellIDs[2]}) {
        int align = 0;
        Cell(id)->GetTextAlign(&align);
        EXPECT_EQ(align, 2);
    }
}

TEST_F(CellListTest, ChangesReachEverySelectedCellView)
{
    Cell(cellIDs[2])->SetReadOnlyFlag(1);
    Select({cellIDs[1], cellIDs[2]});
    Open(ROW_READ_ONLY);
    // Opening this row flips each cell's own flag instead of copying the first one's: 0 becomes 1,
    // and the 1 set above becomes 0.
    int first = -1, second = -1;
    Cell(cellIDs[1])->GetReadOnlyFlag(&first);
    Cell(cellIDs[2])->GetReadOnlyFlag(&second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    // Font, colour and dialog answers are lined up before their row is opened, since the dialogs
    // run inside Open.
    kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Arial"), 10));
    Open(ROW_FONT);
    kv::win::QueueColorAnswer(RGB(10, 20, 30));
    kv::win::OnDialog(232, [](HWND dlg) {
        kv::win::PressButton(dlg, 240);
        kv::win::PressButton(dlg, IDOK);
    });
    Open(ROW_COLORS);
    for (int id : {cellIDs[1], cellIDs[2]}) {
        // LOGFONTA is five 4-byte numbers, eight single bytes and a 32-byte face name, 20 + 8 + 32
        // = 60. It is copied out because a byte array has no suitable alignment promised.
        unsigned char bytes[60] = {};
        Cell(id)->GetFont(bytes);
        LOGFONTA font;
        std::memcpy(&font, bytes, sizeof font);
        EXPECT_EQ(font.lfHeight, 10);
        EXPECT_STREQ(font.lfFaceName, "Arial");
        COLORREF back = 0, text = 0;
        Cell(id)->GetColors(&back, &text);
        EXPECT_EQ(text, RGB(10, 20, 30));
        EXPECT_EQ(back, RGB(255, 255, 255));
    }

    // The text reaches both when the first is unbound.
    Open(ROW_TEXT);
    HWND edit = Control()->EditBox();
    ASSERT_TRUE(IsWindowVisible(edit));
    SetWindowTextW(edit, u"Новый");
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    // The two cell views started with different texts, Итого and Прим., so both must have been
    // written.
    for (int id : {cellIDs[1], cellIDs[2]}) {
        kv::Bstr text;
        Cell(id)->GetText(&text);
        EXPECT_EQ(text.Str(), u"Новый");
    }
}

TEST_F(CellListTest, BoundCellOpensNoEditBox)
{
    Select({cellIDs[0]});
    Open(ROW_TEXT);
    EXPECT_FALSE(IsWindowVisible(Control()->EditBox()));
}

}  // namespace
}  // namespace tavrin::designer::test
