// The tab pane as its owner and its user meet it: tab widths and rectangles,
// the current tab and its notification, scroll buttons that come and go,
// label editing with the parent's say, tool tips and the pictures.
#include <gtest/gtest.h>

#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include "ControlClasses.h"
#include "ControlWindow.h"
#include "CoolTabPane.h"
#include "gui/tests/support/PngCompare.h"
#include "idl/QMCommonControlsLibrary.h"
#include "support/ControlHost.h"

#include <string>

namespace hestrum::test {
namespace {

constexpr int kPaneId = 9;

class CoolTabPaneWindow : public ::testing::Test {
protected:
    // If registering fails, the ASSERT stops the test before its body asks for a pane.
    void SetUp() override
    {
        KvGdiInstall();
        ASSERT_EQ(RegisterControlClasses(), S_OK);
    }
    void TearDown() override { kv::win::ResetWindowManager(); }

    HWND Pane(DWORD style = 0, int width = 300, int height = 24)
    {
        return m_host.CreateChild(u"QMCoolTabPaneClass", kPaneId, width, height, WS_CHILD | WS_VISIBLE | style);
    }
    // Position 999 lies past the end in these tests and so appends. Returns the index the tab got,
    // or -1 when the pane refuses.
    static LRESULT Insert(HWND pane, const char16_t* text, int at = 999, LPARAM param = 0)
    {
        CTPITEM item{};
        item.mask = CTPIF_TEXT | CTPIF_PARAM;
        item.pszText = const_cast<char16_t*>(text);
        item.lParam = param;
        return SendMessageW(pane, CTPM_INSERTITEMW, WPARAM(at), reinterpret_cast<LPARAM>(&item));
    }
    static CCoolTabPane& Object(HWND pane) { return *static_cast<CCoolTabPane*>(CControlWindow::FromHandle(pane)); }
    // Returns at most 63 characters. The buffer starts zeroed, so a failed read gives an empty
    // string and not leftover memory.
    static std::u16string Text(HWND pane, int index)
    {
        char16_t buffer[64] = {};
        CTPITEM item{};
        item.mask = CTPIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessageW(pane, CTPM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    std::vector<int> Codes()
    {
        std::vector<int> codes;
        for (const Notice& n : m_host.notices)
            codes.push_back(n.code);
        // Cleared with every reading, so a later empty list means that nothing was sent in
        // between.
        m_host.notices.clear();
        return codes;
    }
    void ClickTab(HWND pane, int index, bool twice = false)
    {
        RECT rc{};
        // The pane itself says where the tab lies, so the click follows the widths of the texts.
        // For an index without a tab rc would stay zero and the click would hit the corner of the
        // pane.
        SendMessageW(pane, CTPM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&rc));
        const POINT p = kv::win::ClientPoint(pane, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        if (twice)
            kv::win::DoubleClick(p.x, p.y);
        else
            kv::win::Click(p.x, p.y);
        kv::win::PumpMessages();
    }

    ControlHost m_host;
};

TEST_F(CoolTabPaneWindow, TabsTakeTheirTextsWidthWithinTwentyAndOneHundredFifty)
{
    // Wide enough for three tabs of at most 150 pixels, so nothing scrolls and the rectangles
    // below can be computed from the widths.
    HWND pane = Pane(0, 1200);
    const std::u16string longText(60, u'Ш');
    EXPECT_EQ(Insert(pane, u""), 0);
    EXPECT_EQ(Insert(pane, longText.c_str()), 1);
    EXPECT_EQ(Insert(pane, u"План", -3), 0) << "a negative position inserts first";
    EXPECT_EQ(SendMessageW(pane, CTPM_INSERTITEMW, 0, 0), -1);
    // A reference to the pane's own list. The insertion at -3 went to 0 and pushed the others on,
    // so the empty tab is now 1 and the long one 2.
    const auto& tabs = Object(pane).Tabs();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[1].width, 20) << "empty text";
    EXPECT_EQ(tabs[2].width, 150) << "a text wider than the most a tab takes";
    RECT rc{};
    ASSERT_EQ(SendMessageW(pane, CTPM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rc)), 1);
    // Tabs start 5 pixels from the left and follow one another without a gap; the 20 is the width
    // of the empty tab. In the pane 24 high they reach from 2 to 22.
    EXPECT_EQ(rc.left, 5 + tabs[0].width + 20);
    EXPECT_EQ(rc.top, 2);
    EXPECT_EQ(rc.right, rc.left + 150);
    EXPECT_EQ(rc.bottom, 22);
    EXPECT_EQ(SendMessageW(pane, CTPM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&rc)), 0);
    EXPECT_EQ(SendMessageW(pane, CTPM_GETITEMRECT, 0, 0), 0);
    // All three tabs were inserted with parameter 0; the first match is returned.
    EXPECT_EQ(SendMessageW(pane, CTPM_FINDITEMPARAM, 0, 0), 0);

