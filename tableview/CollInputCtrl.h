// CCollInputCtrl: the choice editor of the table view's cell editor. An
// empty window of the button-shadow colour that takes the focus while a
// choice cell is edited and passes the moves between cells to the view; it
// shows no list and holds no value.
#pragma once

#include <kvwin/winobj.h>

namespace tavrin {

class CCollInputCtrl : public kv::win::WindowImpl<CCollInputCtrl> {
public:
    CCollInputCtrl() = default;
    ~CCollInputCtrl();

    HWND Create(HWND parent, const RECT& rect, DWORD style, UINT id) noexcept;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
};

}  // namespace tavrin
