/*
 * Runs a native status bar window with a progress control as its child, and hands out progress
 * bars and restorers that call back into it. Progress bars form a chain through m_activeSite: a
 * new one nests in the current active site, and its release gives the role back to its parent; the
 * control shows while the chain is not empty. m_temporary decides whether a released restorer may
 * still put its text back. The class object at the end serves one status bar per thread.
 */
#include "status/StatusBar.h"

#include "common/Guarded.h"
#include "status/ProgressBar.h"
#include "status/StatusSaver.h"

#include <kvwin/commctrl.h>
#include <kvwin/paint.h>
#include <kvwin/windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace dwnd {

namespace {

constexpr LONG kMaxProgressWidth = 200;
constexpr LONG kProgressInset = 3;

}  // namespace

void CStatusBar::FinalRelease() noexcept
{
    if (IsWindow(m_status))
        DestroyWindow(m_status);
    m_status = m_progress = nullptr;
}

HRESULT CStatusBar::CreateWnd(HWND parent) noexcept
{
    // One status bar has one window: a new parent takes it over.
    if (IsWindow(m_status))
        DestroyWindow(m_status);
    // Made with no size: the native control sizes itself to its parent when it gets WM_SIZE, which
    // UpdateLayout sends.
    m_status = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SBARS_SIZEGRIP, 0, 0, 0, 0,
                               parent, nullptr, nullptr, nullptr);
    // A child of the status window, so destroying that window takes this one along. It has no
    // WS_VISIBLE and stays hidden until a first progress bar is asked for.
    m_progress = m_status ? CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                            0, 0, 0, 0, m_status, nullptr, nullptr, nullptr)
                          : nullptr;
    // A new pane shows no text of its own yet: any restorer may put its text back.
    m_temporary = true;
    return m_status && m_progress ? S_OK : E_FAIL;
}

HRESULT CStatusBar::GetWndHandle(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = m_status;
    return S_OK;
}

HRESULT CStatusBar::GetWndPos(RECT* position) noexcept
{
    if (!position)
        return E_POINTER;
    *position = RECT{};
    // Screen coordinates. Without a window the call fails and the zeroed rectangle stays, so
    // callers see a height of 0.
    GetWindowRect(m_status, position);
    return S_OK;
}

std::u16string CStatusBar::PaneText() const
{
    if (!IsWindow(m_status))
        return {};
    std::u16string text(size_t(SendMessageW(m_status, SB_GETTEXTLENGTHW, 0, 0)), u'\0');
    // One character more than the length, since the control also writes the terminating null.
    std::vector<char16_t> buffer(text.size() + 1);
    SendMessageW(m_status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buffer.data()));
    return std::u16string(buffer.data(), text.size());
}

void CStatusBar::SetPaneText(BSTR text) noexcept
{
    // A null text clears the pane.
    if (IsWindow(m_status))
        SendMessageW(m_status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text ? text : u""));
}

// Right after the text, at most 200 pixels wide, 3 pixels inside the pane.
void CStatusBar::PlaceProgress() noexcept
{
    if (!IsWindow(m_progress))
        return;
    RECT pane{};
    SendMessageW(m_status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&pane));
    SIZE extent{};
    // Reading the text can throw and this method is noexcept; on failure the extent stays 0 and
    // the control starts at the pane's left edge.
    try {
        std::u16string text = PaneText();
        HDC dc = GetDC(m_progress);
        extent = KvTextExtent(dc, nullptr, text.data(), int(text.size()));
        ReleaseDC(m_progress, dc);
    } catch (...) {
    }
    LONG left = pane.left + extent.cx;
    // With a pane from 0 to 500 and a text 120 pixels wide, the control runs from 120 to 320; if
    // the pane ends at 250, it is cut there and is 130 wide.
    LONG right = std::min(pane.right, left + kMaxProgressWidth);
    MoveWindow(m_progress, left, pane.top + kProgressInset, right - left, pane.bottom - pane.top - 2 * kProgressInset,
               TRUE);
}

HRESULT CStatusBar::SetStatus(BSTR text) noexcept
{
    // The text goes in first because PlaceProgress measures what the pane shows.
    SetPaneText(text);
    PlaceProgress();
    // Restorers still held from earlier temporary texts lose their effect from here on.
    m_temporary = false;
    return S_OK;
}

