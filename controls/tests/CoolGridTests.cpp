// The grid window as its owner and its user meet it: messages, notifications
// with their cells, keys, clicks and drags, the rows read while painting and
// dropped when idle, in-place editing, and its picture.
#include <gtest/gtest.h>

#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include "ControlClasses.h"
#include "ControlWindow.h"
#include "CoolGrid.h"
#include "gui/tests/support/PngCompare.h"
#include "idl/QMCommonControlsLibrary.h"
#include "support/ControlHost.h"

#include <kvcom/object.h>

#include <algorithm>
#include <set>
#include <string>

namespace hestrum::test {
namespace {

// Rows "r<row>c<column>" with key row * 10; counts the rows read (one read
// per GetCellText of column 0) and remembers the cursor shown while reading.
class FakeRows : public kv::ComImpl<FakeRows, ICoolGridRowSource> {
public:
    explicit FakeRows(LONG count) : m_count(count) {}
    HRESULT GetRowCount(LONG* count) noexcept override
    {
        *count = m_count;
        return S_OK;
    }
    HRESULT GetCellText(LONG row, LONG column, LPCOLESTR, BSTR* text) noexcept override
    {
        // The columns of a row are asked for one by one, so counting at column 0 alone makes three
        // calls for a three-column row count as one read.
        if (column == 0) {
            ++reads;
            rowsRead.insert(row);
            // Taken inside the call, because a look at the cursor after the painting would not
            // tell what was shown during the read.
            cursors.insert(GetCursor());
        }
        // Row 1, column 2 gives "r1c2", the text the editing test later finds behind a typed X.
        // Detach gives up ownership of the string, so the caller has to free it.
        const std::string t = "r" + std::to_string(row) + "c" + std::to_string(column);
        *text = kv::Bstr::FromUtf8(t).Detach();
        return S_OK;
    }
    // Keys differ from row numbers (row 3 has key 30), so code that mixes up the two picks a wrong
    // row or none. Row 0 is the exception: its key is 0 as well.
    HRESULT GetRowKey(LONG row, LPCOLESTR, LONG* key) noexcept override
    {
        *key = row * 10;
        return S_OK;
    }
    // A row read twice raises this counter but not the size of rowsRead; the painting test
    // compares the two to find repeated reads.
    int reads = 0;
    std::set<int> rowsRead;
    std::set<HCURSOR> cursors;

protected:
    // Protected, so a test can neither put the object on the stack nor delete it; its life ends
    // with its last COM reference.
    ~FakeRows() override = default;

private:
    LONG m_count;
};

constexpr int kGridId = 7;

class CoolGridWindow : public ::testing::Test {
protected:
    // A failed ASSERT here keeps gtest from running the test body, so no test goes on without its
    // window classes.
    void SetUp() override
    {
        KvGdiInstall();
        ASSERT_EQ(RegisterControlClasses(), S_OK);
    }
    // gtest calls this before it destroys the fixture, so the window manager is reset while m_host
    // still exists.
    void TearDown() override { kv::win::ResetWindowManager(); }

