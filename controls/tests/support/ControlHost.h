// A top-level window that hosts controls in tests and records the WM_NOTIFY
// messages its children send.
#pragma once

#include <kvwin/windows.h>

#include <map>
#include <string>
#include <vector>

namespace hestrum::test {

struct Notice {
    WPARAM id;
    HWND from;
    UINT_PTR idFrom;
    int code;
    int row = -1;  // the new current cell of a grid's notification
    int column = -1;
    std::u16string text;  // a tab pane's label notification: its text and size
    int size = -1;
};

class ControlHost {
public:
    ControlHost();
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // A child of the host of the given class, with control ID `id`.
    HWND CreateChild(const char16_t* className, int id, int width = 200, int height = 60, DWORD style = 0);

    HWND m_hWnd = nullptr;
    std::vector<Notice> notices;
    // What the host answers to a notification code (0 for the others).
    std::map<int, LRESULT> answers;
};

}  // namespace hestrum::test
