// The calendar view library's own resources: the type page's dialog 203, the
// tool bar 204 with its bitmap of 16 x 15 pictures, the view window's
// accelerators 207, the view's GUI profile ("XMLDATA" 212, code page 1251)
// and the strings. They are
// registered for the module that holds this code the first time one of them
// is needed.
#pragma once

#include <kvwin/windows.h>

#include <string_view>

namespace orvane {

enum : int {
    IDD_CALFORMVIEWTYPEINFO = 203,
    IDR_CALVIEW_TOOLBAR = 204,  // tool-bar resource and bitmap
    IDR_CALVIEW_ACCELERATORS = 207,
    IDR_CALVIEW_PROFILE = 212,  // "XMLDATA": the profile "CalcViewProfile"
    ID_GOTO_DATAFORMTYPE = 58628,
    ID_EDIT_UNDO = 57643,  // Ctrl+Z of the accelerators
};

// The module handle the resources are registered under (this library's);
// registers them on the first call.
HINSTANCE ResourceInstance() noexcept;

// The profile as it is kept in the sources (UTF-8 XML).
std::string_view CalProfileXml() noexcept;

}  // namespace orvane
