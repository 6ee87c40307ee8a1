// The picker's keys: the moves between cells go to the date editor.
#include "DateCtrl.h"

namespace tavrin {

// Looks at the picker's messages before the picker does: false leaves a message to the picker,
// true keeps it from the picker.
bool CDateCtrl::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    HWND editor = GetParent(hWnd);
    result = 0;
    switch (msg) {
    case WM_KEYDOWN: {
        // While the calendar is open the arrows and Escape have to work it, so no key is passed
        // up.
        if (droppedDown_)
            return false;
        bool passUp = false;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            // GetKeyState is negative while a key is down: a plain arrow is passed up, an arrow
            // with Shift stays with the picker.
            passUp = GetKeyState(VK_SHIFT) >= 0;
            break;
        case VK_HOME:
        case VK_END:
            passUp = GetKeyState(VK_CONTROL) < 0;
            break;
        case VK_ESCAPE:
        case VK_PRIOR:
        case VK_NEXT:
            passUp = true;
            break;
        default:
            break;
        }
        if (!passUp)
            return false;
        if (editor)
            SendMessageW(editor, WM_KEYDOWN, wParam, lParam);
        return true;
    }
    case WM_CHAR:
        if (wParam == 13) {
            if (editor)
                SendMessageW(editor, WM_CHAR, 13, lParam);
            return true;
        }
        // Tab is swallowed without being sent on.
        return wParam == 9;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        if (editor)
            SendMessageW(editor, msg, wParam, lParam);
        return true;
    default:
        return false;
    }
}

}  // namespace tavrin
