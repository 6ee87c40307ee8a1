// dwnd::CStatusBar (coclass QMStatusBar): the status bar of a thread's main
// window, one text pane with a progress control right after the text, and
// its class object that keeps one instance per thread.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <string>

namespace dwnd {

class CStatusBar : public kv::ComImpl<CStatusBar, IGUIStatusBar, IGUIProgressSite, IGUIStatusSite> {
public:
    void FinalRelease() noexcept;

    // IGUIWindow
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT ShowWnd(int) noexcept override { return S_OK; }
    HRESULT MoveWnd(RECT) noexcept override { return S_OK; }
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT GetWndPos(RECT* position) noexcept override;
    HRESULT SetID(int) noexcept override { return S_OK; }
    // IGUIStatusBar
    HRESULT SetStatus(BSTR text) noexcept override;
    HRESULT SetTemporaryStatus(BSTR text, IUnknown** restorer) noexcept override;
    HRESULT UpdateLayout() noexcept override;
    HRESULT GetProgressBar(IGUIProgressBar** bar) noexcept override;
    // IGUIProgressSite
    HRESULT GetRange(double* from, double* to) noexcept override;
    HRESULT SetPosition(double percent) noexcept override;
    HRESULT SetActiveSite(IGUIProgressSite* site) noexcept override;
    // IGUIStatusSite
    HRESULT RestoreStatus(BSTR text) noexcept override;

protected:
    ~CStatusBar() override = default;

private:
    IGUIProgressSite* OwnSite() noexcept { return this; }
    std::u16string PaneText() const;
    void SetPaneText(BSTR text) noexcept;
    void PlaceProgress() noexcept;

    HWND m_status = nullptr;
    HWND m_progress = nullptr;
    bool m_temporary = true;
    // The site the next progress bar nests in; not counted: each bar holds
    // its parent and hands the role back on release.
    IGUIProgressSite* m_activeSite = OwnSite();
};

// The class object of QMStatusBar: one instance per thread, kept for the
// library's life.
HRESULT StatusBarClassObject(REFIID riid, void** ppv) noexcept;

}  // namespace dwnd
