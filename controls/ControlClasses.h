// Registration of the three control classes as global window classes.
#pragma once

#include <kvwin/windows.h>

namespace hestrum {

// Registers the tab pane, grid and edit classes, in that order. A class
// already registered with this library's procedure stays as it is; a name
// that another procedure holds leaves that control unavailable. Always S_OK.
HRESULT RegisterControlClasses() noexcept;

}  // namespace hestrum
