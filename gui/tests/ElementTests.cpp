// The small elements on their own: separators, the hidden accelerator point,
// context-menu points and separators, and accelerator texts.
#include "bands/BandSeparator.h"
#include "menus/Accelerator.h"
#include "menus/ContextMenu.h"
#include "menus/HidePoint.h"
#include "menus/MenuSeparator.h"
#include "support/GuiFakes.h"
#include "support/GuiTestHost.h"

#include <kvcom/text.h>

#include "XmlNode.h"

#include <kvwin/user.h>
#include <kvwin/windows.h>

namespace gui::test {
namespace {

// T must be named at the call, since nothing in the arguments gives it. A failed creation is only
// recorded by EXPECT_EQ, so the test goes on with whatever pointer came back.
template <class T>
kv::ComPtr<IGUIElement> Make()
{
    kv::ComPtr<IGUIElement> element;
    EXPECT_EQ(kv::CreateInstance<T>(IGUIElement::iid, element.PutVoid()), S_OK);
    return element;
}

// The root element of the text must be Parameters, because it is looked up as a direct child of
// the parsed document.
kv::ComPtr<IXmlNodeElement> Parameters(std::u16string_view text)
{
    kv::ComPtr<IXmlNodeElement> document, parameters;
    EXPECT_EQ(kvhost::ParseXmlText(text, &document), S_OK);
    // The method takes a non-const LPWSTR, hence the cast on the literal.
    document->GetFirstChildElement(const_cast<LPWSTR>(u"Parameters"), &parameters);
    return parameters;
}

TEST(Separators, SizesFollowTheLayoutMode)
{
    // In a row the band separator takes width 6 and a height of at least 16: 40x10 becomes 6x16,
    // while 40x30 keeps its 30. Between rows the axes swap, so 10x40 becomes 16x6. Mode 3 is
    // refused and must leave the size as it was. The hidden point asks for no height at all.
    struct Case {
        const char* what;
        kv::ComPtr<IGUIElement> element;
        int mode;
        SIZE asked;
        HRESULT result;
        SIZE got;
    } cases[] = {
        {"band, in a row", Make<dwnd::CBandSeparator>(), GLM_ITEM_SEPARATOR, {40, 10}, S_OK, {6, 16}},
        {"band, in a tall row", Make<dwnd::CBandSeparator>(), GLM_ITEM_SEPARATOR, {40, 30}, S_OK, {6, 30}},
        {"band, between rows", Make<dwnd::CBandSeparator>(), GLM_ROW_SEPARATOR, {10, 40}, S_OK, {16, 6}},
        {"band, docked left", Make<dwnd::CBandSeparator>(), 3, {10, 40}, E_INVALIDARG, {10, 40}},
        {"menu", Make<dwnd::CMenuSeparator>(), 1, {1, 1}, S_OK, {100, 6}},
        {"hidden point", Make<dwnd::CHidePoint>(), 0, {1, 1}, S_OK, {100, 0}},
    };
    for (Case& c : cases) {
        // CalcSize reads the asked size and writes its answer into the same SIZE.
        SIZE size = c.asked;
        EXPECT_EQ(c.element->CalcSize(c.mode, &size), c.result) << c.what;
        EXPECT_EQ(size.cx, c.got.cx) << c.what;
        EXPECT_EQ(size.cy, c.got.cy) << c.what;
        // The null check comes before the mode check: mode 3 also has to give E_POINTER here, not
        // E_INVALIDARG.
        EXPECT_EQ(c.element->CalcSize(c.mode, nullptr), E_POINTER) << c.what;
    }
    // Separators tell the band that they are no items.
    EXPECT_EQ(Make<dwnd::CBandSeparator>()->IsEnabled(), E_NOTIMPL);
    // Unlike the separator, the hidden point counts as an item, and it answers S_OK even before a
    // command is set.
    EXPECT_EQ(Make<dwnd::CHidePoint>()->IsEnabled(), S_OK);
}

TEST(Accelerators, TextsBecomeKeyBindings)
{
    // Names match in any letter case, as CTRL+F5 shows. A text that isn't understood, such as one
    // joined with a minus or a lone letter, still parses, but to the binding 0, 0.
    struct Case {
        const char16_t* text;
        int modifiers;
        int key;
    } cases[] = {
        {u"Ctrl+P", dwnd::KM_CTRL, 'P'},
        {u"Ctrl+Shift+O", dwnd::KM_CTRL | dwnd::KM_SHIFT, 'O'},
        {u"Ctrl+Ins", dwnd::KM_CTRL, VK_INSERT},
        {u"Shift+Ins", dwnd::KM_SHIFT, VK_INSERT},
        {u"Del", 0, VK_DELETE},
        {u"CTRL+F5", dwnd::KM_CTRL, VK_F5},
        {u"Alt+PageDn", dwnd::KM_ALT, VK_NEXT},
        {u"Ctrl-PgUp", 0, 0},
        {u"Ctrl--", 0, 0},
        {u"P", 0, 0},
    };
    for (const Case& c : cases) {
        dwnd::KeyBinding binding;
        ASSERT_TRUE(dwnd::ParseAccelerator(c.text, binding)) << kv::ToUtf8(c.text);
        EXPECT_EQ(binding.modifiers, c.modifiers) << kv::ToUtf8(c.text);
        EXPECT_EQ(binding.key, c.key) << kv::ToUtf8(c.text);
    }
    // Only the empty text is reported as no accelerator at all; compare the 0, 0 bindings above,
    // which return true.
    dwnd::KeyBinding none;
    EXPECT_FALSE(dwnd::ParseAccelerator(u"", none));
}

class HidePoint : public GuiTestHost {
protected:
    // The base runs first because the main window it provides is passed to CreateWnd below.
    void SetUp() override
    {
        GuiTestHost::SetUp();
        ASSERT_EQ(kv::CreateObject(&command, std::string("EditCopyCommand")), S_OK);
        point = Make<dwnd::CHidePoint>();
        // Two parameters share one name. The tests press Ctrl+Ins, the second of them, so a point
        // that kept only the first value would fail.
        ASSERT_EQ(point->LoadParameters(Parameters(
                      u"<Parameters><Parameter Name='Accelerator' Value='Ctrl+Del'/>"
                      u"<Parameter Name='Accelerator' Value='Ctrl+Ins'/></Parameters>")),
                  S_OK);
        ASSERT_EQ(point->SetCommand(command->GetUnknown()), S_OK);
        // S_FALSE is a success code too, so the exact value is compared.
        ASSERT_EQ(point->CreateWnd(main), S_FALSE);
    }
    // The point and its command are released while the host still stands.
    void TearDown() override
    {
        point = nullptr;
        command = nullptr;
        GuiTestHost::TearDown();
    }
    // Hands the message straight to the point, past any queue or filter. The MSG names just the
    // key, so modifiers must be pressed beforehand with KeyDown. A result of 1 means the key was
    // taken, 0 that it goes on.
    HRESULT Route(UINT message, UINT vk)
    {
        MSG routed{main, message, vk, 0, 0, {}};
        return point->ProcessMessage(&routed);
    }
    kv::ComPtr<CTestCommand> command;
    kv::ComPtr<IGUIElement> point;
};

TEST_F(HidePoint, RunsOncePerPressOfExactlyItsKeys)
{
    kv::win::KeyDown(VK_CONTROL);
    // A thread's key state follows the key messages it takes from its queue, so the loop runs
    // before the first routed key.
    RunLoop();
    EXPECT_EQ(Route(GM_KEYDOWN, VK_INSERT), 1);
    EXPECT_EQ(Route(GM_KEYDOWN, VK_INSERT), 1);  // auto-repeat: swallowed, not run
    EXPECT_EQ(Route(GM_KEYDOWN, VK_INSERT), 1);
    EXPECT_EQ(command->executed, 1);
    // The release is passed on, yet it ends the press: three downs ran the command once, and the
    // next down after this runs it again, making two.
    EXPECT_EQ(Route(GM_KEYUP, VK_INSERT), 0);
    EXPECT_EQ(Route(GM_KEYDOWN, VK_INSERT), 1);
    EXPECT_EQ(command->executed, 2);
    // Released before Shift is added, so the next down starts a new press.
    EXPECT_EQ(Route(GM_KEYUP, VK_INSERT), 0);

    kv::win::KeyDown(VK_SHIFT);
    RunLoop();
    EXPECT_EQ(Route(GM_KEYDOWN, VK_INSERT), 0);  // Shift+Ctrl+Ins is another key
    EXPECT_EQ(command->executed, 2);
    EXPECT_EQ(Route(WM_KEYDOWN, VK_INSERT), 0);
    // A hidden point keeps its first command and refuses another, even the same one; a
    // context-menu point replaces it.
    EXPECT_EQ(point->SetCommand(command->GetUnknown()), E_NOTIMPL);
}

TEST_F(HidePoint, ADisabledCommandLetsTheKeyThrough)
{
    // Switched off after SetUp has already set the command, so the point has to ask for the state
    // when the key arrives.
    command->enabled = false;
    kv::win::KeyDown(VK_CONTROL);
    RunLoop();
    EXPECT_EQ(Route(GM_KEYDOWN, VK_INSERT), 0);
    EXPECT_EQ(command->executed, 0);
}

TEST_F(GuiTestHost, ContextMenuPiecesOnTheirOwn)
{
    // Context-menu elements are added to an HMENU, which travels through CreateWnd's HWND
    // parameter, hence the casts.
    HMENU menu = CreatePopupMenu();
    // A separator never numbered adds nothing; numbered, it adds its line.
    kv::ComPtr<IGUIElement> separator = Make<dwnd::CContextMenuSeparator>();
    EXPECT_EQ(separator->CreateWnd(reinterpret_cast<HWND>(menu)), S_OK);
    EXPECT_EQ(GetMenuItemCount(menu), 0);
    separator->SetID(3);
    separator->CreateWnd(reinterpret_cast<HWND>(menu));
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    DestroyMenu(menu);

    // A second command replaces the first on a point.
    kv::ComPtr<CTestCommand> first, second;
    kv::CreateObject(&first, std::string("First"));
    kv::CreateObject(&second, std::string("Second"));
    kv::ComPtr<IGUIElement> point = Make<dwnd::CContextMenuPoint>();
    point->SetID(4);
    EXPECT_EQ(point->SetCommand(first->GetUnknown()), S_OK);
    EXPECT_EQ(point->SetCommand(second->GetUnknown()), S_OK);
    // A menu choice arrives as WM_COMMAND with the item's number in wParam. The point answers S_OK
    // to its own number, 4, and S_FALSE to 5, which leaves the choice to others.
    MSG choose{nullptr, WM_COMMAND, 4, 0, 0, {}};
    EXPECT_EQ(point->ProcessMessage(&choose), S_OK);
    choose.wParam = 5;
    EXPECT_EQ(point->ProcessMessage(&choose), S_FALSE);
    EXPECT_EQ(first->executed, 0);
    EXPECT_EQ(second->executed, 1);
    EXPECT_EQ(point->SetCommand(nullptr), E_POINTER);
}

}  // namespace
}  // namespace gui::test
