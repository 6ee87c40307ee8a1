// The cell list as the pages use it: rows from cells or document
// properties, and values edited in place or in a data object's own page.
#include "common/ui/CellListCtrl.h"

#include "CellFakes.h"
#include "ListViewReading.h"

#include <kvcom/module.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common::test {
namespace {

// The function passes its own address, which lies in this test module, to get the instance that
// the list class is registered and unregistered under.
HINSTANCE TestInstance() { return KvModuleInstance(reinterpret_cast<const void*>(&TestInstance)); }

// Gives each test a fresh parent window with a report-style list in it, and drives the list as a
// user would, with clicks and keys. Helpers that cause input also pump the messages, so that a
// test can look at the outcome right after the call.
class CellListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        RegisterCellFakes();
        // Counted after the fakes are registered, so that whatever the registration keeps alive
        // belongs to the baseline that TearDown compares with.
        liveObjects = kv::LiveObjectCount();
        ASSERT_TRUE(RegisterCellListClass(TestInstance(), u"TestCellList"));
        parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        list = CreateWindowExW(0, u"TestCellList", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL |
                                                           LVS_SHOWSELALWAYS,
                               10, 10, 401, 200, parent, nullptr, TestInstance(), nullptr);
        ASSERT_TRUE(list);
    }
    void TearDown() override
    {
        // The windows have to go first: a class cannot be unregistered while a window of it
        // exists, and the list holds references until it is destroyed. The objects a test made are
        // locals of its body and are released by now.
        kv::win::ResetWindowManager();
        UnregisterClassW(u"TestCellList", TestInstance());
        // The list gave back its enumerator, and the rows their data objects.
        EXPECT_EQ(kv::LiveObjectCount(), liveObjects);
    }

    // Handing over the enumerator and reading it are two separate messages. A test that changes
    // the entries afterwards has to send CLM_REFRESH again itself.
    void Show(IUnknown* cells)
    {
        SendMessageW(list, CLM_SETCELLS, reinterpret_cast<WPARAM>(cells), 0);
        SendMessageW(list, CLM_REFRESH, 0, 0);
        kv::win::PumpMessages();
    }

    int Rows() { return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

    std::u16string Text(int row, int column) { return ListItemText(list, row, column); }

    std::vector<std::u16string> Row(int row) { return {Text(row, 0), Text(row, 1), Text(row, 2), Text(row, 3)}; }

    int Selected() { return int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }

    // A point in the middle of a cell, in screen coordinates.
    POINT CellPoint(int row, int column)
    {
        // LVM_GETSUBITEMRECT takes its input in the rectangle that it fills: top carries the
        // column and left the wanted part. Both are overwritten by the answer.
        RECT r{};
        r.top = column;
        r.left = LVIR_LABEL;
        SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
        return kv::win::ClientPoint(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    void DoubleClick(int row, int column)
    {
        POINT p = CellPoint(row, column);
        kv::win::DoubleClick(p.x, p.y);
        kv::win::PumpMessages();
    }

    // The edit box, when it is shown.
    HWND ShownEdit()
    {
        // The box takes the focus when it is shown, so the focused window is the one to look at.
        // The class name is compared by its start because the rest of it depends on the library's
        // instance. Without a focused window the name stays empty and the result is null.
        HWND focus = GetFocus();
        char16_t name[64] = {};
        GetClassNameW(focus, name, 64);
        return focus && IsWindowVisible(focus) && std::u16string(name).starts_with(u"KvSmartEdit") ? focus : nullptr;
    }

    // Types into whatever has the focus. The box opens with its whole text selected, so the typed
    // text replaces the old value instead of being added to it.
    void Type(const char16_t* text, UINT endKey = VK_RETURN)
    {
        kv::win::TypeText(text);
        kv::win::PressKey(endKey);
        kv::win::PumpMessages();
    }

    kv::ComPtr<CFakeCells> Cells(std::vector<FakeEntry> entries)
    {
        // Attach takes over the reference that comes with the new object without adding another,
        // since a surplus one would show up in the live object count of TearDown.
        CFakeCells* p = nullptr;
        kv::CreateObject(&p);
        kv::ComPtr<CFakeCells> cells;
        cells.Attach(p);
        cells->entries = std::move(entries);
        return cells;
    }

    HWND parent = nullptr;
    HWND list = nullptr;
    long liveObjects = 0;
};

TEST_F(CellListTest, RowsShowNamesRegistryTypeNamesAndValuesInFixedColumns)
{
    // The fake registry refuses type 99, and the list is expected to show "Ошибка" for that
    // failure. Type 0 stands for a value without a type and is expected to leave the column empty
    // instead.
    auto cells = Cells({{u"Объём", FakeData(kIntegerType, u"5")},
                        {u"Цена", FakeData(kRealType, u"2,5")},
                        {u"Имя", FakeData(kTextType, u"Кран")},
                        {u"Код", FakeData(kUnnamedType, u"x")},
                        {u"Пусто", FakeData(kNoType, u"")}});
    Show(cells.Get());
    ASSERT_EQ(Rows(), 5);
    using R = std::vector<std::u16string>;
    EXPECT_EQ(Row(0), (R{u"Объём", u"Целое", u"5", u""}));
    EXPECT_EQ(Row(1), (R{u"Цена", u"Вещественное", u"2,5", u""}));
    EXPECT_EQ(Row(2), (R{u"Имя", u"Строка", u"Кран", u""}));
    EXPECT_EQ(Row(3), (R{u"Код", u"Ошибка", u"x", u""}));
    EXPECT_EQ(Row(4), (R{u"Пусто", u"", u"", u""}));
    RECT client{};
    GetClientRect(list, &client);
    const int w = client.right;
    // Each share is rounded down, and the last column takes what remains less one pixel. A client
    // width of 401 gives 140, 80 and 140, and then 401 - 280 - 80 - 1 = 40.
    const int widths[] = {w * 35 / 100, w * 20 / 100, w * 35 / 100, w - 2 * (w * 35 / 100) - w * 20 / 100 - 1};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0), widths[c]) << "column " << c;
    EXPECT_EQ(Selected(), 0);
}

