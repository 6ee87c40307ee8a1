// The line's property page on a line of the test type: the rows it shows,
// what it tells the frame, and the keyboard entering it.
#include "LineFixture.h"
#include "LinePage.h"

#include "common/ui/CellListCtrl.h"
#include "CellFakes.h"
#include "ListViewReading.h"
#include "PictureCheck.h"

#include <kvwin/commctrl.h>
#include <kvwin/user.h>

namespace ostrel::test {
namespace {

// Gives each test a fresh window manager, a visible frame window and a page that is not yet
// active. Tests call Open to put the page into the frame and then work with its cell list through
// window messages and simulated keys. TearDown deactivates the page before the window manager is
// reset, while its windows still exist.
class LinePageTest : public LineTest {
protected:
    void SetUp() override
    {
        LineTest::SetUp();
        kv::win::ResetWindowManager();
        frame = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                                nullptr, nullptr);
        CLinePage* p = nullptr;
        ASSERT_EQ(kv::CreateObject(&p), S_OK);
        // Attach takes over the pointer as it is, so p needs no release of its own.
        page.Attach(p);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, and then there may be no page.
        if (page)
            page->Deactivate();
        page = nullptr;
        kv::win::ResetWindowManager();
    }

    // The object must be set before the page is activated, and a null object is passed as an empty
    // set. The rectangle is the page's own size in pixels, the one that TitleSizeAndKeyboardEntry
    // checks.
    HWND Open(IUnknown* object)
    {
        IUnknown* objects[] = {object};
        EXPECT_EQ(page->SetObjects(object ? 1 : 0, objects), S_OK);
        RECT rc{0, 0, 414, 261};
        EXPECT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
        page->Show(SW_SHOW);
        return GetDlgItem(page->m_hWnd, CLinePage::IDC_CELLS);
    }

    static std::u16string Text(HWND list, int row, int column)
    {
        return common::test::ListItemText(list, row, column);
    }

    HWND frame = nullptr;
    kv::ComPtr<CLinePage> page;
};

TEST_F(LinePageTest, ListsTheCellsOfTheLine)
{
    auto line = NewLine(job);
    HWND list = Open(line.Get());
    ASSERT_TRUE(list);
    char16_t cls[64] = {};
    GetClassNameW(list, cls, 64);
    EXPECT_EQ(std::u16string(cls), u"CellListWndClass2");
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(list, 0, 0), u"Volume");
    // Column 0 holds the cell's name and column 2 its value.
    EXPECT_EQ(Text(list, 0, 2), u"5");
    EXPECT_EQ(Text(list, 2, 0), u"Cost");
    EXPECT_EQ(Text(list, 2, 2), u"7");
}

TEST_F(LinePageTest, ARejectedTextKeepsTheCellValueAndThePageNeverTurnsDirty)
{
    auto line = NewLine(job);
    HWND list = Open(line.Get());
    // The simulated keys go to the window with the focus, so the list must have it before F4 is
    // pressed.
    SetFocus(list);
    kv::win::PressKey(VK_F4);
    kv::win::TypeText(u"42");
    kv::win::PressKey(VK_RETURN);
    kv::win::PumpMessages();
    // The test data type takes no texts.
    EXPECT_EQ(CellValue(line.Get(), 100), 5);
    EXPECT_EQ(Text(list, 0, 2), u"5");
    // The page reports itself unchanged even after an edit was tried, and Apply with nothing to
    // store still succeeds.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page->Apply(), S_OK);
}

TEST_F(LinePageTest, TitleSizeAndKeyboardEntry)
{
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.pszTitle), u"Строка");
    // Dialog units turn into pixels by the font's base units, here 6 wide and 13 high: 276 * 6 / 4
    // is 414, and 161 * 13 / 8 is 261 after rounding down.
    EXPECT_EQ(info.size.cx, 276 * 6 / 4);
    EXPECT_EQ(info.size.cy, 161 * 13 / 8);
    // The page allocates the title and the caller frees it, so it is compared first.
    CoTaskMemFree(info.pszTitle);

    // Something that is no line leaves the list empty.
    HWND list = Open(owner.Get());
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    // Clearing all extended styles must not remove WS_EX_CONTROLPARENT: without it, dialog
    // navigation with Tab does not enter the page's child controls.
    SetWindowLongPtrW(page->m_hWnd, GWL_EXSTYLE, 0);
    EXPECT_TRUE(GetWindowLongPtrW(page->m_hWnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
}

TEST_F(LinePageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    common::test::RegisterCellFakes();  // names the test data type "Целое"
    // The frame from SetUp has a caption and is larger than the page. A borderless window of
    // exactly 414 by 261 leaves only the page in the picture.
    DestroyWindow(frame);
    frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 414, 261, nullptr, nullptr, nullptr,
                            nullptr);
    auto line = NewLine(job);
    HWND list = Open(line.Get());
    // The focus is part of what is drawn, so it is set, and pending messages are handled, before
    // the comparison.
    SetFocus(list);
    kv::win::PumpMessages();
    std::string problem = common::test::CompareWithReference(
        frame, std::string(KV_SOURCE_DIR) + "/line/tests/render/line_page.png", "line_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace
}  // namespace ostrel::test
