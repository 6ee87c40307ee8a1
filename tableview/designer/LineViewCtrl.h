// CLineViewCtrl: the line layout designer of the line view type page
// (window class "LineViewWndClass"). It draws the cell views of one line
// view type as boxes on the design grid under a ruler of column widths,
// keeps the selection, drags column boundaries, splits and merges cells.
// The page talks to it with the WM_LVC_ messages.
#pragma once

#include "designer/LineLayout.h"

#include "idl/Host.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/ptr.h>
#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

#include <vector>

namespace tavrin::designer {

enum : UINT {
    WM_LVC_SETTYPE = WM_USER + 1,       // wParam ILineTblViewTypeInfo*, lParam ILineTypeInfo* (may be null)
    WM_LVC_REDRAW = WM_USER + 2,        // repaints everything
    WM_LVC_GETSELECTION = WM_USER + 3,  // lParam kit::SCountedInts*: a copy of a non-empty selection; answers -1
    WM_LVC_SELCHANGED = WM_USER + 1,    // to the parent: lParam the first selected cell view ID
};

inline constexpr const char16_t kLineViewClassName[] = u"LineViewWndClass";

class CLineViewCtrl : public kv::win::WindowImpl<CLineViewCtrl> {
public:
    CLineViewCtrl() = default;

    // Registers "LineViewWndClass" in this library once per process; true
    // when the class exists with this control's procedure.
    static bool RegisterWndClass() noexcept;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept { delete this; }

    // The boundaries and selection as they stand (for tests of the page).
    const std::vector<Boundary>& Boundaries() const noexcept { return m_boundaries; }
    const std::vector<int>& Selection() const noexcept { return m_selection; }

private:
    static LRESULT ClassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

    GridSize Grid() const noexcept;
    std::vector<LayoutCell> ReadCells() const;
    bool StoreCell(const LayoutCell& cell) noexcept;
    void RecomputeBoundaries() noexcept;
    void NotifySelection() noexcept;
    void Repaint() noexcept;

    void OnSetType(ILineTblViewTypeInfo* lineView, ILineTypeInfo* dataLine) noexcept;
    void OnPaint() noexcept;
    void PaintRuler(HDC dc, const RECT& client) noexcept;
    void PaintCell(HDC dc, ICellTblViewTypeInfo* info, const LayoutCell& cell, bool selected) noexcept;
    void OnEraseBackground(HDC dc) noexcept;
    void OnLeftButtonDown(POINT at, bool control) noexcept;
    void OnMouseMove(POINT at) noexcept;
    void OnContextMenu(POINT client) noexcept;
    void SelectAll() noexcept;
    void OnSplit(SplitSide side) noexcept;
    void OnMerge() noexcept;

    kv::ComPtr<ILineTypeInfo> m_dataLine;
    kv::ComPtr<ILineTblViewTypeInfo> m_lineView;
    std::vector<int> m_selection;
    std::vector<Boundary> m_boundaries;
    size_t m_dragged = 0;
};

}  // namespace tavrin::designer