TEST_F(CellListTest, OnlyTheValueColumnOrF4OpensTheEditBoxWithTheValueSelected)
{
    auto cells = Cells({{u"A", FakeData(kIntegerType, u"5")}, {u"B", FakeData(kIntegerType, u"6")}});
    Show(cells.Get());
    DoubleClick(1, 0);
    EXPECT_FALSE(ShownEdit());
    DoubleClick(1, 1);
    EXPECT_FALSE(ShownEdit());
    DoubleClick(1, 2);
    HWND edit = ShownEdit();
    ASSERT_TRUE(edit);
    EXPECT_EQ(GetWindowTextLengthW(edit), 1);
    // The value "6" has one character, so a full selection runs from 0 to 1.
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u);
    kv::win::PressKey(VK_ESCAPE);
    kv::win::PumpMessages();
    EXPECT_FALSE(ShownEdit());

    // Keys go to the focused window, so the list needs the focus for F4 to reach it.
    SetFocus(list);
    kv::win::PressKey(VK_F4);
    kv::win::PumpMessages();
    EXPECT_TRUE(ShownEdit());
}

TEST_F(CellListTest, ACommittedTextIsStoredAndShownAsTheDataObjectFormatsIt)
{
    auto cells = Cells({{u"A", FakeData(kIntegerType, u"5")}, {u"B", FakeData(kIntegerType, u"6")}});
    Show(cells.Get());
    // The cases run in order on the same row and build on each other: the "42" stored by the first
    // is the old value that the next two must leave in place.
    struct Case {
        const char16_t* typed;
        UINT key;
        const char16_t* shown;
    } const cases[] = {
        {u"042", VK_RETURN, u"42"},  // stored, shown as formatted
        {u"abc", VK_RETURN, u"42"},  // rejected: the old value stays
        {u"9", VK_ESCAPE, u"42"},    // cancelled
    };
    for (const auto& c : cases) {
        // Narrowing each character this way works because the typed texts are plain ASCII.
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        DoubleClick(1, 2);
        ASSERT_TRUE(ShownEdit());
        Type(c.typed, c.key);
        EXPECT_EQ(Text(1, 2), c.shown);
        EXPECT_EQ(cells->entries[1].data->text, c.shown);
        EXPECT_EQ(cells->entries[0].data->text, u"5");
        EXPECT_EQ(Selected(), 1);
    }
}