    // A grid of three editable columns of 60 pixels (the middle one read-only).
    HWND Grid(DWORD style = CGS_HEADER | CGS_ROWNUMBERS, int width = 300, int height = 200)
    {
        HWND grid = m_host.CreateChild(u"QMCoolGridClass", kGridId, width, height, WS_CHILD | WS_VISIBLE | style);
        const char16_t* names[] = {u"Работа", u"Объём", u"Срок"};
        // Columns go in from left to right, each at its own index, so that index c of a message is
        // column c of the names. Together they are 180 pixels wide.
        for (int c = 0; c < 3; ++c) {
            CGCOLUMN col{};
            // The mask tells the grid which fields count. A field filled in without its flag, such
            // as readOnly without CGCF_READONLY, would not be a request to set it.
            col.mask = CGCF_TEXT | CGCF_NAME | CGCF_SIZE | CGCF_READONLY;
            // The same structure serves for reading, where pszText is a buffer to write into, so
            // the field is not const. Inserting merely reads the literal.
            col.pszText = const_cast<char16_t*>(names[c]);
            col.pszName = const_cast<char16_t*>(names[c]);
            col.size = 60;
            col.sizeUnit = CGCU_PIXELS;
            col.readOnly = c == 1;
            SendMessageW(grid, CGM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
        }
        return grid;
    }
    // Returns the rows so that a test can look at the counters. Many tests drop the pointer at
    // once; from then on the rows live by the reference the grid holds.
    kv::ComPtr<FakeRows> Bind(HWND grid, LONG count)
    {
        kv::ComPtr<FakeRows> rows;
        // EXPECT instead of ASSERT, because ASSERT leaves with a plain return, which a function
        // with a result can't do.
        EXPECT_EQ(kv::CreateObject(rows.ReleaseAndGetAddressOf(), count), S_OK);
        // The pointer travels as an integer, so no conversion happens on the way: it has to be
        // made an IUnknown pointer before the reinterpret_cast, or the receiver could take a wrong
        // address for the interface.
        SendMessageW(grid, CGM_SETROWSOURCE, reinterpret_cast<WPARAM>(static_cast<IUnknown*>(rows.Get())), 0);
        return rows;
    }
    // Unchecked: the handle has to belong to a live grid window, since the result of FromHandle is
    // cast and dereferenced as it comes.
    static CCoolGrid& Object(HWND grid) { return *static_cast<CCoolGrid*>(CControlWindow::FromHandle(grid)); }
    // Asks for the count first, because CGM_GETSELROWS is given a bare pointer and no length; the
    // vector must already have room for all selected rows.
    static std::vector<int> SelRows(HWND grid)
    {
        std::vector<int> rows(size_t(SendMessageW(grid, CGM_GETSELCOUNT, 0, 0)));
        SendMessageW(grid, CGM_GETSELROWS, reinterpret_cast<WPARAM>(rows.data()), 0);
        return rows;
    }
    static int Current(HWND grid) { return Object(grid).Geometry().topRow; }
    // UpdateWindow paints at once, without a message loop, but does nothing when no part of the
    // window is invalid; hence the InvalidateRect before it.
    void Paint(HWND grid)
    {
        InvalidateRect(grid, nullptr, FALSE);
        UpdateWindow(grid);
    }
    // The notices of the grid as "code row,column".
    std::vector<std::string> Notices()
    {
        std::vector<std::string> out;
        for (const Notice& n : m_host.notices)
            out.push_back(std::to_string(n.code) + " " + std::to_string(n.row) + "," + std::to_string(n.column));
        // Emptied after reading, so the next call returns just what has happened since, and a test
        // can compare step by step.
        m_host.notices.clear();
        return out;
    }
    // Result in client coordinates of the grid. The row must be in the cache, so tests paint
    // first; for an unread row the height counts as 0 and the point lands on the lower edge of the
    // header.
    POINT CellCentre(HWND grid, int row, int column)
    {
        const CGridGeometry& g = Object(grid).Geometry();
        // Left edge of column 0, moved left by the horizontal scroll offset. With offset 0, column
        // 2 starts 120 pixels right of the row numbers and its centre lies at 150.
        int x = g.rowNumberWidth - g.offset;
        for (int c = 0; c < column; ++c)
            x += g.columnWidths[size_t(c)];
        const GridRow* r = Object(grid).Rows().Find(row);
        const int h = r ? r->height : 0;
        // Takes the rows from the top one down to be as high as this one. With top row 0, row 1
        // has its centre one and a half row heights below the header.
        return POINT{x + g.columnWidths[size_t(column)] / 2, g.headerHeight + (row - g.topRow) * h + h / 2};
    }

    // Parent of the grids; it collects their notifications in m_host.notices until somebody clears
    // them.
    ControlHost m_host;
};

TEST_F(CoolGridWindow, ColumnMessagesAnswerAsTheirTableSays)
{
    HWND grid = Grid();
    CGCOLUMN named{};
    named.mask = CGCF_NAME;
    named.pszName = const_cast<char16_t*>(u"Имя");
    // Positions out of range are pulled in when inserting: -5 becomes 0, and 99 becomes the end,
    // which is index 4 once this call has made four columns of three.
    EXPECT_EQ(SendMessageW(grid, CGM_INSERTCOLUMNW, WPARAM(-5), reinterpret_cast<LPARAM>(&named)), 0);
    EXPECT_EQ(SendMessageW(grid, CGM_INSERTCOLUMNW, 99, reinterpret_cast<LPARAM>(&named)), 4);
    EXPECT_EQ(SendMessageW(grid, CGM_INSERTCOLUMNW, 0, 0), -1);
    EXPECT_EQ(SendMessageW(grid, CGM_GETCOLUMNCOUNT, 0, 0), 5);
    // Room for two letters and the terminator. The column was inserted with a name and no text, so
    // the title read here comes from the name.
    char16_t title[3] = {};
    CGCOLUMN read{};
    read.mask = CGCF_TEXT | CGCF_SIZE | CGCF_READONLY | CGCF_BKCOLOR;
    read.pszText = title;
    read.cchTextMax = 3;
    ASSERT_EQ(SendMessageW(grid, CGM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&read)), 1);
    EXPECT_EQ(std::u16string(title), u"Им") << "cut, the terminator in the last place";
    // From here on the defaults of a column inserted without size, read-only flag or colour: 100
    // pixels, read-only, window background.
    EXPECT_EQ(read.size, 100);
    EXPECT_EQ(read.sizeUnit, int(CGCU_PIXELS));
    EXPECT_TRUE(read.readOnly);
    EXPECT_EQ(read.bkColor, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(SendMessageW(grid, CGM_GETCOLUMNW, 5, reinterpret_cast<LPARAM>(&read)), 0);
    // Unlike inserting, deleting does not pull a position in: -1 is refused and nothing goes.
    EXPECT_EQ(SendMessageW(grid, CGM_DELETECOLUMN, WPARAM(-1), 0), 0);
    // Removes the column that went to the end through position 99. The one inserted at 0 stays,
    // which is why the widths start with 100.
    EXPECT_EQ(SendMessageW(grid, CGM_DELETECOLUMN, 4, 0), 1);
    EXPECT_EQ(Object(grid).Geometry().columnWidths, (std::vector<int>{100, 60, 60, 60}));
    EXPECT_EQ(SendMessageW(grid, CGM_DELETEALLCOLUMNS, 0, 0), 1);
    EXPECT_EQ(SendMessageW(grid, CGM_GETCOLUMNCOUNT, 0, 0), 0);
}

TEST_F(CoolGridWindow, SelectingRowsMakesTheSmallestCurrentAndNotifiesCellThenRow)
{
    HWND grid = Grid();
    Bind(grid, 10);
    // Binding a source already makes (0, 0) the current cell and reports it. Reading the notices
    // here also clears them, so the cases below start from an empty list.
    EXPECT_EQ(Notices(), (std::vector<std::string>{"-100 0,0", "-101 0,0"}));
    // The cases build on one another and must keep their order: the third expects row 5 still
    // selected from the second. In the first, the doubled 5 counts once and 2, the smallest,
    // becomes current. In the third, 10 is one past the last of ten rows.
    struct Case {
        std::vector<int> rows;
        LRESULT answer;
        std::vector<int> selected;
        std::vector<std::string> notices;
    } cases[] = {
        // Selecting clears first: the cell goes to (-1, -1), then to the smallest row.
        {{5, 2, 5}, 1, {2, 5}, {"-100 -1,-1", "-101 -1,-1", "-100 2,0", "-101 2,0"}},
        {{5}, 1, {5}, {"-100 -1,-1", "-101 -1,-1", "-100 5,0", "-101 5,0"}},
        {{-1, 10, 99}, 0, {5}, {}},  // no row of the grid: nothing changes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessageW(grid, CGM_SELECTROWS, reinterpret_cast<WPARAM>(c.rows.data()), LPARAM(c.rows.size())),
                  c.answer);
        EXPECT_EQ(SelRows(grid), c.selected);
        EXPECT_EQ(Notices(), c.notices);
    }
    EXPECT_EQ(SendMessageW(grid, CGM_SELECTROWS, 0, 1), 0);
    // A move within the row tells only the cell.
    SetFocus(grid);
    // Keys go to the window with the focus. The second case left the current cell at (5, 0), so
    // Right leads to (5, 1); the row stays the same and -101 is missing.
    kv::win::PressKey(VK_RIGHT);
    kv::win::PumpMessages();
    EXPECT_EQ(Notices(), (std::vector<std::string>{"-100 5,1"}));
}

TEST_F(CoolGridWindow, KeysSelectByKeyOnlyOnceAKeyColumnIsSet)
{
    HWND grid = Grid();
    Bind(grid, 10);
    int keys[2] = {30, 70};
    // CGM_GETSELKEYS gets no length, so the array must be large enough beforehand; two keys are
    // expected and three places are there.
    int out[3] = {};
    // The source could answer for keys already, but without a key column the grid refuses both
    // selecting by key and reading keys.
    EXPECT_EQ(SendMessageW(grid, CGM_SELECTKEYS, reinterpret_cast<WPARAM>(keys), 2), 0);
    EXPECT_EQ(SendMessageW(grid, CGM_GETSELKEYS, reinterpret_cast<WPARAM>(out), 0), 0);
    SendMessageW(grid, CGM_SETKEYCOLUMNW, reinterpret_cast<WPARAM>(u"Код"), 0);
    EXPECT_EQ(SendMessageW(grid, CGM_SELECTKEYS, reinterpret_cast<WPARAM>(keys), 2), 1);
    EXPECT_EQ(SelRows(grid), (std::vector<int>{3, 7}));
    // The answer 1 means success and is not a count: two keys come back, 30 and 70, for rows 3 and
    // 7.
    EXPECT_EQ(SendMessageW(grid, CGM_GETSELKEYS, reinterpret_cast<WPARAM>(out), 0), 1);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 70);
    // Keys are multiples of ten, so 55 falls between rows 5 and 6 and matches neither.
    int missing = 55;
    EXPECT_EQ(SendMessageW(grid, CGM_SELECTKEYS, reinterpret_cast<WPARAM>(&missing), 1), 0);
}

TEST_F(CoolGridWindow, RowNumberClicksToggleTheSelectedSet)
{
    HWND grid = Grid();
    Bind(grid, 10);
    // Needed before the next lines: painting brings row 0 into the cache, and its height is read
    // there through a pointer that would otherwise be null.
    Paint(grid);
    const CGridGeometry& g = Object(grid).Geometry();
    const int rowHeight = Object(grid).Rows().Find(0)->height;
    // Centre of the number cell of a row, right only while row 0 is on top, because the top row is
    // not subtracted.
    auto numberOf = [&](int row) {
        return kv::win::ClientPoint(grid, g.rowNumberWidth / 2, g.headerHeight + row * rowHeight + rowHeight / 2);
    };
    auto click = [&](int row, bool ctrl) {
        const POINT p = numberOf(row);
        if (ctrl)
            kv::win::KeyDown(VK_CONTROL);
        kv::win::Click(p.x, p.y);
        if (ctrl)
            kv::win::KeyUp(VK_CONTROL);
        kv::win::PumpMessages();
    };
    int none = 0;
    click(3, false);  // row 3 alone in the set; the current cell stays (0, 0)
    // The current row 0 is part of the answer although it was never clicked; the clicks change the
    // set beside it.
    EXPECT_EQ(SelRows(grid), (std::vector<int>{0, 3}));
    click(3, false);  // the only selected row: deselected
    EXPECT_EQ(SelRows(grid), (std::vector<int>{0}));
    // Selects row 3 again, so that the Ctrl click after it finds the same state as the plain click
    // before.
    click(3, false);
    click(3, true);  // Ctrl on the only selected row: deselected too
    EXPECT_EQ(SelRows(grid), (std::vector<int>{0}));
    // With Ctrl the clicked rows gather: 4, then 4 and 6. The current row 0 is reported with them.
    click(4, true);
    click(6, true);
    EXPECT_EQ(SelRows(grid), (std::vector<int>{0, 4, 6}));
    (void)none;
}

TEST_F(CoolGridWindow, KeysMoveTheCurrentCellAndStopAtTheEdges)
{
    HWND grid = Grid();
    Bind(grid, 100);
    Paint(grid);
    SetFocus(grid);
    // Drops the notices that binding sent for (0, 0); otherwise the count of 0 below could not
    // show that nothing moved.
    m_host.notices.clear();
    // Presses a key and returns the first selected row. In this test one row is selected at a
    // time, so that is the current one.
    auto key = [&](UINT vk, bool ctrl = false) {
        if (ctrl)
            kv::win::KeyDown(VK_CONTROL);
        kv::win::PressKey(vk);
        if (ctrl)
            kv::win::KeyUp(VK_CONTROL);
        kv::win::PumpMessages();
        int sel[2] = {};
        SendMessageW(grid, CGM_GETSELROWS, reinterpret_cast<WPARAM>(sel), 0);
        return sel[0];
    };
    EXPECT_EQ(key(VK_UP), 0) << "stops at the first row";
    // The lambda returns the row, which Left would not change anyway. That the column stayed too
    // is shown by the empty list of notices on the next line.
    EXPECT_EQ(key(VK_LEFT), 0);
    EXPECT_EQ(m_host.notices.size(), 0u) << "nothing moved";
    EXPECT_EQ(key(VK_END, true), 99);
    // The row jumped to becomes the top row even when it is the last, so row 99 stands alone below
    // the header.
    EXPECT_EQ(Object(grid).Geometry().topRow, 99);
    EXPECT_EQ(key(VK_DOWN), 99) << "stops at the last row";
    // Page Up from top row 7: top row 0, current row 0.
    int seven = 7;
    // Selecting a row also scrolls to it, which puts row 7 on top and sets the start for Page Up.
    SendMessageW(grid, CGM_SELECTROWS, reinterpret_cast<WPARAM>(&seven), 1);
    EXPECT_EQ(Object(grid).Geometry().topRow, 7);
    EXPECT_EQ(key(VK_PRIOR), 0);
    EXPECT_EQ(Object(grid).Geometry().topRow, 0);
}

TEST_F(CoolGridWindow, KeysOnAnEmptyGridNeverScrollAboveTheFirstRow)
{
    HWND grid = Grid();
    Bind(grid, 0);
    SetFocus(grid);
    // Each key is tried with and without Ctrl. With no rows, the last row computed as count - 1
    // would be -1, and a top row of -1 is what must not come out.
    for (UINT vk : {VK_HOME, VK_END, VK_RIGHT, VK_DOWN, VK_NEXT}) {
        kv::win::KeyDown(VK_CONTROL);
        kv::win::PressKey(vk);
        kv::win::KeyUp(VK_CONTROL);
        kv::win::PressKey(vk);
        kv::win::PumpMessages();
        EXPECT_EQ(Object(grid).Geometry().topRow, 0) << vk;
    }
    Paint(grid);
    EXPECT_EQ(Object(grid).Rows().CachedCount(), 0);
}

TEST_F(CoolGridWindow, PaintingReadsTheVisibleRowsAndTheBatchesAroundThem)
{
    HWND grid = Grid(CGS_HEADER | CGS_ROWNUMBERS);
    auto rows = Bind(grid, 1000000);
    int middle = 500000;
    SendMessageW(grid, CGM_SELECTROWS, reinterpret_cast<WPARAM>(&middle), 1);
    // Counting starts after binding and selecting, so that the numbers below belong to the
    // painting alone.
    rows->reads = 0;
    rows->rowsRead.clear();
    Paint(grid);
    const CGridGeometry& g = Object(grid).Geometry();
    EXPECT_EQ(g.topRow, 500000);
    // One run of rows: 39 before the first shown, the shown ones (the last
    // perhaps in part) and 40 after.
    const int first = *rows->rowsRead.begin(), last = *rows->rowsRead.rbegin();
    EXPECT_EQ(rows->reads, int(rows->rowsRead.size())) << "no row read twice";
    // As many rows as the span from first to last holds, hence no gaps. If ten rows were shown, it
    // would be 39 + 10 + 40 = 89 rows, from 499961 to 500049.
    EXPECT_EQ(last - first + 1, rows->reads);
    EXPECT_EQ(first, 500000 - 39);
    const int lastShown = last - 40;
    // Taking off the 40 rows read ahead leaves the last row shown: the last whole one, or the next
    // if the window cuts it off at the bottom.
    EXPECT_TRUE(lastShown == g.lastWholeRow || lastShown == g.lastWholeRow + 1) << lastShown;
    EXPECT_TRUE(rows->cursors.count(LoadCursorW(nullptr, IDC_WAIT))) << "the wait cursor shows while rows are read";
    rows->reads = 0;
    Paint(grid);
    EXPECT_EQ(rows->reads, 0) << "cached rows are not read again";
}

TEST_F(CoolGridWindow, IdleRowsAreDroppedAfterAMinuteExceptCurrentAndSelected)
{
    HWND grid = Grid();
    auto rows = Bind(grid, 200);
    int pick[2] = {2, 5};
    SendMessageW(grid, CGM_SELECTROWS, reinterpret_cast<WPARAM>(pick), 2);
    // The times count from the start of the test: first painting at 1 s, second at 2 s, idle
    // checks at 60 s and 120 s. Row 3 is last shown at 1 s.
    kv::win::AdvanceClock(1000);
    Paint(grid);
    ASSERT_TRUE(Object(grid).Rows().Find(3));
    // The rows of the last painting stay; those of an earlier one go once a
    // minute has passed, except the current and the selected rows.
    HWND bar = GetDlgItem(grid, kGridVertBarId);
    // Scrolls row 3 out of view before the second painting, so that it no longer belongs to the
    // last one.
    SendMessageW(grid, WM_VSCROLL, SB_BOTTOM, reinterpret_cast<LPARAM>(bar));
    kv::win::AdvanceClock(1000);
    Paint(grid);
    kv::win::AdvanceClock(58000);  // the idle check at 60 s: row 3 is 59 s idle
    kv::win::PumpMessages();
    EXPECT_TRUE(Object(grid).Rows().Find(3)) << "not yet a minute idle";
    // Now 120 s, so row 3 has been idle for 119 s. Row 199 is idle for 118 s, also over a minute,
    // yet stays because nothing has been painted since.
    kv::win::AdvanceClock(60000);
    kv::win::PumpMessages();
    EXPECT_FALSE(Object(grid).Rows().Find(3));
    EXPECT_TRUE(Object(grid).Rows().Find(2)) << "current";
    EXPECT_TRUE(Object(grid).Rows().Find(5)) << "selected";
    EXPECT_TRUE(Object(grid).Rows().Find(199)) << "shown by the last painting";
    SendMessageW(grid, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(bar));
    // Cleared so that the set tells what this painting reads: row 3, which was dropped, but not
    // row 2, which stayed in the cache.
    rows->rowsRead.clear();
    Paint(grid);
    EXPECT_TRUE(rows->rowsRead.count(3)) << "painting reads it again";
    EXPECT_FALSE(rows->rowsRead.count(2));
}

TEST_F(CoolGridWindow, DraggingTheScrollThumbMovesTheTopRowWithinTheRows)
{
    HWND grid = Grid();
    Bind(grid, 1000);
    Paint(grid);
    HWND bar = GetDlgItem(grid, kGridVertBarId);
    RECT rc{};
    GetClientRect(bar, &rc);
    // Height of an arrow button: as high as the bar is wide, but no more than half the bar. A bar
    // 16 wide and 200 high gives 16, one 16 wide and 20 high gives 10.
    const int buttons = std::min(int(rc.right), int(rc.bottom) / 2);
    // Two pixels below the upper arrow. Row 0 is on top, so the thumb begins there and the press
    // takes hold of it.
    POINT from = kv::win::ClientPoint(bar, rc.right / 2, buttons + 2);
    POINT to = kv::win::ClientPoint(bar, rc.right / 2, rc.bottom + 50);  // past the end
    kv::win::MouseDown(kv::win::Button::Left, from.x, from.y);
    kv::win::MouseMove(to.x, to.y);
    kv::win::PumpMessages();
    // Checked with the button still down: the rows follow the drag itself and do not wait for the
    // release. Of 1000 rows, 999 is the last.
    EXPECT_EQ(Object(grid).Geometry().topRow, 999) << "SB_THUMBTRACK takes the tracking position";
    kv::win::MouseUp(kv::win::Button::Left, to.x, to.y);
    kv::win::PumpMessages();
    EXPECT_EQ(Object(grid).Geometry().topRow, 999);
    // A wheel delta of 120 is one notch upwards and moves one row, so three notches lead from 999
    // to 996.
    for (int i = 0; i < 3; ++i)
        SendMessageW(grid, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(Object(grid).Geometry().topRow, 996);
}

TEST_F(CoolGridWindow, ABorderDragResizesOnlyPastTwentyPixelsAndKeepsTheUnit)
{
    HWND grid = Grid();
    Bind(grid, 5);
    Paint(grid);
    const CGridGeometry& g = Object(grid).Geometry();
    const int border = g.rowNumberWidth + 60;  // right edge of the first column
    const int y = g.headerHeight / 2;
    const POINT at = kv::win::ClientPoint(grid, border, y);
    // The pointer moves over the border before the press, because the sizing cursor has to show
    // while no button is down yet.
    kv::win::MouseMove(at.x, at.y);
    kv::win::PumpMessages();
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));
    kv::win::MouseDown(kv::win::Button::Left, at.x, at.y);
    // Exactly 20 pixels, the largest width still refused. The button stays down, so the move to 90
    // below continues the same drag.
    const POINT narrow = kv::win::ClientPoint(grid, g.rowNumberWidth + 20, y);
    kv::win::MouseMove(narrow.x, narrow.y);
    kv::win::PumpMessages();
    EXPECT_EQ(g.columnWidths[0], 60) << "20 pixels or less change nothing";
    const POINT wide = kv::win::ClientPoint(grid, g.rowNumberWidth + 90, y);
    kv::win::MouseMove(wide.x, wide.y);
    kv::win::MouseUp(kv::win::Button::Left, wide.x, wide.y);
    kv::win::PumpMessages();
    EXPECT_EQ(g.columnWidths[0], 90);
    // Asks through the message as well, since the stored size must follow the drawn width and
    // still be in pixels.
    CGCOLUMN read{};
    read.mask = CGCF_SIZE;
    SendMessageW(grid, CGM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(read.size, 90);
    EXPECT_EQ(read.sizeUnit, int(CGCU_PIXELS));
}

TEST_F(CoolGridWindow, EditingACellCommitsIntoTheCachedRow)
{
    HWND grid = Grid();
    Bind(grid, 5);
    Paint(grid);
    // A read-only column and a read-only grid start no edit.
    POINT p = kv::win::ClientPoint(grid, CellCentre(grid, 1, 1).x, CellCentre(grid, 1, 1).y);
    kv::win::DoubleClick(p.x, p.y);
    kv::win::PumpMessages();
    EXPECT_FALSE(IsWindowVisible(Object(grid).Editor()));

    p = kv::win::ClientPoint(grid, CellCentre(grid, 1, 2).x, CellCentre(grid, 1, 2).y);
    kv::win::DoubleClick(p.x, p.y);
    kv::win::PumpMessages();
    // The handle is used again after the commit, which hides the editor but leaves its window in
    // place.
    HWND editor = Object(grid).Editor();
    ASSERT_TRUE(IsWindowVisible(editor));
    RECT placed{};
    GetWindowRect(editor, &placed);
    // From screen to client coordinates of the grid; the 2 stands for the two corners of the
    // rectangle, taken as points.
    MapWindowPoints(nullptr, grid, reinterpret_cast<POINT*>(&placed), 2);
    const CGridGeometry& g = Object(grid).Geometry();
    EXPECT_EQ(placed.left, g.rowNumberWidth + 120 + 1);
    EXPECT_EQ(placed.right, g.rowNumberWidth + 180 - 1);
    // Both start at 1, so that the zeros expected below must have been written by the editor.
    DWORD start = 1, end = 1;
    SendMessageW(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    // The caret stands before the text with nothing selected, so the letter goes in front: "r1c2"
    // becomes "Xr1c2".
    kv::win::TypeText(u"X");
    kv::win::PumpMessages();
    // Scrolling commits and hides the editor first.
    SendMessageW(grid, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(GetDlgItem(grid, kGridVertBarId)));
    EXPECT_FALSE(IsWindowVisible(editor));
    // FakeRows has no method that takes text back; the edit is found in the cached row alone.
    EXPECT_EQ(Object(grid).Rows().Find(1)->texts[2], u"Xr1c2");
    EXPECT_EQ(Object(grid).Geometry().topRow, 1);

    // Column 0 can be edited in the first grid, so here it is the CGS_READONLY style that keeps
    // the editor closed.
    HWND locked = Grid(CGS_HEADER | CGS_READONLY);
    Bind(locked, 5);
    Paint(locked);
    p = kv::win::ClientPoint(locked, CellCentre(locked, 0, 0).x, CellCentre(locked, 0, 0).y);
    kv::win::DoubleClick(p.x, p.y);
    kv::win::PumpMessages();
    EXPECT_FALSE(IsWindowVisible(Object(locked).Editor()));
}

TEST_F(CoolGridWindow, TheWheelScrollsALineAndLeavesAnEditOpen)
{
    HWND grid = Grid(CGS_ROWNUMBERS);  // no header: rows start at the top
    Bind(grid, 50);
    Paint(grid);
    EXPECT_EQ(Object(grid).Geometry().headerHeight, 0);
    POINT p = kv::win::ClientPoint(grid, CellCentre(grid, 0, 0).x, 1);
    kv::win::DoubleClick(p.x, p.y);
    kv::win::PumpMessages();
    ASSERT_TRUE(IsWindowVisible(Object(grid).Editor())) << "row 0 lies at y = 0";
    EXPECT_EQ(Object(grid).EditRow(), 0);
    // The cast to WORD keeps the sign within 16 bits: -120 travels as 65416 and stands for one
    // notch downwards.
    SendMessageW(grid, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_EQ(Object(grid).Geometry().topRow, 1);
    // Different from WM_VSCROLL in the test above, which commits and hides the editor before it
    // scrolls.
    EXPECT_TRUE(IsWindowVisible(Object(grid).Editor()));
}

TEST_F(CoolGridWindow, PictureWithHeaderRowNumbersCurrentCellAndASelectedRow)
{
    HWND grid = Grid(CGS_HEADER | CGS_ROWNUMBERS, 300, 140);
    Bind(grid, 30);
    int pick[2] = {1, 3};
    SendMessageW(grid, CGM_SELECTROWS, reinterpret_cast<WPARAM>(pick), 2);
    // The same grid is drawn twice, with row 1 current and row 3 selected; between the two
    // pictures nothing but the focus changes.
    for (bool focus : {true, false}) {
        if (focus)
            SetFocus(grid);
        else
            SetFocus(m_host.m_hWnd);
        const std::string name = focus ? "grid_focused.png" : "grid_unfocused.png";
        const std::string rendered = gui::test::OutputPath("hestrum_" + name);
        ASSERT_TRUE(KvRenderWindowToPng(grid, rendered.c_str()));
        // Up to 30 pixels may differ from the stored picture, so small differences in drawing do
        // not fail the test.
        EXPECT_LE(gui::test::DifferingPixels(rendered, std::string(HESTRUM_TEST_RENDER) + "/" + name), 30) << name;
    }
}

}  // namespace
}  // namespace hestrum::test
