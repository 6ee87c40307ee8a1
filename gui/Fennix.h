// CQMFennix (coclass QMGUI): the root of the framework. It binds to the
// host's main window, owns the status bar, keeps the table of profiles, shows
// one of them at a time and places the host's container in the area the
// active profile's bands leave free.
#pragma once

#include "idl/QMGUILibrary.h"
#include "profile/Profile.h"
#include "profile/ProfileWrap.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvwin/windows.h>

#include <memory>
#include <vector>

class CQMFennix : public kv::ComImpl<CQMFennix, IGUI, IHookRecipient, IMsgHookRecipient>,
                  public dwnd::ProfileOwner {
public:
    void FinalRelease() noexcept;

    // IGUI
    HRESULT CreateProfile(GUID* id) noexcept override;
    HRESULT GetProfile(GUID id, IGUIProfile** profile) noexcept override;
    HRESULT DeleteProfile(GUID id) noexcept override;
    HRESULT ActivateProfile(GUID id) noexcept override;
    HRESULT GetGUIObjectByName(BSTR name, IUnknown** object) noexcept override;
    HRESULT SetContainer(HWND container) noexcept override;
    HRESULT SetMainWindow(HWND main) noexcept override;
    HRESULT OnIdle() noexcept override;
    HRESULT ActivateContextHelp() noexcept override;
    HRESULT UnActivateContextHelp() noexcept override;
    HRESULT Subscribe() noexcept override;
    HRESULT Unsubscribe() noexcept override;
    // IHookRecipient, IMsgHookRecipient: messages of the subscribed thread,
    // to the active profile.
    int OnThreadMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept override;
    int OnFilterMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept override;

    // dwnd::ProfileOwner
    dwnd::CProfile* FindProfile(const GUID& id) noexcept override;
    HWND MainWindow() const noexcept override { return m_main; }

    // The main window's messages, from its subclass procedure.
    LRESULT OnMainWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

protected:
    ~CQMFennix() override = default;

private:
    struct Record {
        GUID id;
        std::unique_ptr<dwnd::CProfile> profile;
    };

    int Find(const GUID& id) const noexcept;
    dwnd::CProfile* Active() const noexcept;
    RECT MainClientRect() const noexcept;
    void SetClassCursors(LPCWSTR cursor) noexcept;

    HWND m_main = nullptr;
    WNDPROC m_previousProc = nullptr;
    HWND m_container = nullptr;
    kv::ComPtr<IGUIStatusBar> m_statusBar;
    std::vector<Record> m_profiles;  // in creation order
    int m_active = -1;
    std::vector<std::unique_ptr<dwnd::CProfile>> m_deleted;  // destroyed at the next OnIdle
};
