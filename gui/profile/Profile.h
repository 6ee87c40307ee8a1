// dwnd::CProfile: one profile of the root (one per kind of form view): its
// docking panel, its top-level elements by name and its site; and
// dwnd::CGUISite, through which the view's factory asks whether the profile
// still exists.
#pragma once

#include "bands/PanelBar.h"
#include "hooks/PreFilter.h"
#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <map>
#include <memory>
#include <string>

namespace dwnd {

struct CProfile;

class CGUISite : public kv::ComImpl<CGUISite, IGUISite> {
public:
    explicit CGUISite(CProfile* profile) noexcept : m_profile(profile) {}
    HRESULT IsAttached(int, int, int) noexcept override { return m_profile ? S_OK : E_UNEXPECTED; }
    void Detach() noexcept { m_profile = nullptr; }

protected:
    ~CGUISite() override = default;

private:
    CProfile* m_profile;
};

struct CProfile {
    CProfile(HWND mainWindow, IGUIStatusBar* bar);
    ~CProfile();
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;

    // Places the profile in rc (client coordinates of the main window): the
    // docking area is rc less the status bar at the bottom.
    void LayOut(const RECT& rc) noexcept;
    void Show() noexcept;
    void Hide() noexcept;
    void SetContainer(HWND window) noexcept;
    // The site, made on first use; null when that fails.
    IGUISite* Site() noexcept;
    // Takes element under name unless the name is taken: S_OK, or S_FALSE
    // when an element already holds the name.
    HRESULT Register(const std::u16string& name, IUnknown* element);
    HRESULT Lookup(const std::u16string& name, IUnknown** element) const noexcept;
    // A message of the thread hooks: the pre-filters, then the panel. True
    // when the message is swallowed or handled.
    bool OnThreadMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    HWND main;
    HWND container = nullptr;
    std::u16string name;
    RECT area{};
    RECT dockingArea{};
    std::unique_ptr<CPanelBar> panel;
    kv::ComPtr<IGUIStatusBar> statusBar;
    bool alive = true;
    bool shown = false;
    // Names compare exactly, letter case included.
    std::map<std::u16string, kv::ComPtr<IUnknown>> elements;
    kv::ComPtr<CGUISite> site;
    CPreFilter preFilter;
};

}  // namespace dwnd
