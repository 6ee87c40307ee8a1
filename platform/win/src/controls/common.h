// Helpers shared by the built-in controls.
#pragma once

#include "../state.h"

#include <kvwin/commctrl.h>
#include <kvwin/paint.h>

#include <string>

namespace kvw {

template <class T>
T* Ctl(HWND h)
{
    return Alive(h) ? dynamic_cast<T*>(h->control.get()) : nullptr;
}

template <class T>
T* EnsureCtl(HWND h)
{
    if (!Alive(h))
        return nullptr;
    if (!h->control)
        h->control = std::make_unique<T>();
    return dynamic_cast<T*>(h->control.get());
}

inline int RowHeight() { return KV_NULL_CHAR_HEIGHT + 1; }

LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT RichEditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DateTimeProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolTipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StatusBarProc(HWND, UINT, WPARAM, LPARAM);
void PaintProgress(HWND h, int lo, int hi, int pos);
// scrollbar.cpp: the scroll-bar control's picture and its mouse.
void PaintScrollBar(HWND h);
LRESULT ScrollBarMouse(HWND h, UINT msg, LPARAM lParam);
// painting.cpp: solid rectangles and frames through the paint driver (none
// without one), and the pictures of the controls the pages show.
void FillColour(HDC dc, const RECT& r, COLORREF colour);
void SunkenFrame(HDC dc, const RECT& r);
void PaintStatic(HWND h);
void PaintButton(HWND h);
void PaintEdit(HWND h);
void PaintListView(HWND h);
void PaintDateTimeText(HWND h);
void PaintComboBox(HWND h);
void PaintListBox(HWND h);
void PaintTabs(HWND h);
void PaintToolbar(HWND h);
void PaintTreeView(HWND h);
// What the tool bar's painting needs: its pictures' size, and picture
// `image` drawn at (x, y) from its image lists or bitmap strips (toolbar.cpp).
SIZE ToolbarPictureSize(HWND h);
void DrawToolbarPicture(HWND h, HDC dc, int image, int x, int y, bool enabled);
// What the list view's painting needs of its layout.
int ListViewHeaderHeight(HWND h);
int ListViewScrollX(HWND h);
// The tab strip's tab i in client coordinates (datetime.cpp).
RECT TabItemRect(HWND h, int i);

}  // namespace kvw
