// CLineViewCtrl, the box layout editor (window class "ObjectViewWndClass"):
// a picture of a job's box with rulers, in which the user selects cell
// views, splits them from the context menu and drags the boundaries between
// them. It works on the object view type it was given and tells its parent
// (the object view type page) which cell view is selected.
#pragma once

#include "BoxLayout.h"

#include "idl/QMNetFormViewLibrary.h"

#include <kvcom/ptr.h>
#include <kvwin/winobj.h>

namespace nodrel {

inline constexpr const char16_t* kBoxEditorClass = u"ObjectViewWndClass";

// Messages between the object view type page and its two controls.
enum : UINT {
    NVM_SETTYPE = WM_USER + 1,    // page to control: wParam, the IObjectNetViewTypeInfo*
                                  // editor to page: lParam, the selected cell view ID
    NVM_REFRESH = WM_USER + 2,    // page to editor: repaint; page to list: lParam, show this cell view
                                  // list to page: wParam, address of an ILineTypeInfo* to fill
    NVM_SELECTED = WM_USER + 3,   // page to editor: the selected cell view ID
                                  // list to page: lParam, the cell view whose data cell changed
};

// Registers the class in the library's instance; an existing class of the
// name is accepted only when it is this one.
bool RegisterBoxEditorClass(HINSTANCE instance) noexcept;

class CLineViewCtrl : public kv::win::WindowImpl<CLineViewCtrl> {
public:
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept { delete this; }

    // Keeps the type, selects the cell under layout point (1, 1), reports it
    // and repaints.
    void SetType(IObjectNetViewTypeInfo* type);
    // The cell view ID under a layout point, or -1.
    int HitTest(int px, int py);
    void RebuildBoundaries();
    // Commands 231 to 234 on the selected cell.
    void SplitCell(int command);

    int Selected() const noexcept { return m_selected; }
    const CBoxLayout& Layout() const noexcept { return m_layout; }

private:
    std::vector<BoxCell> ReadCells();
    void WriteCells(const std::vector<BoxCell>& before, const std::vector<BoxCell>& after);
    void Select(int id);
    void OnPaint();
    void OnButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnContextMenu(int x, int y);

    kv::ComPtr<IObjectNetViewTypeInfo> m_type;
    CBoxLayout m_layout;
    int m_selected = -1;
    int m_dragColumn = 0;  // 0: none
    int m_dragRow = -1;    // -1: none
};

}  // namespace nodrel