    // A text set with a null pointer empties the tab.
    CTPITEM empty{};
    empty.mask = CTPIF_TEXT;
    EXPECT_EQ(SendMessageW(pane, CTPM_SETITEMW, 0, reinterpret_cast<LPARAM>(&empty)), 1);
    EXPECT_EQ(Text(pane, 0), u"");
    EXPECT_EQ(SendMessageW(pane, CTPM_SETITEMW, 7, reinterpret_cast<LPARAM>(&empty)), 0);
    // The A messages carry code page 1251.
    CTPITEM ansi{};
    ansi.mask = CTPIF_TEXT;
    ansi.pszText = const_cast<char*>("\xd1\xe5\xf2\xfc");  // "Сеть"
    EXPECT_EQ(SendMessageW(pane, CTPM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ansi)), 0);
    EXPECT_EQ(Text(pane, 0), u"Сеть");
    // Room for two bytes and the terminator. In code page 1251 a letter is one byte, so two of the
    // four letters fit.
    char back[3] = {};
    ansi.pszText = back;
    ansi.cchTextMax = 3;
    ASSERT_EQ(SendMessageW(pane, CTPM_GETITEMA, 0, reinterpret_cast<LPARAM>(&ansi)), 1);
    EXPECT_EQ(std::string(back), "\xd1\xe5");
    EXPECT_EQ(SendMessageW(pane, CTPM_SETUSERDATA, 0, 42), 0);
    EXPECT_EQ(SendMessageW(pane, CTPM_GETUSERDATA, 0, 0), 42);
}