TEST_F(CellListTest, ADataObjectWithAPageIsEditedInTheFrameAndOneWithoutAPageInTheBox)
{
    auto withPage = FakeData(kIntegerType, u"5", true);
    // This object answers ISpecifyPropertyPages but names zero pages, so asking for the interface
    // alone does not tell the list which editor to use.
    auto noPage = FakeData(kIntegerType, u"6", true);
    noPage->namesNoPage = true;
    auto cells = Cells({{u"A", withPage}, {u"B", noPage}});
    Show(cells.Get());
    bool frameShown = false;
    // The handler has to be in place before the double click opens the frame. Pressing OK applies
    // the fake page, which writes "7" into the data object, and that is the text expected in the
    // row afterwards.
    kv::win::OnDialog(u"", [&](HWND frame) {
        frameShown = true;
        kv::win::PressButton(frame, IDOK);
    });
    DoubleClick(0, 2);
    EXPECT_TRUE(frameShown);
    EXPECT_FALSE(ShownEdit());
    EXPECT_EQ(Text(0, 2), u"7");

    DoubleClick(1, 2);
    ASSERT_TRUE(ShownEdit());
    Type(u"8");
    EXPECT_EQ(Text(1, 2), u"8");
}

TEST_F(CellListTest, ARefreshWithOneRowFewerSelectsTheNewLastRow)
{
    auto cells = Cells({{u"A", FakeData(kIntegerType, u"1")},
                        {u"B", FakeData(kIntegerType, u"2")},
                        {u"C", FakeData(kIntegerType, u"3")}});
    Show(cells.Get());
    // The selected row 2 is the one that disappears. Two rows remain, so the selection has to move
    // to row 1.
    SelectRows(list, {2});
    cells->entries.pop_back();
    SendMessageW(list, CLM_REFRESH, 0, 0);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Selected(), 1);
}

TEST_F(CellListTest, EditsReachTheirOwnPropertyAfterSkippedEntries)
{
    CFakeProperties* p = nullptr;
    kv::CreateObject(&p);
    kv::ComPtr<CFakeProperties> props;
    props.Attach(p);
    FakeEntry set{u"Набор", nullptr, PROPERTY_DATA_SET};
    // The data set gets no row, so row numbers and entry numbers differ by one: row 1 shows entry
    // 2. Using the row number as the index would write "42" into entry 1, which the checks below
    // would catch.
    props->entries = {set, {u"Первое", FakeData(kIntegerType, u"1")}, {u"Второе", FakeData(kIntegerType, u"2")}};
    Show(props.Get());
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Text(0, 0), u"Первое");
    DoubleClick(1, 2);
    ASSERT_TRUE(ShownEdit());
    Type(u"42");
    EXPECT_EQ(props->entries[2].data->text, u"42");
    EXPECT_EQ(props->entries[1].data->text, u"1");
    EXPECT_EQ(Text(1, 2), u"42");

    // When all entries are skipped, the refresh has to remove the old rows as well.
    props->entries = {set, set};
    SendMessageW(list, CLM_REFRESH, 0, 0);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(CellListTest, AnEmptyListIgnoresKeysAndDoubleClicks)
{
    auto cells = Cells({});
    Show(cells.Get());
    EXPECT_EQ(Rows(), 0);
    SetFocus(list);
    kv::win::PressKey(VK_F4);
    // With a client width of 401 the value column spans 220 to 360, so x = 300 falls where a
    // double click would open the box if there were a row.
    POINT p = kv::win::ClientPoint(list, 300, 40);
    kv::win::DoubleClick(p.x, p.y);
    kv::win::PumpMessages();
    EXPECT_FALSE(ShownEdit());
    // Without an enumerator a refresh changes nothing either.
    SendMessageW(list, CLM_SETCELLS, 0, 0);
    SendMessageW(list, CLM_REFRESH, 0, 0);
    EXPECT_EQ(Rows(), 0);
}

}  // namespace
}  // namespace common::test
