// What a parent decides while its controls paint or a chooser opens: the
// brush and text colour of a static (WM_CTLCOLORSTATIC), the rows of an
// owner-drawn report list view (WM_DRAWITEM), and the hooks and custom
// colours of the font and colour choosers.
#include <gtest/gtest.h>

#include <kvwin/commctrl.h>
#include <kvwin/commdlg.h>
#include <kvwin/paint.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <vector>

namespace {

// Colours as COLORREF (the drawing layer's RGB is not here).
constexpr COLORREF Rgb(int r, int g, int b) { return COLORREF(r | (g << 8) | (b << 16)); }

// Only the addresses of the two tokens are used, as a device context and a brush that can be told
// apart from null. The vectors and the counter collect what the fake driver and the parent are
// asked to do; being global, they outlive a test and are cleared in SetUp.
int g_dcToken;
int g_brushToken;
std::vector<HBRUSH> g_brushFills;
std::vector<COLORREF> g_textColours;
std::vector<UINT> g_drawnRows;
int g_colourAsks;

// The handle has to be non-null, since ParentProc counts a row only when it is given a device
// context.
HDC FakeAcquire(HWND, const RECT*, BOOL) { return reinterpret_cast<HDC>(&g_dcToken); }
void FakeRelease(HWND, HDC) {}
void FakeFillRect(HDC, const RECT*, COLORREF) {}
void FakeDrawText(HDC, const char16_t*, int, const RECT*, COLORREF colour) { g_textColours.push_back(colour); }
void FakeFillBrush(HDC, const RECT*, HBRUSH brush) { g_brushFills.push_back(brush); }
// Plays the text colour held by the device context. ParentProc never sets one, so finding this
// value in the drawn text shows that the static asked the driver for it.
COLORREF FakeTextColour(HDC) { return Rgb(1, 2, 3); }

LRESULT ParentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (msg == WM_CTLCOLORSTATIC) {
        ++g_colourAsks;
        // The returned value is the brush itself, which the static is expected to pass on to
        // fillBrush.
        return reinterpret_cast<LRESULT>(&g_brushToken);
    }
    if (msg == WM_DRAWITEM) {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // A row notified without a device context is left out, which would make the expected list
        // of rows fail.
        if (draw->CtlType == ODT_LISTVIEW && draw->hDC)
            g_drawnRows.push_back(draw->itemID);
        return TRUE;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

class ParentColours : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver.acquire = &FakeAcquire;
        driver.release = &FakeRelease;
        driver.fillRect = &FakeFillRect;
        driver.drawText = &FakeDrawText;
        driver.fillBrush = &FakeFillBrush;
        driver.textColor = &FakeTextColour;
        // The driver goes in before any window is made, so painting cannot miss the fakes. It is a
        // member of the fixture, which keeps its address valid for the whole test.
        KvSetPaintDriver(&driver);
        g_brushFills.clear();
        g_textColours.clear();
        g_drawnRows.clear();
        g_colourAsks = 0;
        kv::win::ResetUser();
        WNDCLASSEXW wc{sizeof wc};
        wc.lpfnWndProc = &ParentProc;
        wc.lpszClassName = u"KvColourParent";
        RegisterClassExW(&wc);
        parent = CreateWindowExW(0, u"KvColourParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_TRUE(parent);
    }
    void TearDown() override
    {
        // Detaches the driver while the fixture still exists, so no pointer to it stays registered
        // after the test.
        KvSetPaintDriver(nullptr);
        kv::win::ResetWindowManager();
        UnregisterClassW(u"KvColourParent", nullptr);
    }

    KvPaintDriver driver{};
    HWND parent = nullptr;
};

TEST_F(ParentColours, StaticPaintsWithTheBrushAndTextColourItsParentChose)
{
    HWND label = CreateWindowExW(0, u"STATIC", u"Образец", WS_CHILD | WS_VISIBLE | SS_CENTER, 5, 5, 100, 30, parent,
                                 nullptr, nullptr, nullptr);
    // Paints at once, so the counters can be read on the next lines without pumping messages.
    UpdateWindow(label);
    EXPECT_EQ(g_colourAsks, 1);
    ASSERT_EQ(g_brushFills.size(), 1u);
    EXPECT_EQ(g_brushFills[0], reinterpret_cast<HBRUSH>(&g_brushToken));
    ASSERT_EQ(g_textColours.size(), 1u);
    EXPECT_EQ(g_textColours[0], Rgb(1, 2, 3));
}

TEST_F(ParentColours, OwnerDrawnReportRowsAreDrawnByTheParent)
{
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED, 0, 0,
                                200, 150, parent, reinterpret_cast<HMENU>(17), nullptr, nullptr);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 3; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<LPWSTR>(u"x");
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    UpdateWindow(list);
    // Each row must be asked for exactly once and from the top down.
    EXPECT_EQ(g_drawnRows, (std::vector<UINT>{0, 1, 2}));
}

UINT_PTR HideColours(HWND chooser, UINT msg, WPARAM, LPARAM lParam)
{
    // Hides the control only if lParam leads back to the caller's own CHOOSEFONTW, recognised by
    // the 7 in lCustData. The test thus covers the hook's argument as well as its call.
    if (msg == WM_INITDIALOG && reinterpret_cast<CHOOSEFONTW*>(lParam)->lCustData == 7)
        ShowWindow(GetDlgItem(chooser, 1139), SW_HIDE);
    return TRUE;
}

TEST_F(ParentColours, ChoosersRunTheirHooksAndKeepCustomColours)
{
    bool looked = false;
    // The checks inside run only if a dialog of this title opens, so looked is tested afterwards
    // to prove that they ran. Control 1091 serves as the contrast: the hook leaves it alone and it
    // must still be visible.
    kv::win::OnDialog(u"Шрифт", [&looked](HWND chooser) {
        looked = true;
        // The chooser itself is hidden: its controls' own style says what they show.
        EXPECT_NE(GetWindowLongPtrW(GetDlgItem(chooser, 1091), GWL_STYLE) & WS_VISIBLE, 0);
        EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(chooser, 1139), GWL_STYLE) & WS_VISIBLE, 0);
    });
    kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Arial"), 9));
    LOGFONTW font{};
    CHOOSEFONTW cf{sizeof cf};
    cf.lpLogFont = &font;
    cf.Flags = CF_ENABLEHOOK;
    cf.lpfnHook = &HideColours;
    cf.lCustData = 7;
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_TRUE(looked);
    // iPointSize counts tenths of a point, so 9 points read as 90.
    EXPECT_EQ(cf.iPointSize, 90);

    COLORREF custom[16] = {};
    CHOOSECOLORW cc{sizeof cc};
    cc.lpCustColors = custom;
    // The second argument is the custom colour slot that receives the answer, checked below as
    // custom[3].
    kv::win::QueueColorAnswer(Rgb(5, 6, 7), 3);
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, Rgb(5, 6, 7));
    EXPECT_EQ(custom[3], Rgb(5, 6, 7));
    kv::win::QueueColorAnswer(std::nullopt);
    EXPECT_FALSE(ChooseColorW(&cc));
    const auto& log = kv::win::ColorChooserLog();
    ASSERT_EQ(log.size(), 2u);
    // The log holds the custom colours as each chooser opened: slot 3 is still 0 in the first
    // record. The second shows the colour stored by the first call, carried over in the caller's
    // array, even though that call was cancelled.
    EXPECT_EQ(log[0][3], 0u);
    EXPECT_EQ(log[1][3], Rgb(5, 6, 7));
}

}  // namespace
