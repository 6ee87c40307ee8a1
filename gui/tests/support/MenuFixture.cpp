/*
 * Builds a docked menu band on the shared host's main window and fills it with elements made
 * directly, with no profile text for the whole menu. Each helper loads an element's parameters
 * first and adds it to its parent last, so the parent receives a finished element. Failures are
 * recorded as test expectations, and the helpers still return the element.
 */
#include "support/MenuFixture.h"

#include <kvwin/windows.h>

namespace gui::test {

void MenuFixture::SetUp()
{
    // The base comes first, because the band's window is created inside its main window.
    GuiTestHost::SetUp();
    band = MakeElement<dwnd::CBand>();
    ASSERT_EQ(band->LoadParameters(ParametersOf(u"<Parameters>" + Parameter(u"Name", u"Меню") +
                                                Parameter(u"Dock", u"U") + u"</Parameters>")),
              S_OK);
    ASSERT_EQ(band->CreateWnd(main), S_OK);
    band->ShowWnd(1);
}

void MenuFixture::TearDown()
{
    // Released before the base resets the window manager under the band's window.
    band = nullptr;
    GuiTestHost::TearDown();
}

kv::ComPtr<dwnd::CMainMenuItem> MenuFixture::AddTitle(std::u16string_view name)
{
    auto title = MakeElement<dwnd::CMainMenuItem>();
    EXPECT_EQ(title->LoadParameters(ParametersOf(u"<Parameters>" + Parameter(u"Name", name) + u"</Parameters>")), S_OK);
    EXPECT_EQ(band->AddElement(title), S_OK);
    return title;
}

kv::ComPtr<dwnd::CSubMenu> MenuFixture::AddSubMenu(IGUIElement* parent, std::u16string_view name)
{
    auto submenu = MakeElement<dwnd::CSubMenu>();
    EXPECT_EQ(submenu->LoadParameters(ParametersOf(u"<Parameters>" + Parameter(u"Name", name) + u"</Parameters>")), S_OK);
    EXPECT_EQ(parent->AddElement(submenu), S_OK);
    return submenu;
}

kv::ComPtr<dwnd::CMenuPoint> MenuFixture::AddPoint(IGUIElement* parent, std::u16string_view parameters,
                                                   ICommand* command)
{
    auto point = MakeElement<dwnd::CMenuPoint>();
    EXPECT_EQ(point->LoadParameters(ParametersOf(u"<Parameters>" + std::u16string(parameters) + u"</Parameters>")), S_OK);
    // The command is bound before the point joins its parent; without one the point stays unbound.
    if (command)
        EXPECT_EQ(point->SetCommand(command), S_OK);
    EXPECT_EQ(parent->AddElement(point), S_OK);
    return point;
}

void MenuFixture::AddSeparator(IGUIElement* parent)
{
    auto separator = MakeElement<dwnd::CMenuSeparator>();
    EXPECT_EQ(parent->AddElement(separator), S_OK);
}

kv::ComPtr<CTestCommand> MenuFixture::NewCommand(bool enabled, bool checked)
{
    kv::ComPtr<CTestCommand> command(new CTestCommand("Test"));
    command->enabled = enabled;
    command->checked = checked;
    return command;
}

HWND MenuFixture::Band() const
{
    HWND window = nullptr;
    band->GetWndHandle(&window);
    return window;
}

LRESULT MenuFixture::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(window, message, wParam, lParam);
}

LPARAM MenuFixture::Middle(IGUIElement* element)
{
    RECT rc{};
    element->GetWndPos(&rc);
    // The x goes into the low word and the y into the high word, as mouse messages carry them: a
    // rectangle from (10, 20) to (50, 40) gives (30, 30).
    return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

}  // namespace gui::test
