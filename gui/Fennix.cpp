/*
 * Keeps a table of profiles and the index of the one on show, and directs window messages to it.
 * SetMainWindow comes first: it subclasses the host's window and creates the status bar, and
 * CreateProfile hands both to new profiles. From then on main window messages arrive through the
 * subclass procedure and, after Subscribe, thread messages through the two hook methods; the
 * active profile gets its chance at them. A deleted profile leaves the table at once, but its
 * object normally lives on until OnIdle.
 */
#include "Fennix.h"

#include "common/Guarded.h"
#include "hooks/HookTables.h"
#include "profile/LayoutStore.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>


namespace {

constexpr char16_t kRootProperty[] = u"QMFennix.Root";

void TraceMessage(std::u16string_view message) { kv::Trace("General", message); }

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* root = static_cast<CQMFennix*>(GetPropW(window, kRootProperty));
    if (!root)
        return DefWindowProcW(window, message, wParam, lParam);
    return root->OnMainWindowMessage(window, message, wParam, lParam);
}

}  // namespace

void CQMFennix::FinalRelease() noexcept
{
    // Active() looks into m_profiles with this index, so it is dropped before the table is
    // emptied.
    m_active = -1;
    m_profiles.clear();
    m_deleted.clear();
    if (IsWindow(m_main)) {
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_main, GWLP_WNDPROC)) == &MainWindowProc) {
            SetWindowLongPtrW(m_main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
            RemovePropW(m_main, kRootProperty);
        }
    }
    m_statusBar = nullptr;
}

// Gives the place in the table, or -1. A place is good only until DeleteProfile erases an entry
// before it, so the interface works with ids.
int CQMFennix::Find(const GUID& id) const noexcept
{
    for (size_t i = 0; i < m_profiles.size(); ++i)
        if (m_profiles[i].id == id)
            return int(i);
    return -1;
}

dwnd::CProfile* CQMFennix::FindProfile(const GUID& id) noexcept
{
    int index = Find(id);
    return index < 0 ? nullptr : m_profiles[size_t(index)].profile.get();
}

dwnd::CProfile* CQMFennix::Active() const noexcept
{
    return m_active < 0 ? nullptr : m_profiles[size_t(m_active)].profile.get();
}

RECT CQMFennix::MainClientRect() const noexcept
{
    RECT rc{};
    GetClientRect(m_main, &rc);
    return rc;
}

HRESULT CQMFennix::CreateProfile(GUID* id) noexcept
{
    if (!id)
        return E_POINTER;
    if (!IsWindow(m_main))
        return E_FAIL;
    return common::Guarded([&]() -> HRESULT {
        Record record{GUID{}, std::make_unique<dwnd::CProfile>(m_main, m_statusBar)};
        do {
            if (FAILED(CoCreateGuid(&record.id)))
                return E_FAIL;
        } while (Find(record.id) >= 0);
        m_profiles.push_back(std::move(record));
        *id = m_profiles.back().id;
        return S_OK;
    });
}

HRESULT CQMFennix::GetProfile(GUID id, IGUIProfile** profile) noexcept
{
    if (!profile)
        return E_POINTER;
    *profile = nullptr;
    if (Find(id) < 0)
        return E_INVALIDARG;
    // The wrapper gets the id and the owner, not the profile's address, since a client can still
    // hold the wrapper after DeleteProfile.
    HRESULT hr = kv::CreateInstance<dwnd::CProfileWrap>(IGUIProfile::iid, reinterpret_cast<void**>(profile),
                                                        GetUnknown(), static_cast<dwnd::ProfileOwner*>(this), id);
    return hr == E_NOINTERFACE ? E_FAIL : hr;
}