HRESULT CStatusBar::SetTemporaryStatus(BSTR text, IUnknown** restorer) noexcept
{
    if (restorer)
        *restorer = nullptr;
    kv::ComPtr<CStatusSaver> saver;
    KV_TRY(common::Guarded([&] {
        // The old text is read here, before SetPaneText replaces it. A failure leaves the pane
        // untouched.
        HRESULT hr = kv::CreateObject(&saver, static_cast<IGUIStatusSite*>(this), kv::Bstr(PaneText()));
        if (FAILED(hr))
            return hr;
        return S_OK;
    }, E_OUTOFMEMORY));
    SetPaneText(text);
    PlaceProgress();
    // Has to be set before the return below, because the saver released there restores its text
    // only while this is true.
    m_temporary = true;
    if (!restorer)
        return E_POINTER;  // the saver goes now and puts the old text back
    *restorer = saver.Detach()->GetUnknown();
    return S_OK;
}

HRESULT CStatusBar::UpdateLayout() noexcept
{
    // The size passed is 0 because the control works out its own place from the parent's client
    // area.
    if (IsWindow(m_status))
        SendMessageW(m_status, WM_SIZE, SIZE_RESTORED, 0);
    return S_OK;
}

HRESULT CStatusBar::GetProgressBar(IGUIProgressBar** bar) noexcept
{
    if (bar)
        *bar = nullptr;
    kv::ComPtr<CProgressBarWrap> made;
    // The new bar takes the active site as its parent and holds a reference to it, so an outer bar
    // lives at least as long as the ones nested in it.
    HRESULT hr = kv::CreateObject(&made, m_activeSite);
    if (FAILED(hr))
        return hr;
    // True only for the outermost bar. A nested one finds the control already placed and visible,
    // and must not disturb it.
    if (m_activeSite == OwnSite() && IsWindow(m_progress)) {
        PlaceProgress();
        SendMessageW(m_progress, PBM_SETRANGE32, 0, 100);
        ShowWindow(m_progress, SW_SHOW);
    }
    // Set before the check of bar, so that the release on the failing path finds the chain
    // complete and undoes it. The pointer is not counted; the bar's FinalRelease replaces it.
    m_activeSite = made.Get();
    if (!bar)
        return E_POINTER;  // the bar goes now and hands the active role back
    *bar = made.Detach();
    return S_OK;
}

HRESULT CStatusBar::GetRange(double* from, double* to) noexcept
{
    if (from)
        *from = 0;
    if (to)
        *to = 100;
    return S_OK;
}

HRESULT CStatusBar::SetPosition(double percent) noexcept
{
    // The fraction is cut off, so 66.7 percent shows as 66.
    if (IsWindow(m_progress))
        SendMessageW(m_progress, PBM_SETPOS, WPARAM(int(percent)), 0);
    return S_OK;
}

HRESULT CStatusBar::SetActiveSite(IGUIProgressSite* site) noexcept
{
    m_activeSite = site;
    // The role is back with the status bar itself, so the last bar has gone. When a nested bar
    // goes, site is its parent bar and the control stays visible.
    if (site == OwnSite() && IsWindow(m_progress))
        ShowWindow(m_progress, SW_HIDE);
    return S_OK;
}

HRESULT CStatusBar::RestoreStatus(BSTR text) noexcept
{
    // For example, a restorer made over "Ready" does nothing if SetStatus has shown "Saved" since;
    // without this test it would overwrite the newer text.
    if (m_temporary)
        SetPaneText(text);
    return S_OK;
}

namespace {

// Hands a thread the same status bar each time it asks, so separate callers on one thread share
// one window and one progress chain.
class CStatusBarFactory : public kv::ClassFactory<CStatusBar> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Held through lookup, creation and insertion, because threads share the map even though
        // each uses its own entry.
        std::lock_guard<std::mutex> lock(Table().guard);
        std::thread::id thread = std::this_thread::get_id();
        auto found = Table().instances.find(thread);
        if (found != Table().instances.end())
            return found->second->QueryInterface(riid, ppv);
        kv::ComPtr<CStatusBar> made;
        HRESULT hr = kv::CreateObject(&made);
        if (FAILED(hr))
            return hr;
        hr = made->QueryInterface(riid, ppv);
        // Nothing has been stored yet, so made releases the new object and the next request starts
        // afresh.
        if (FAILED(hr))
            return hr;
        try {
            Table().instances.emplace(thread, made->GetUnknown());
        } catch (...) {
            return S_OK;  // served, just not kept
        }
        made.Detach();  // the table's reference, for the library's life
        return S_OK;
    }

protected:
    ~CStatusBarFactory() override = default;

private:
    // The status bar of each thread, process-wide in this library.
    struct Instances {
        std::mutex guard;
        std::map<std::thread::id, IUnknown*> instances;
    };
    static Instances& Table()
    {
        // Allocated once and never deleted, so no destructor runs at exit while the entries still
        // point to status bars.
        static auto* table = new Instances();
        return *table;
    }
};

}  // namespace

HRESULT StatusBarClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::CreateInstance<CStatusBarFactory>(riid, ppv);
}

}  // namespace dwnd
