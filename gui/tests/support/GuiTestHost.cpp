/*
 * Gives each GUI test a main window with a child container and a framework root bound to it, and
 * takes them down again. SetUp makes the settings store, the window classes and the windows before
 * the root, because the root is bound to a window that must already exist. Load sends profile text
 * through Parse and ProfilesParent into the loader the root hands out; RunLoop then pumps the
 * messages. The status helpers look their windows up on each call and keep no handle.
 */
#include "support/GuiTestHost.h"

#include "XmlNode.h"

#include <kvcom/module.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <unistd.h>

#include <filesystem>

namespace gui::test {

namespace {

LRESULT MainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The results are not checked here: a class that is missing shows up as a null window at the
// assertion in SetUp.
void RegisterClasses()
{
    WNDCLASSEXW main{sizeof main};
    main.lpfnWndProc = &MainProc;
    main.lpszClassName = u"KvGuiTestMain";
    main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassExW(&main);
    WNDCLASSEXW container{sizeof container};
    container.lpfnWndProc = &MainProc;
    container.lpszClassName = u"KvGuiTestContainer";
    container.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassExW(&container);
}

}  // namespace

void GuiTestHost::SetUp()
{
    // Made before the root, so that layouts go to this test's store from the start. The process ID
    // keeps test programs that run side by side apart.
    settings.emplace(
        (std::filesystem::temp_directory_path() / ("kvgui-settings-" + std::to_string(::getpid()) + ".txt")).string());
    KvGdiInstall();
    InitCommonControls();
    RegisterClasses();
    // No frame, so that a picture of the window is its client area.
    main = CreateWindowExW(0, u"KvGuiTestMain", u"Korvelt", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kMainWidth,
                           kMainHeight, nullptr, nullptr, nullptr, nullptr);
    container = CreateWindowExW(0, u"KvGuiTestContainer", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(main && container);
    gui = NewRoot();
    ASSERT_TRUE(gui) << kv::LastActivationError();
    ASSERT_EQ(gui->SetMainWindow(main), S_OK);
    gui->Subscribe();
}

void GuiTestHost::TearDown()
{
    // The root is null when an assertion ended SetUp early, as TearDown still runs then. The root
    // goes before the window manager is reset, and the settings store goes last.
    if (gui)
        gui->Unsubscribe();
    gui = nullptr;
    kv::win::ResetWindowManager();
    settings.reset();
}

kv::ComPtr<IGUI> GuiTestHost::NewRoot()
{
    kv::ComPtr<IGUI> root;
    CoCreateInstance(CLSID_QMGUI, nullptr, CLSCTX_ALL, IGUI::iid, root.PutVoid());
    return root;
}

void GuiTestHost::ExpectDockedAbove(std::initializer_list<const char16_t*> bands, const char16_t* contextMenu)
{
    for (const char16_t* name : bands) {
        auto band = Element<IGUIBand>(name);
        ASSERT_TRUE(band) << kv::ToUtf8(name);
        HWND window = nullptr;
        band->GetWndHandle(&window);
        EXPECT_NE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD, 0) << kv::ToUtf8(name) << " docked";
    }
    EXPECT_TRUE(Element<IGUIContextMenu>(contextMenu)) << kv::ToUtf8(contextMenu);
    // The container was created at top 0 in a frameless window at the screen's origin, so a top
    // above 0 means the bands pushed it down.
    RECT area{};
    GetWindowRect(container, &area);
    EXPECT_GT(area.top, 0) << "the bands stand above the container";
}

int GuiTestHost::RunLoop()
{
    int handled = 0;
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        ++handled;
        // A message the filter takes is counted but not dispatched a second time.
        if (CallMsgFilterW(&msg, MSGF_USER))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    gui->OnIdle();
    return handled;
}

kv::ComPtr<IXmlNodeElement> GuiTestHost::Parse(std::u16string_view text)
{
    kv::ComPtr<IXmlNodeElement> document;
    std::string error;
    EXPECT_EQ(kvhost::ParseXmlText(text, &document, &error), S_OK) << error;
    return document;
}

kv::ComPtr<IXmlNodeElement> GuiTestHost::ProfilesParent(IXmlNodeElement* document)
{
    // A text whose root is a "Profile" hands over the document itself;
    // otherwise the root element holds the profiles.
    kv::ComPtr<IXmlNodeElement> root;
    document->GetFirstChildElement(nullptr, &root);
    kv::Bstr name;
    // The comma reads the name only when there is a root. A text "<Profile/>" gives the document
    // back, "<List><Profile/></List>" gives List.
    if (!root || (root->GetName(&name), name.View() == u"Profile"))
        return kv::ComPtr<IXmlNodeElement>(document);
    return root;
}

HRESULT GuiTestHost::Load(const GUID& profile, std::u16string_view name, std::u16string_view text,
                          IGuiObjectFactory* factory)
{
    kv::ComPtr<IGUIProfile> loader;
    HRESULT hr = gui->GetProfile(profile, &loader);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<IXmlNodeElement> document = Parse(text);
    if (!document)
        return E_INVALIDARG;
    kv::Bstr profileName{std::u16string(name)};
    return loader->Initialize(profileName, ProfilesParent(document), factory);
}

HWND GuiTestHost::StatusWindow() { return FindWindowExW(main, nullptr, STATUSCLASSNAMEW, nullptr); }

HWND GuiTestHost::ProgressWindow() { return FindWindowExW(StatusWindow(), nullptr, PROGRESS_CLASSW, nullptr); }

std::u16string GuiTestHost::StatusText()
{
    HWND status = StatusWindow();
    // One character more than the length, for the terminator SB_GETTEXTW writes: a text of 5 needs
    // 6, and pop_back returns it to 5.
    std::u16string text(size_t(SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0)) + 1, u'\0');
    SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
    text.pop_back();
    return text;
}

}  // namespace gui::test
