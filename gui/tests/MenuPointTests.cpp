// Menu points: what runs them and what does not, accelerators, recent files,
// and how a drop-down and the whole table-view profile look.
#include "idl/Host.h"
#include "support/MenuFixture.h"
#include "support/PngCompare.h"
#include "support/ProfileFixture.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace gui::test {
namespace {

using dwnd::CMainMenuItem;

// The settings store, as far as recent files read it.
class CFakeSettings : public kv::ComImpl<CFakeSettings, IAppRegistry> {
public:
    HRESULT WriteString(LPCOLESTR, LPCOLESTR, LPCOLESTR) noexcept override { return E_NOTIMPL; }
    HRESULT ReadString(LPCOLESTR section, LPCOLESTR name, BSTR* value) noexcept override
    {
        // The map key is section and name joined by a bar, so ReadString(u"Recent", u"File1")
        // looks up "Recent|File1". The test fills the map with keys of that shape.
        auto found = values.find(std::u16string(section) + u"|" + std::u16string(name));
        // A missing value answers S_FALSE, which still passes SUCCEEDED, and leaves *value
        // untouched. A caller has to compare with S_OK before using the string.
        if (found == values.end())
            return S_FALSE;
        *value = SysAllocString(found->second.c_str());
        // The BSTR is a fresh allocation that belongs to the caller, who frees it with
        // SysFreeString.
        return S_OK;
    }
    HRESULT DeleteValue(LPCOLESTR, LPCOLESTR) noexcept override { return E_NOTIMPL; }
    HRESULT WriteInt(LPCOLESTR, LPCOLESTR, int) noexcept override { return E_NOTIMPL; }
    HRESULT ReadInt(LPCOLESTR, LPCOLESTR, int*) noexcept override { return E_NOTIMPL; }
    HRESULT WriteBinary(LPCOLESTR, LPCOLESTR, const BYTE*, ULONG) noexcept override { return E_NOTIMPL; }
    HRESULT ReadBinary(LPCOLESTR, LPCOLESTR, BYTE**, ULONG*) noexcept override { return E_NOTIMPL; }
    HRESULT DeleteSection(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    // Static because the test never holds the store itself: the factory makes instances on
    // request, and each reads this one map. The contents outlive a test, so a test assigns the
    // whole map instead of adding to it.
    static inline std::map<std::u16string, std::u16string> values;

protected:
    ~CFakeSettings() override = default;
};

// Makes the fake settings store, or, while broken, none.
class CFakeSettingsFactory : public kv::ComImpl<CFakeSettingsFactory, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override
    {
        // Aggregation is refused before anything else, as COM asks of a class that does not
        // support an outer object.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Checked on each call, so a test can flip the flag while the factory stays registered and
        // the next creation follows it. The out pointer is cleared because COM callers expect null
        // on failure.
        if (broken) {
            *object = nullptr;
            return E_FAIL;
        }
        return kv::CreateInstance<CFakeSettings>(iid, object);
    }
    bool broken = false;
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }

protected:
    ~CFakeSettingsFactory() override = default;
};

class MenuPoints : public MenuFixture {
protected:
    // Sends a message to the window of a title's drop-down, where clicks, mnemonics and keys for
    // its points are handled; Send(Band(), ...) reaches the bar instead. The cast is unchecked, so
    // the element passed must really be a CMainMenuItem.
    LRESULT Route(IGUIElement* title, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return Send(static_cast<CMainMenuItem*>(title)->DropDown().Window(), message, wParam, lParam);
    }
};

