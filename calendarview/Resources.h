// The calendar view library's own resources: the type page's dialog 203, the
// tool bar 204 with its bitmap of 16 x 15 pictures, and the strings. They are
// registered for the module that holds this code the first time one of them
// is needed.
#pragma once

#include <kvwin/windows.h>

namespace orvane {

enum : int {
    IDD_CALFORMVIEWTYPEINFO = 203,
    IDR_CALVIEW_TOOLBAR = 204,  // tool-bar resource and bitmap
    ID_GOTO_DATAFORMTYPE = 58628,
};

// The module handle the resources are registered under (this library's);
// registers them on the first call.
HINSTANCE ResourceInstance() noexcept;

}  // namespace orvane
