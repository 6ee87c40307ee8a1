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
    // Main-window messages the panel handles: the keyboard goes to the menu band.
    bool OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept;
    // A message of the thread seen by the thread hooks; true when handled.
    bool OnThreadMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // A message seen by the message-filter hook; true when handled.
    bool OnFilterMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void StopHandling() noexcept { m_handling = false; }
    const std::vector<kv::ComPtr<IGUIBand>>& Bands() const noexcept { return m_bands; }
    IGUIBand* MenuBand() const noexcept { return m_menuBand; }

private:
    HWND MenuWindow() const noexcept;
    // The menu band's window procedure, called directly: the message is not
    // sent again through the thread hooks.
    LRESULT ToMenuBand(UINT message, WPARAM wParam, LPARAM lParam) const noexcept;

    HWND m_main;
    HWND m_menuModeWindow = nullptr;
    POINT m_clientOrigin;
    HWND m_container = nullptr;
    RECT m_area{};
    bool m_handling = true;
    std::vector<std::u16string> m_names;
    std::vector<kv::ComPtr<IGUIBand>> m_bands;
    IGUIBand* m_menuBand = nullptr;
};

}  // namespace dwnd