TEST_F(MenuPoints, WhatRunsAPointAndWhatDoesNot)
{
    auto file = AddTitle(u"Файл");
    auto command = NewCommand();
    auto offCommand = NewCommand();
    auto ready = AddPoint(file, Parameter(u"Name", u"_Печать"), command);
    // Two ways to be disabled: this point has a command but is switched off by its parameter, the
    // next one is enabled by default but has no command. Both must report S_FALSE from IsEnabled.
    auto off = AddPoint(file, Parameter(u"Name", u"_Закрыть") + Parameter(u"Enabled", u"No"), offCommand);
    auto loose = AddPoint(file, Parameter(u"Name", u"_Вид"));
    // A parameter given twice: the later value wins, so the text is the second name.
    auto twice = AddPoint(file, Parameter(u"Name", u"Первое") + Parameter(u"Name", u"Второе"), NewCommand());
    EXPECT_EQ(twice->Text(), u"Второе");
    // The point already got its command from AddPoint, and a second one is refused. Null gives
    // E_POINTER even then, so the pointer check comes before the refusal.
    EXPECT_EQ(twice->SetCommand(NewCommand()), E_NOTIMPL);
    EXPECT_EQ(twice->SetCommand(nullptr), E_POINTER);
    EXPECT_EQ(off->IsEnabled(), S_FALSE);
    EXPECT_EQ(loose->IsEnabled(), S_FALSE);
    EXPECT_EQ(ready->IsEnabled(), S_OK);

    Send(Band(), WM_SYSKEYDOWN, VK_F10);
    // Each disabled point is tried in four ways: click, mnemonic, hover, then Return while
    // highlighted. Hovering still highlights it, so Return really reaches a disabled point and has
    // to be ignored there.
    for (auto* point : {off.Get(), loose.Get()}) {
        Route(file, WM_LBUTTONUP, 0, Middle(point));
        Route(file, WM_SYSCHAR, point == off.Get() ? u'з' : u'в');
        Route(file, WM_MOUSEMOVE, 0, Middle(point));
        EXPECT_TRUE(point->Highlighted());
        Route(file, WM_KEYDOWN, VK_RETURN);
    }
    // One counter is enough: the other point has no command that could count, so for it the loop
    // shows that the messages do no harm.
    EXPECT_EQ(offCommand->executed, 0);
    Route(file, WM_LBUTTONUP, 0, Middle(ready));
    EXPECT_EQ(command->executed, 1);
    // The mnemonic comes in upper case here and in lower case in the loop above; case does not
    // matter. The count goes up by one for each of the three ways: click 1, mnemonic 2, Return 3.
    Route(file, WM_SYSCHAR, u'П');
    EXPECT_EQ(command->executed, 2);
    Route(file, WM_MOUSEMOVE, 0, Middle(ready));
    Route(file, WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(command->executed, 3);
    // Running the point also takes its highlight away, although the mouse was last over it.
    EXPECT_FALSE(ready->Highlighted());
}

TEST_F(MenuPoints, AcceleratorsFireOncePerPressWhileTheMenuIsClosed)
{
    auto file = AddTitle(u"Файл");
    auto print = NewCommand();
    auto quit = NewCommand();
    auto off = NewCommand();
    auto point = AddPoint(file, Parameter(u"Name", u"Печать...") + Parameter(u"Accelerator", u"Ctrl+P"), print);
    AddPoint(file, Parameter(u"Name", u"Выход") + Parameter(u"Accelerator", u"Ctrl+Q"), quit);
    AddPoint(file, Parameter(u"Name", u"Нет") + Parameter(u"Accelerator", u"Ctrl+N") + Parameter(u"Enabled", u"No"), off);
    // A text far too long to name a key must load without trouble and leave the binding empty,
    // with key 0.
    std::u16string long1000(1000, u'x');
    auto odd = AddPoint(file, Parameter(u"Name", u"Длинный") + Parameter(u"Accelerator", long1000), NewCommand());
    EXPECT_EQ(point->Binding().key, 'P');
    EXPECT_EQ(point->Binding().modifiers, dwnd::KM_CTRL);
    EXPECT_EQ(odd->Binding().key, 0);

    // GM_KEYDOWN is sent with the key code alone, so Ctrl has to come from the keyboard state. The
    // loop runs once to let the simulated press take effect before the first accelerator.
    kv::win::KeyDown(VK_CONTROL);
    RunLoop();
    // Hands back the result of the message: 0 means the key was consumed, 1 that it was left to
    // others.
    auto key = [&](UINT message, WPARAM vk) { return Send(Band(), message, vk); };
    EXPECT_EQ(key(GM_KEYDOWN, 'P'), 0);  // consumed
    EXPECT_EQ(key(GM_KEYDOWN, 'P'), 0);  // held: swallowed
    EXPECT_EQ(print->executed, 1);
    key(GM_KEYUP, 'P');
    key(GM_KEYDOWN, 'P');
    EXPECT_EQ(print->executed, 2);
    // P was not released after the press that made the count 2. Pressing Q in between is enough
    // for the next P to count as a new press, so print reaches 3.
    key(GM_KEYDOWN, 'Q');
    key(GM_KEYDOWN, 'P');
    EXPECT_EQ(print->executed, 3);
    EXPECT_EQ(quit->executed, 1);
    EXPECT_EQ(key(GM_KEYDOWN, 'N'), 1);  // switched off: not run, not consumed
    EXPECT_EQ(off->executed, 0);
    kv::win::KeyDown(VK_SHIFT);
    RunLoop();
    // Released first, so that the next P cannot be taken for a held key and the result 1 comes
    // from Shift alone.
    key(GM_KEYUP, 'P');
    EXPECT_EQ(key(GM_KEYDOWN, 'P'), 1);  // Ctrl+Shift+P is another key
    EXPECT_EQ(print->executed, 3);
    // Both modifiers go up again, so that no later test starts with them pressed.
    kv::win::KeyUp(VK_SHIFT);
    kv::win::KeyUp(VK_CONTROL);
    RunLoop();
    // None of the accelerators opened the menu or armed the title.
    EXPECT_EQ(file->State(), CMainMenuItem::kNormal);
}

TEST_F(MenuPoints, RecentFilesShowOnlyFilesThatExist)
{
    kv::ComPtr<CFakeSettingsFactory> factory;
    ASSERT_EQ(kv::CreateInstance<CFakeSettingsFactory>(IClassFactory::iid, factory.PutVoid()), S_OK);
    // The process id keeps test programs running at the same time from sharing the file. The
    // stream below is a temporary, closed at the end of its statement, so the file is on disk
    // before a point looks for it.
    std::string existing = ::testing::TempDir() + "kvgui_recent_" + std::to_string(getpid()) + ".kvp";
    std::ofstream(existing) << "plan";
    CFakeSettings::values = {{u"Recent|File1", kv::FromUtf8(existing)}, {u"Recent|File2", u"/nowhere/gone.kvp"}};
    // Value carries the section and Key the name within it: Value='Recent' Key='File1' ends in the
    // store entry "Recent|File1".
    auto recent = [](const char16_t* key) {
        return u"<Parameter Name='RecentFile' Value='Recent' Key='" + std::u16string(key) + u"'/>";
    };
    auto file = AddTitle(u"Файл");
    auto sub = AddSubMenu(file, u"Недавние");

    DWORD cookie = 0;
    // The store has to be registered while points are added, since that is when they read it.
    // After the revocation below, the texts already taken must still be there.
    ASSERT_EQ(CoRegisterClassObject(CLSID_QMAppRegistry, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // Without the settings store the point's remaining parameters are not read.
    factory->broken = true;
    auto unread = AddPoint(file, recent(u"File1") + Parameter(u"Name", u"После"));
    EXPECT_EQ(unread->Text(), u"");
    factory->broken = false;
    auto shown = AddPoint(file, recent(u"File1"), NewCommand());
    auto gone = AddPoint(file, recent(u"File2"), NewCommand());
    // Parameters apply in order, so a Name after RecentFile replaces the path as the text.
    auto renamed = AddPoint(file, recent(u"File1") + Parameter(u"Name", u"Имя"), NewCommand());
    AddPoint(sub, recent(u"File2"), NewCommand());
    AddPoint(sub, recent(u"File1"), NewCommand());
    CoRevokeClassObject(cookie);

    EXPECT_EQ(shown->Text(), kv::FromUtf8(existing));
    EXPECT_EQ(renamed->Text(), u"Имя");
    // Starts at 1 by 1, so a CalcSize that wrote nothing would not pass for height 0.
    SIZE size{1, 1};
    gone->CalcSize(0, &size);
    EXPECT_EQ(size.cy, 0);  // stays in a title's drop-down with height 0
    // The five are the submenu, unread, shown, gone and renamed. The submenu got two points, but
    // the one for the missing file is not among its entries.
    EXPECT_EQ(file->DropDown().Entries().size(), 5u);
    EXPECT_EQ(sub->DropDown().Entries().size(), 1u);  // left out of a submenu's
    std::remove(existing.c_str());
}

// A drop-down with a checked point (mark and framed picture), a disabled
// command, a point switched off, one without a command, separators, an
// accelerator text and a highlighted point.
TEST_F(MenuPoints, DropDownPicture)
{
    auto file = AddTitle(u"Файл");
    AddPoint(file, Parameter(u"Name", u"_Отмечен") + Parameter(u"Accelerator", u"Ctrl+P"), NewCommand(true, true));
    AddPoint(file, Parameter(u"Name", u"С рисунком") + StdPicture(9), NewCommand(true, true));
    // Disabled through its command, whereas the point below the separator is switched off by its
    // own parameter. The picture covers both looks, and this one with a picture besides.
    AddPoint(file, Parameter(u"Name", u"Недоступен") + StdPicture(11), NewCommand(false, true));
    AddSeparator(file);
    AddPoint(file, Parameter(u"Name", u"Выключен") + Parameter(u"Enabled", u"No"), NewCommand());
    AddPoint(file, Parameter(u"Name", u"Без команды"));
    auto lit = AddPoint(file, Parameter(u"Name", u"Вы_делен") + StdPicture(12) + Parameter(u"Accelerator", u"Ctrl+C"),
                        NewCommand());
    // Parameters are XML text, so the mnemonic mark & has to be written as an entity.
    AddSubMenu(file, u"&amp;Экспорт");
    Send(Band(), WM_SYSKEYDOWN, VK_F10);
    Route(file, WM_MOUSEMOVE, 0, Middle(lit));
    std::string path = OutputPath("menu_dropdown.png");
    ASSERT_TRUE(KvRenderWindowToPng(file->DropDown().Window(), path.c_str()));
    // Compared with a stored picture; up to 30 differing pixels are let through.
    EXPECT_LE(DifferingPixels(path, std::string(GUI_TEST_RENDER) + "/menu_dropdown.png"), 30);
}

// The windows on the screen within picture, each painted at its place.
void Compose(const std::vector<HWND>& windows, SIZE picture, const std::string& path)
{
    HDC screen = GetDC(nullptr);
    HDC canvas = CreateCompatibleDC(screen);
    // Made from the screen DC and not from canvas: a new memory DC holds a monochrome bitmap, and
    // a bitmap compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.cx, picture.cy);
    HGDIOBJ old = SelectObject(canvas, bitmap);
    RECT all{0, 0, picture.cx, picture.cy};
    FillRect(canvas, &all, GetSysColorBrush(COLOR_APPWORKSPACE));
    // Painted in list order, so a window later in the list covers the earlier ones.
    for (HWND window : windows) {
        // Screen coordinates serve directly as positions in the picture, so its top left corner is
        // the origin of the screen. What lies beyond the picture is cut off by the bitmap.
        RECT at{};
        GetWindowRect(window, &at);
        HBITMAP shot = KvRenderWindowToBitmap(window);
        HDC source = CreateCompatibleDC(screen);
        HGDIOBJ before = SelectObject(source, shot);
        BitBlt(canvas, at.left, at.top, at.right - at.left, at.bottom - at.top, source, 0, 0, SRCCOPY);
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first. The same holds for canvas below, whose bitmap is released from the DC before it
        // is saved and deleted.
        SelectObject(source, before);
        DeleteDC(source);
        DeleteObject(shot);
    }
    SelectObject(canvas, old);
    DeleteDC(canvas);
    ReleaseDC(nullptr, screen);
    KvSaveBitmapPng(bitmap, path.c_str());
    DeleteObject(bitmap);
}

class WholePicture : public GuiTestHost {};

TEST_F(WholePicture, TableViewProfileWithTheFileMenuOpen)
{
    auto log = std::make_shared<CallLog>();
    kv::ComPtr<CTestFactory> factory(new CTestFactory(log));
    GUID id{};
    // The order counts: the profile must exist before it is loaded, and be loaded before it is
    // activated and its bands can be asked for by name.
    ASSERT_EQ(gui->CreateProfile(&id), S_OK);
    ASSERT_EQ(Load(id, u"Table1ViewProfile", ReadProfileFixture(), factory), S_OK);
    ASSERT_EQ(gui->ActivateProfile(id), S_OK);
    // Command states are set before F10, so that the opened drop-down and the tools are painted
    // with checked and disabled entries.
    factory->Command("$DataForm.Module.ImportExport.ImportRavix")->checked = true;
    factory->Command("FilePrintCommand")->checked = true;
    factory->Command("FilePageSetupCommand")->enabled = false;
    factory->Command("EditCutCommand")->enabled = false;

    kv::ComPtr<IUnknown> menuObject, toolsObject;
    ASSERT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"Menu"), &menuObject), S_OK);
    ASSERT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"Band.Std"), &toolsObject), S_OK);
    auto menu = menuObject.As<IGUIBand>();
    auto tools = toolsObject.As<IGUIBand>();
    ASSERT_TRUE(menu && tools);
    // Where the docking panel puts them the first time: the menu alone in
    // the top row, the tools in a row below it.
    HWND menuWindow = nullptr, toolsWindow = nullptr;
    menu->GetWndHandle(&menuWindow);
    tools->GetWndHandle(&toolsWindow);
    SendMessageW(menuWindow, WM_SYSKEYDOWN, VK_F10, 0);
    HWND drop = nullptr;
    // Drop-downs are top-level windows sharing one class, and a closed one may exist hidden. The
    // search therefore goes through all of them and keeps a visible one.
    for (HWND w = FindWindowExW(nullptr, nullptr, u"QMFennix Menu Popup", nullptr); w;
         w = FindWindowExW(nullptr, w, u"QMFennix Menu Popup", nullptr))
        if (IsWindowVisible(w))
            drop = w;
    ASSERT_TRUE(drop);
    // Lets waiting messages run, so that positions are settled before they are measured and
    // painted.
    RunLoop();

    std::string path = OutputPath("table_view_menu.png");
    RECT menuRect{}, toolsRect{};
    GetWindowRect(menuWindow, &menuRect);
    GetWindowRect(toolsWindow, &toolsRect);
    // With the menu at the top edge, the tools must begin at or below its bottom. Their parent
    // being the main window shows that they are docked and not floating.
    EXPECT_EQ(menuRect.top, 0);
    EXPECT_GE(toolsRect.top, menuRect.bottom);
    EXPECT_EQ(GetParent(toolsWindow), main);
    // Main comes first, so that the drop-down, a top-level window of its own, is painted over it.
    Compose({main, drop}, SIZE{kMainWidth, 320}, path);
    EXPECT_LE(DifferingPixels(path, std::string(GUI_TEST_RENDER) + "/table_view_menu.png"), 40);
}

}  // namespace
}  // namespace gui::test
