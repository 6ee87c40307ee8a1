// The logo windows of kvt as a person sees them.
#include <gtest/gtest.h>

#include <kvgdi/gdi.h>

#include "LogoDlg.h"
#include "gui/tests/support/PngCompare.h"

#include <string>

namespace registrar::test {
namespace {

// ASSERT on Create ends the test at once, because every later call needs a real window handle.
TEST(LogoDlg, RegistrationWindowIsCentredAndShowsItsText)
{
    KvGdiInstall();
    CLogoDlg1 dialog;
    ASSERT_NE(dialog.Create(), nullptr);
    dialog.ShowAndPaint();
    EXPECT_TRUE(IsWindowVisible(dialog.m_hWnd));

    RECT rc{};
    GetWindowRect(dialog.m_hWnd, &rc);
    // Halving in integers can lose half a pixel, so a difference of 1 is allowed: edges at 100 and
    // 301 give 200, not 200.5.
    EXPECT_NEAR((rc.left + rc.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((rc.top + rc.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    char16_t text[64]{};
    GetDlgItemTextW(dialog.m_hWnd, 1002, text, 64);
    EXPECT_EQ(std::u16string(text), u"Регистрация компонентов программы...");

    const std::string rendered = gui::test::OutputPath("kvt_logo_register.png");
    ASSERT_TRUE(KvRenderWindowToPng(dialog.m_hWnd, rendered.c_str()));
    const long differing = gui::test::DifferingPixels(rendered, std::string(REGISTRAR_TEST_RENDER) + "/logo_register.png");
    // A negative count would pass the upper bound below by itself, so this lower bound has to be
    // checked as well.
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, 20);
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(LogoDlg, UnregistrationWindowShowsItsText)
{
    KvGdiInstall();
    CLogoDlg2 dialog;
    ASSERT_NE(dialog.Create(), nullptr);
    // The text is read without ShowAndPaint, so it has to be in place once Create returns.
    char16_t text[64]{};
    GetDlgItemTextW(dialog.m_hWnd, 1002, text, 64);
    EXPECT_EQ(std::u16string(text), u"Удаление компонентов программы...");
}

}  // namespace
}  // namespace registrar::test
