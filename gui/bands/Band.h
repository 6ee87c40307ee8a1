// dwnd::CBand: the bar of the framework ("StandardBand"), one window holding
// buttons, menu-bar titles and separators in rows; floating as a tool window
// or docked at a side of the main window; routing mouse and keys to them.
#pragma once

#include "ElementBase.h"
#include "bands/BandLayout.h"

#include <kvcom/ptr.h>

#include <string>
#include <vector>

namespace dwnd {

// The window class of bands, registered once per process.
constexpr const char16_t* kBandClassName = u"QMFennix Standard Band";

class CBand : public CElementBase<CBand, IGUIBand> {
public:
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT ShowWnd(int show) noexcept override;
    HRESULT MoveWnd(RECT position) noexcept override;
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT GetWndPos(RECT* position) noexcept override;
    HRESULT SetID(int) noexcept override { return S_OK; }
    HRESULT SetCommand(IUnknown*) noexcept override { return S_FALSE; }
    HRESULT AddElement(IUnknown* child) noexcept override;
    HRESULT LoadParameters(IXmlNodeElement* element) noexcept override;
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT CanDock(int side) noexcept override;
    HRESULT IsResizeable() noexcept override { return m_resizeable ? S_OK : S_FALSE; }
    HRESULT IsSingle() noexcept override { return m_single ? S_OK : S_FALSE; }
    HRESULT HitTest(int x, int y) noexcept override;
    HRESULT SetDocked(int side) noexcept override;

    // For tests and the panel: the candidate layouts and the one in use.
    const std::vector<BandLayout>& Layouts() const { return m_layouts; }
    size_t CurrentLayout() const { return m_currentLayout; }
    int DockedSide() const { return m_dockedSide; }

protected:
    ~CBand() override;

private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void DrawGripper(HDC dc, const RECT& client) const;
    bool Route(UINT message, WPARAM wParam, LPARAM lParam);
    void ActivateNeighbour(int from, int step);
    void RebuildLayouts();
    void LayOut();
    void ResizeFloating();
    SIZE Frame() const;
    BandMeasure Measurer() const;

    HWND m_window = nullptr;
    std::vector<kv::ComPtr<IGUIElement>> m_children;
    std::vector<bool> m_separators;
    std::vector<BandLayout> m_layouts;
    size_t m_currentLayout = 0;
    HWND m_dockParent = nullptr;
    std::u16string m_name;
    int m_dockSides = 0;
    bool m_resizeable = true;
    bool m_closeButton = true;
    bool m_single = false;
    int m_dockedSide = GDS_FLOATING;
    bool m_tracking = false;
};

}  // namespace dwnd
