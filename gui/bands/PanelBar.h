// dwnd::CPanelBar: the docking panel of a profile. It keeps the profile's
// bands, places them as its dock layout says (docked in rows at the four
// sides of the main window or floating), gives each docked band a sizing bar,
// puts the container into the workspace the bands leave, and hands the
// keyboard to the menu band wherever the focus is.
#pragma once

#include "bands/DockLayout.h"
#include "bands/DragRect.h"
#include "bands/Splitter.h"
#include "idl/QMGUILibrary.h"

#include <kvcom/ptr.h>

#include <memory>
#include <string>
#include <vector>

namespace dwnd {

class CPanelBar {
public:
    CPanelBar(HWND main, POINT clientOrigin);
    ~CPanelBar();
    CPanelBar(const CPanelBar&) = delete;
    CPanelBar& operator=(const CPanelBar&) = delete;

    void AddBand(const std::u16string& name, IGUIBand* band);
    void ShowAll() noexcept;
    void HideAll() noexcept;
    // The area left to the bands and the container (client coordinates of
    // the main window): the bands follow it, the container fills the workspace.
    void SetDockingArea(const RECT& area) noexcept;
    void SetContainer(HWND container) noexcept { m_container = container; }
    HWND Container() const noexcept { return m_container; }
    bool IsDragging() const noexcept { return m_splitting || m_dragging; }
    // Main-window messages the panel handles: the keyboard goes to the menu
    // band, sizing bars report their drags.
    bool OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept;
    // A message of the thread seen by the thread hooks; true when handled.
    bool OnThreadMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // A message seen by the message-filter hook; true when handled.
    bool OnFilterMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void StopHandling() noexcept { m_handling = false; }
    const std::vector<kv::ComPtr<IGUIBand>>& Bands() const noexcept { return m_bands; }
    IGUIBand* MenuBand() const noexcept { return m_menuBand; }

    // The layout and what the saved layouts need of each band.
    CDockLayout& Layout() noexcept { return m_layout; }
    const CDockLayout& Layout() const noexcept { return m_layout; }
    const std::u16string& Name(size_t band) const noexcept { return m_names[band]; }
    // The band window's rectangle when the band was added.
    RECT CreatedRect(size_t band) const noexcept { return m_created[band]; }
    // The band's size at side for given (CalcSize); a band that cannot say
    // counts as its gripper and margins.
    SIZE Measure(size_t band, int side, SIZE given) const noexcept;
    // Rebuilds the rows and moves every band, bar and the container to where
    // the layout puts them.
    void Materialise() noexcept;
    HWND BarWindow(size_t band) const noexcept;

private:
    static LRESULT BandProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // A band window's own message: dragging, closing, keys to the menu band.
    LRESULT OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT PassOn(size_t band, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    int FindBand(HWND window) const noexcept;
    void StartDrag(size_t band, int hitCode) noexcept;
    void DragMove(bool control) noexcept;
    void EndDrag() noexcept;
    void CancelDrag() noexcept;
    void Unsubclass() noexcept;
    HWND MenuWindow() const noexcept;
    // The menu band's window procedure, called directly: the message is not
    // sent again through the thread hooks.
    LRESULT ToMenuBand(UINT message, WPARAM wParam, LPARAM lParam) const noexcept;
    void PlaceBand(size_t band) noexcept;
    void PlaceContainer() noexcept;
    void EnableBars(bool menuOpen) noexcept;
    bool OnSplitter(const NMHDR& header, LPARAM point) noexcept;

    HWND m_main;
    POINT m_clientOrigin;
    HWND m_container = nullptr;
    HWND m_menuModeWindow = nullptr;
    bool m_handling = true;
    bool m_shown = false;
    bool m_splitting = false;
    POINT m_splitPoint{};
    RECT m_splitFrame{};  // the bar where the drag would put it, on the screen
    std::vector<std::u16string> m_names;
    std::vector<kv::ComPtr<IGUIBand>> m_bands;
    std::vector<RECT> m_created;
    std::vector<int> m_placedSide;
    std::vector<HWND> m_windows;
    std::vector<WNDPROC> m_previous;
    bool m_dragging = false;
    bool m_menuMode = false;
    int m_currentBand = -1;
    int m_hitCode = 0;
    int m_dropTarget = -1;
    POINT m_grab{};
    RECT m_dragRect{};
    CDragRect m_frame;
    std::vector<std::unique_ptr<CSplitter>> m_bars;
    IGUIBand* m_menuBand = nullptr;
    CDockLayout m_layout;
};

}  // namespace dwnd
