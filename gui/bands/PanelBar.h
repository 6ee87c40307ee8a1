// dwnd::CPanelBar: the docking panel of a profile, as far as profiles need
// it today: it keeps the profile's bands where they were created, shows and
// hides them, and puts the container into the docking area it is given.
// Dragging, docking rows and saved placements are not here.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/ptr.h>

#include <string>
#include <vector>

namespace dwnd {

class CPanelBar {
public:
    CPanelBar(HWND main, POINT clientOrigin) noexcept : m_main(main), m_clientOrigin(clientOrigin) {}

    void AddBand(const std::u16string& name, IGUIBand* band);
    void ShowAll() noexcept;
    void HideAll() noexcept;
    // The area left to the bands and the container (client coordinates of
    // the main window); the container fills it.
    void SetDockingArea(const RECT& area) noexcept;
    void SetContainer(HWND container) noexcept { m_container = container; }
    HWND Container() const noexcept { return m_container; }
    bool IsDragging() const noexcept { return false; }
    // Main-window messages the panel handles; none yet.
    bool OnMainWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) noexcept { return false; }
    void StopHandling() noexcept { m_handling = false; }
    const std::vector<kv::ComPtr<IGUIBand>>& Bands() const noexcept { return m_bands; }
    IGUIBand* MenuBand() const noexcept { return m_menuBand; }

private:
    HWND m_main;
    POINT m_clientOrigin;
    HWND m_container = nullptr;
    RECT m_area{};
    bool m_handling = true;
    std::vector<std::u16string> m_names;
    std::vector<kv::ComPtr<IGUIBand>> m_bands;
    IGUIBand* m_menuBand = nullptr;
};

}  // namespace dwnd
