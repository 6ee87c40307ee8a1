// The grid control behind "QMCoolGridClass": columns over the rows of a row
// source, read when painted and cached, with a header, a row-number column, a
// current cell and selected rows, keyboard and mouse navigation, column
// resizing and in-place editing. CoolGrid.cpp holds the model, the messages
// and the input; CoolGridPaint.cpp the layout, painting and editing.
#pragma once

#include "ControlPainting.h"
#include "ControlWindow.h"
#include "GridColumns.h"
#include "GridLayout.h"
#include "GridRowCache.h"
#include "GridSelection.h"
#include "InplaceEditor.h"

#include "idl/QMCommonControlsLibrary.h"

#include <kvcom/ptr.h>
#include <kvgdi/wingdi.h>

#include <string>
#include <vector>

namespace hestrum {

// Child windows and the timer of a grid.
enum CoolGridChild : int {
    kGridEditorId = 500,
    kGridHorzBarId = 501,
    kGridVertBarId = 502,
};
constexpr UINT_PTR kGridIdleTimer = 555;
// The in-place editor's notification of a committed, changed text.
constexpr UINT kEditorCommitCode = 0x2011;

class CCoolGrid : public CControlWindow, private ICGSelNotifySink {
public:
    ~CCoolGrid() override;

    // For tests: the plain state behind the window.
    const CGridGeometry& Geometry() const noexcept { return m_geo; }
    const CGridRowCache& Rows() const noexcept { return m_cache; }
    int Page() const noexcept { return m_page; }
    HWND Editor() const noexcept { return m_editor.m_hWnd; }
    int EditRow() const noexcept { return m_editRow; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // ICGSelNotifySink
    void OnCurrentCellChanged(int oldRow, int oldColumn, int newRow, int newColumn) override;
    void OnRowSelectionChanged(int row, bool selected) override;

    // Messages (CoolGrid.cpp).
    LRESULT OnColumnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnSetRowSource(IUnknown* source);
    LRESULT OnGetSelRows(int* rows);
    LRESULT OnSetKeyColumn(const std::u16string* name);
    LRESULT OnGetSelKeys(int* keys);
    LRESULT OnSelectRows(const int* rows, int count);
    LRESULT OnSelectKeys(const int* keys, int count);
    void OnKeyDown(UINT key);
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnVScroll(UINT code, HWND bar, bool endEdit = true);
    void OnHScroll(UINT code, HWND bar);
    void OnTimer();
    void ScrollIntoView(int row, int column);
    void SelectList(const std::vector<int>& rows);
    void DropRows();
    GridHitResult HitTest(int x, int y) const;
    CGridGeometry::RowHeight CachedHeight() const;
    // Reads a row's texts and, with a key column, its key.
    bool ReadRow(int index, GridRow& row) const;
    int TrackPosition(HWND bar) const;
    // Ends an edit in progress: the editor commits and hides.
    void EndEdit();

    // Layout, painting and editing (CoolGridPaint.cpp).
    void OnCreate(const CREATESTRUCTW* create);
    void Relayout();
    void MeasureRow(HDC dc, GridRow& row) const;
    int TextHeight(HDC dc) const;
    void OnPaint();
    void PaintRows(HDC dc, const RECT& area, int& y);
    void StartEdit(int x, int y);
    void OnEditorCommit();
    HFONT NewFont() const;
    RECT ClientArea() const;

    DWORD m_style = 0;
    CGridColumns m_columns;
    kv::ComPtr<ICoolGridRowSource> m_source;
    CGridRowCache m_cache;
    bool m_keyFlag = false;
    std::u16string m_keyName;
    CGridSelection m_selection{*this};
    CGridGeometry m_geo;
    int m_page = 0;
    bool m_focus = false;
    int m_resizing = -1;
    LOGFONTA m_font = FontDescription(nullptr);
    HWND m_hbar = nullptr;
    HWND m_vbar = nullptr;
    bool m_hbarShown = false;
    CInplaceEditor m_editor;
    HFONT m_editFont = nullptr;
    int m_editRow = -1;
    int m_editColumn = -1;
    DWORD m_paintStamp = 0;
};

}  // namespace hestrum
