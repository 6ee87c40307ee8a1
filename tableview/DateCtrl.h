// CDateCtrl: the wrapper of the date editor's picker, a "SysDateTimePick32"
// window it subclasses. It keeps the cell's colours for the date editor and
// passes the keys that move between cells up to the date editor instead of
// the picker, except while the picker's calendar is dropped down.
#pragma once

#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

namespace tavrin {

class CDateCtrl : public kv::win::WindowImpl<CDateCtrl> {
public:
    CDateCtrl() = default;
    ~CDateCtrl() = default;

    COLORREF BackColor() const noexcept { return backColor_; }
    COLORREF TextColor() const noexcept { return textColor_; }
    void SetColors(COLORREF back, COLORREF text) noexcept
    {
        backColor_ = back;
        textColor_ = text;
    }
    bool IsDroppedDown() const noexcept { return droppedDown_; }
    void SetDroppedDown(bool dropped) noexcept { droppedDown_ = dropped; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    COLORREF backColor_ = RGB(255, 255, 255);
    COLORREF textColor_ = RGB(0, 0, 0);
    bool droppedDown_ = false;
};

}  // namespace tavrin