HRESULT CQMFennix::DeleteProfile(GUID id) noexcept
{
    int index = Find(id);
    if (index < 0)
        return E_INVALIDARG;
    dwnd::CProfile& profile = *m_profiles[size_t(index)].profile;
    if (index == m_active) {
        // The layout is saved while the profile is still in use. m_active becomes -1 before the
        // container is taken away and the bands are hidden, so messages sent during these steps
        // are handled as if there were no profile.
        dwnd::SaveLayout(profile.name, *profile.panel);
        m_active = -1;
        profile.SetContainer(nullptr);
        profile.Hide();
    }
    profile.alive = false;
    profile.panel->StopHandling();
    if (profile.site) {
        profile.site->Detach();
        profile.site = nullptr;
    }
    // The call may come from inside one of the profile's own bands and would then return into
    // destroyed objects. The list keeps the profile until OnIdle.
    try {
        m_deleted.push_back(std::move(m_profiles[size_t(index)].profile));
    } catch (...) {
        // Without room on the list the profile goes now.
    }
    m_profiles.erase(m_profiles.begin() + index);
    // Entries behind the erased one move down: with profile 2 active, deleting 0 leaves it at 1.
    // If the active profile was deleted, m_active is already -1 and stays so.
    if (m_active > index)
        --m_active;
    return S_OK;
}

HRESULT CQMFennix::ActivateProfile(GUID id) noexcept
{
    TraceMessage(u"Profile");
    // An unknown id gives -1. An active profile is then put away with no successor, and if none is
    // active nothing changes; the result is S_OK in both cases.
    int index = Find(id);
    if (index == m_active)
        return S_OK;
    dwnd::CProfile* previous = Active();
    if (previous) {
        dwnd::SaveLayout(previous->name, *previous->panel);
        m_active = -1;
        previous->SetContainer(nullptr);
    }
    if (index >= 0) {
        dwnd::CProfile& next = *m_profiles[size_t(index)].profile;
        // The stored layout is loaded while m_active is still -1, so a size message in the
        // meantime does not lay out the bands.
        dwnd::LoadLayout(next.name, *next.panel, MainClientRect());
        m_active = index;
        next.SetContainer(m_container);
        next.LayOut(MainClientRect());
        next.Show();
    }
    // Hidden only now: the main window is never without bands in between.
    if (previous)
        previous->Hide();
    return S_OK;
}

HRESULT CQMFennix::GetGUIObjectByName(BSTR name, IUnknown** object) noexcept
{
    dwnd::CProfile* active = Active();
    if (!active)
        return E_UNEXPECTED;
    return common::Guarded([&]() -> HRESULT {
        return active->Lookup(name ? std::u16string(name) : std::u16string(), object);
    });
}

HRESULT CQMFennix::SetContainer(HWND container) noexcept
{
    TraceMessage(u"Container");
    if (container == m_container)
        return S_OK;
    if (IsWindow(m_container))
        ShowWindow(m_container, SW_HIDE);
    dwnd::CProfile* active = Active();
    if (active)
        active->SetContainer(nullptr);
    // A null or dead window ends the call here with success: the old container is hidden and
    // forgotten, and no new one takes its place.
    m_container = nullptr;
    if (!IsWindow(container))
        return S_OK;
    if (active) {
        active->SetContainer(container);
        const RECT& area = active->panel->Layout().workspace;
        MoveWindow(container, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        ShowWindow(container, SW_SHOW);
    } else {
        // Without an active profile there are no bands to leave room for, so the container gets
        // the whole client area. It is not shown here.
        RECT rc = MainClientRect();
        MoveWindow(container, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    }
    m_container = container;
    return S_OK;
}

HRESULT CQMFennix::SetMainWindow(HWND main) noexcept
{
    // Binding works once; a second call fails, even for the same window.
    if (m_main || !IsWindow(main))
        return E_FAIL;
    m_main = main;
    // The property is set before the procedure is replaced, because MainWindowProc finds the root
    // through it. Without it, messages would go to DefWindowProcW and miss the host's own
    // procedure.
    SetPropW(main, kRootProperty, static_cast<HANDLE>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindowProc)));
    if (FAILED(CoCreateInstance(CLSID_QMStatusBar, nullptr, CLSCTX_ALL, IGUIStatusBar::iid, m_statusBar.PutVoid())) ||
        !m_statusBar)
        return E_FAIL;
    if (FAILED(m_statusBar->CreateWnd(main)))
        return E_FAIL;
    m_statusBar->UpdateLayout();
    return S_OK;
}