TEST_F(CoolTabPaneWindow, ClickingAnotherTabSelectsItOnceAndDeletingLeavesNoCurrentTab)
{
    HWND pane = Pane();
    for (const char16_t* t : {u"Работы", u"Ресурсы", u"Сеть"})
        Insert(pane, t);
    // Both calls answer -1, so the answer does not tell them apart. The click on tab 0 below does:
    // it brings no notice, so the first call took effect and the second changed nothing.
    EXPECT_EQ(SendMessageW(pane, CTPM_SETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendMessageW(pane, CTPM_SETCURSEL, 5, 0), -1);
    EXPECT_TRUE(Codes().empty()) << "CTPM_SETCURSEL does not notify";
    ClickTab(pane, 0);
    EXPECT_TRUE(Codes().empty()) << "the current tab";
    ClickTab(pane, 2);
    EXPECT_EQ(Codes(), (std::vector<int>{CTPN_SELCHANGE}));
    EXPECT_EQ(SendMessageW(pane, CTPM_GETCURSEL, 0, 0), 2);
    // Tab 0 goes although tab 2 was current; the pane does not move the selection along to index 1
    // but is left without a current tab.
    EXPECT_EQ(SendMessageW(pane, CTPM_DELETEITEM, 0, 0), 1);
    EXPECT_EQ(SendMessageW(pane, CTPM_GETCURSEL, 0, 0), -1);
    // Two tabs are left, 0 and 1, so index 2 is refused.
    EXPECT_EQ(SendMessageW(pane, CTPM_DELETEITEM, 2, 0), 0);
}

TEST_F(CoolTabPaneWindow, ScrollButtonsComeWithTabsThatDoNotFitAndGoWithThem)
{
    HWND pane = Pane(CTPS_COLLAPSEBUTTON | CTPS_RESTOREBUTTON);
    // The button counts as present when its rectangle has a width.
    auto buttons = [&] { return Object(pane).LeftButton().right > Object(pane).LeftButton().left; };
    int count = 0;
    // count grows inside the label expression, whose digits run from 1 to 9 and start over. The
    // limit of 50 ends the loop should the buttons never come; the ASSERT then reports it.
    while (!buttons() && count < 50)
        Insert(pane, (u"Вкладка " + std::u16string(1, char16_t(u'1' + count++ % 9))).c_str());
    ASSERT_TRUE(buttons());
    // The last tab is the one that did not fit, so making it current forces the pane to scroll.
    SendMessageW(pane, CTPM_SETCURSEL, WPARAM(count - 1), 0);
    EXPECT_GT(Object(pane).Offset(), 0) << "the last tab brought into view";
    SendMessageW(pane, CTPM_DELETEALLITEMS, 0, 0);
    EXPECT_FALSE(buttons());
    EXPECT_EQ(Object(pane).Offset(), 0);
}

TEST_F(CoolTabPaneWindow, TheParentDecidesWhetherAnEditedLabelIsTaken)
{
    HWND plain = Pane(0);
    Insert(plain, u"Смета");
    // Without CTPS_EDITLABELS the request is refused before the parent is asked, hence no notices
    // either.
    EXPECT_EQ(SendMessageW(plain, CTPM_EDITLABEL, 0, 0), 0);
    EXPECT_TRUE(Codes().empty());

    HWND pane = Pane(CTPS_EDITLABELS);
    Insert(pane, u"Смета", 0, 77);
    Insert(pane, u"План");
    // The parent agrees to the W notification in both cases; the answer to the A one, sent after
    // it, decides here whether the label is taken.
    struct Case {
        bool acceptAnsi;
        std::u16string kept;
    } cases[] = {{false, u"Смета"}, {true, u"Смета 2"}};
    for (const Case& c : cases) {
        // Removes the answers of the previous case, so that an earlier yes cannot count for this
        // one.
        m_host.answers.clear();
        m_host.answers[CTPN_ENDLABELEDITW] = 1;
        if (c.acceptAnsi)
            m_host.answers[CTPN_ENDLABELEDITA] = 1;
        ClickTab(pane, 0, true);  // posts CTPM_EDITLABEL
        HWND editor = Object(pane).Editor();
        ASSERT_TRUE(IsWindowVisible(editor));
        // At least two and not exactly two, as the clicks may bring other notices first; the pair
        // that begins the edit is therefore looked up from the end.
        ASSERT_GE(m_host.notices.size(), 2u);
        EXPECT_EQ(m_host.notices[m_host.notices.size() - 2].code, CTPN_BEGINLABELEDITW);
        EXPECT_EQ(m_host.notices.back().code, CTPN_BEGINLABELEDITA);
        EXPECT_EQ(m_host.notices.back().size, 5) << "the UTF-16 length in both";
        m_host.notices.clear();
        // Moves the caret behind the text, so that " 2" is added at the end whatever was selected
        // when the editor opened.
        kv::win::PressKey(VK_END);
        kv::win::TypeText(u" 2");
        kv::win::PressKey(VK_RETURN);
        kv::win::PumpMessages();
        ASSERT_EQ(m_host.notices.size(), 2u);
        EXPECT_EQ(m_host.notices[0].code, CTPN_ENDLABELEDITW);
        EXPECT_EQ(m_host.notices[0].text, u"Смета 2");
        EXPECT_EQ(m_host.notices[1].code, CTPN_ENDLABELEDITA);
        EXPECT_EQ(m_host.notices[1].text, u"Смета 2");
        // Five letters and two more characters, one byte each in the ANSI code page.
        EXPECT_EQ(m_host.notices[1].size, 7) << "bytes of the ANSI text";
        EXPECT_EQ(Text(pane, 0), c.kept);
        m_host.notices.clear();
        // Puts the first label back, because the accepted case changes it and each round expects
        // to start from five letters. Here cchTextMax is the length of the text given.
        CTPITEM back{};
        back.mask = CTPIF_TEXT;
        back.pszText = const_cast<char16_t*>(u"Смета");
        back.cchTextMax = 5;
        SendMessageW(pane, CTPM_SETITEMW, 0, reinterpret_cast<LPARAM>(&back));
    }
}

TEST_F(CoolTabPaneWindow, IdealHeightFollowsTheFontAndToolTipsNameTheButtons)
{
    HWND pane = Pane(CTPS_TOOLTIPS | CTPS_COLLAPSEBUTTON);
    const LRESULT small = SendMessageW(pane, CTPM_GETIDEALHEIGHT, 0, 0);
    LOGFONTW big{};
    // A negative height asks for the size of the characters without their internal leading, here
    // 30 pixels.
    big.lfHeight = -30;
    HFONT font = CreateFontIndirectW(&big);
    SendMessageW(pane, WM_SETFONT, WPARAM(font), 0);
    EXPECT_GT(SendMessageW(pane, CTPM_GETIDEALHEIGHT, 0, 0), small);
    // The test made the font and has to delete it, but not before the pane has measured its height
    // with it.
    DeleteObject(font);

    HWND tip = Object(pane).ToolTip();
    ASSERT_NE(tip, nullptr);
    // The collapse button and the two scroll buttons. The pane was made without
    // CTPS_RESTOREBUTTON, and id 801 accordingly has no text below.
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 3);
    struct Case {
        UINT id;
        std::u16string text;
    } cases[] = {{800, u"Свернуть"}, {801, u""}, {802, u"Влево"}, {803, u"Вправо"}};
    for (const Case& c : cases) {
        // A fresh zeroed buffer for each id, so that the empty text expected for 801 cannot be
        // hidden by the one read for 800.
        char16_t buffer[80] = {};
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = pane;
        ti.uId = c.id;
        ti.lpszText = buffer;
        // The tool is found by window and id together; the 80 is the size of the buffer in
        // characters.
        SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
        EXPECT_EQ(std::u16string(buffer), c.text) << c.id;
    }
}

TEST_F(CoolTabPaneWindow, PicturesWithTabsOnTopAndBelowAndEveryButton)
{
    for (DWORD top : {DWORD(CTPS_TOPTABS), DWORD(0)}) {
        HWND pane = Pane(top | CTPS_COLLAPSEBUTTON | CTPS_RESTOREBUTTON, 320, 26);
        for (const char16_t* t : {u"Работы", u"Ресурсы", u"Сетевой график", u"Календарь", u"Отчёты"})
            Insert(pane, t);
        // Tab 1 and not the first, so that the picture shows the current tab with a neighbour on
        // either side.
        SendMessageW(pane, CTPM_SETCURSEL, 1, 0);
        const std::string name = top ? "tabpane_top.png" : "tabpane_bottom.png";
        const std::string rendered = gui::test::OutputPath("hestrum_" + name);
        ASSERT_TRUE(KvRenderWindowToPng(pane, rendered.c_str()));
        EXPECT_LE(gui::test::DifferingPixels(rendered, std::string(HESTRUM_TEST_RENDER) + "/" + name), 20) << name;
        // Both rounds use the same parent and id, so the first pane has to go before the second is
        // made.
        DestroyWindow(pane);
    }
}

}  // namespace
}  // namespace hestrum::test
