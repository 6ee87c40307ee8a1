// The view's settings dialogs: the colour dialog (213) answered by the
// scriptable user with the notices it causes, its sample's link samples, and
// the settings page (242) over the view's settings interface.
#include "NetViewFixture.h"
#include "NetViewNotices.h"

#include "NetColorDlg.h"
#include "NetFormViewPropertyInfoPage.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>

namespace nodrel::view::test {
namespace {

// Shared by the tests below: a view over the fixture's plan and a sink advised on the plan's
// events, so a test can count the notices a dialog causes.
class NetViewSettingsDialogs : public NetViewFixture {
protected:
    void SetUp() override
    {
        NetViewFixture::SetUp();
        view = QuietPlanView(600, 400);
        ASSERT_EQ(kv::CreateObject(&sink), S_OK);
        plan->Events()->Advise(sink.Get());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the sink leaves the plan's events and the view is let go before
        // the base fixture takes down what both hang on.
        plan->Events()->Unadvise(sink.Get());
        view = nullptr;
        kv::win::ResetUser();
        NetViewFixture::TearDown();
    }
    kv::ComPtr<CNetFormView> view;
    kv::ComPtr<CNoticeSink> sink;
};

TEST_F(NetViewSettingsDialogs, TheColourDialogPostsOneNoticePerChangedColour)
{
    // Read from the view, so that answering the box button with it is a pick that changes nothing.
    const COLORREF box = view->Settings().boxColor;
    // The box colour chosen as it is, the background and the critical link changed.
    kv::win::QueueColorAnswer(box);
    kv::win::QueueColorAnswer(RGB(10, 20, 30));
    kv::win::QueueColorAnswer(RGB(200, 0, 0));
    // The handler has to be in place before ExecuteCommand, which opens the dialog. The queued
    // answers are used up in the order of the presses: box, background, critical link.
    kv::win::OnDialog(u"Цвет", [](HWND dialog) {
        kv::win::PressButton(dialog, CColorDlg::IDC_BOX_COLOR);
        kv::win::PressButton(dialog, CColorDlg::IDC_BACK_COLOR);
        kv::win::PressButton(dialog, CColorDlg::IDC_CRITICAL_LINK);
        kv::win::PressButton(dialog, IDOK);
    });
    view->ExecuteCommand(u"FormatColorCommand");
    Deliver();
    // Three buttons were answered but the box colour stayed the same, so two notices are expected.
    EXPECT_EQ(sink->kinds.size(), 2u);
    EXPECT_EQ(view->Settings().backgroundColor, RGB(10, 20, 30));
    EXPECT_EQ(view->Settings().criticalLinkColor, RGB(200, 0, 0));
    EXPECT_EQ(view->Settings().boxColor, box);

    // Cancelled: nothing.
    kv::win::QueueColorAnswer(RGB(1, 1, 1));
    kv::win::OnDialog(u"Цвет", [](HWND dialog) {
        kv::win::PressButton(dialog, CColorDlg::IDC_TEXT_COLOR);
        kv::win::PressButton(dialog, IDCANCEL);
    });
    view->ExecuteCommand(u"FormatColorCommand");
    Deliver();
    // The sink is not cleared in between, so a total still at 2 means the cancelled dialog posted
    // nothing.
    EXPECT_EQ(sink->kinds.size(), 2u);
    EXPECT_NE(view->Settings().textColor, RGB(1, 1, 1));
}

TEST_F(NetViewSettingsDialogs, TheSampleDrawsItsLinksAtASixthAndTwoSixthsOfItsHeight)
{
    // With a height of 120, a sixth is row 20 and two sixths are row 40; the three colours differ
    // so that a pixel tells which line was drawn.
    CColorPreview preview;
    preview.background = RGB(255, 255, 255);
    preview.link = RGB(0, 0, 255);
    preview.criticalLink = RGB(255, 0, 0);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's DC: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 120);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    preview.Paint(dc, RECT{0, 0, 100, 120});
    EXPECT_EQ(GetPixel(dc, 10, 20), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 10, 40), RGB(255, 0, 0));
    // Row 30 lies between the two links and must still show the background.
    EXPECT_EQ(GetPixel(dc, 10, 30), RGB(255, 255, 255));
    // The arrow head: filled back to 15 pixels before the end.
    EXPECT_EQ(GetPixel(dc, 90, 22), RGB(0, 0, 255));
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(NetViewSettingsDialogs, TheSettingsPageAppliesThroughTheViewsInterface)
{
    kv::ComPtr<CNetFormViewPropertyInfoPage> page;
    ASSERT_EQ(kv::CreateObject(&page), S_OK);
    IUnknown* objects[] = {static_cast<IFormViewWindow*>(view.Get())};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    const RECT area{0, 0, 400, 300};
    ASSERT_EQ(page->Activate(main, &area, FALSE), S_OK);
    EXPECT_EQ(page->Preview().criticalLink, view->Settings().criticalLinkColor);
    EXPECT_TRUE(page->Grid());
    // S_FALSE is a success code too, so the answer is compared exactly and not with SUCCEEDED.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    kv::win::QueueColorAnswer(RGB(0, 128, 0));
    kv::win::PressButton(page->m_hWnd, CNetFormViewPropertyInfoPage::IDC_NORMAL_LINK);
    // The grid was on when the page opened, so this one press turns it off.
    kv::win::PressButton(page->m_hWnd, CNetFormViewPropertyInfoPage::IDC_GRID);
    kv::win::PumpMessages();
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    // Taken before Apply, to show that a colour not edited on the page keeps its value in the
    // view.
    const COLORREF cyclic = view->Settings().cyclicLinkColor;
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(view->Settings().linkColor, RGB(0, 128, 0));
    EXPECT_EQ(view->Settings().cyclicLinkColor, cyclic);
    EXPECT_FALSE(view->Settings().grid);
    page->Deactivate();
}

}  // namespace
}  // namespace nodrel::view::test
