// Registration of the three control classes as global window classes. They
// are ANSI classes: their windows take WM_SETTEXT and WM_GETTEXT texts in
// code page 1251, converted from and to a wide caller's by the window layer.
#pragma once

#include <kvwin/windows.h>

namespace hestrum {

// Registers the tab pane, grid and edit classes, in that order. A class
// already registered with this library's procedure stays as it is; a name
// that another procedure holds leaves that control unavailable. Always S_OK.
HRESULT RegisterControlClasses() noexcept;

}  // namespace hestrum