HRESULT CQMFennix::OnIdle() noexcept
{
    dwnd::CProfile* active = Active();
    if (active && !active->panel->IsDragging())
        for (auto& band : active->panel->Bands())
            band->Draw(nullptr);
    m_deleted.clear();
    return S_OK;
}

void CQMFennix::SetClassCursors(LPCWSTR cursor) noexcept
{
    HCURSOR shape = LoadCursorW(nullptr, cursor);
    EnumChildWindows(
        m_main,
        [](HWND child, LPARAM shape) -> BOOL {
            // The cursor belongs to the window class, so other windows of that class get it too.
            // EnumChildWindows also visits nested children, but not the main window itself.
            SetClassLongPtrW(child, GCLP_HCURSOR, shape);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(shape));
}

HRESULT CQMFennix::ActivateContextHelp() noexcept
{
    if (IsWindow(m_main))
        SetClassCursors(IDC_HELP);
    dwnd::ArmContextHelpClick();
    return S_OK;
}

HRESULT CQMFennix::UnActivateContextHelp() noexcept
{
    if (IsWindow(m_main))
        SetClassCursors(IDC_ARROW);
    return S_OK;
}

HRESULT CQMFennix::Subscribe() noexcept
{
    dwnd::AddThreadHooks(this);
    dwnd::AddFilterHook(this);
    return S_OK;
}

HRESULT CQMFennix::Unsubscribe() noexcept
{
    dwnd::RemoveThreadHooks();
    dwnd::RemoveFilterHook();
    return S_OK;
}

int CQMFennix::OnThreadMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // Alt+F4 is sent to the main window whichever window has the focus, so a floating band does
    // not take it as its own close. WM_CLOSE is posted, so the hook returns before the host
    // handles it.
    if (message == WM_SYSKEYDOWN && wParam == VK_F4) {
        PostMessageW(m_main, WM_CLOSE, 0, 0);
        return 1;
    }
    dwnd::CProfile* active = Active();
    if (!active)
        return 0;
    return active->OnThreadMessage(window, message, wParam, lParam) ? 1 : 0;
}

int CQMFennix::OnFilterMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    dwnd::CProfile* active = Active();
    if (!active)
        return 0;
    if (!active->alive)
        return 1;
    return active->panel && active->panel->OnFilterMessage(message, wParam, lParam) ? 1 : 0;
}

LRESULT CQMFennix::OnMainWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // The previous procedure may release the root: keep it for this message.
    kv::ComPtr<IGUI> self(this);
    WNDPROC previous = m_previousProc ? m_previousProc : &DefWindowProcW;
    dwnd::CProfile* active = Active();
    if (!active) {
        // With no bands, the container follows the client area directly, and the host's procedure
        // does not see this WM_SIZE.
        if (message == WM_SIZE) {
            RECT rc = MainClientRect();
            if (IsWindow(m_container))
                MoveWindow(m_container, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
            return 0;
        }
        if (message == WM_ERASEBKGND) {
            RECT rc = MainClientRect();
            FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_APPWORKSPACE));
            return 0;
        }
        return CallWindowProcW(previous, window, message, wParam, lParam);
    }
    if (!active->alive)
        return 0;
    // Minimising reports an empty client area, which would squeeze the bands to nothing. Otherwise
    // lParam holds the new size: 0x02580320 means a width of 0x0320 = 800 and a height of 0x0258 =
    // 600. The bands are placed before the panel and the host see the message.
    bool sized = message == WM_SIZE && wParam != SIZE_MINIMIZED;
    if (sized)
        active->LayOut(RECT{0, 0, LOWORD(lParam), HIWORD(lParam)});
    LRESULT result = 0;
    if (active->panel->OnMainWindowMessage(message, wParam, lParam, &result))
        return result;
    result = CallWindowProcW(previous, window, message, wParam, lParam);
    return sized ? 0 : result;
}
