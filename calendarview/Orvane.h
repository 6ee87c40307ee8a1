// The calendar view library's own state, set up when the library is loaded:
// its module handle and the clipboard format of a copied calendar view type.
#pragma once

#include <kvwin/windows.h>

namespace orvane {

// The name the view type format is registered under (the ANSI registration call).
inline constexpr const char* kCalFormViewTypeFormat = "TCCF_CAL_FORM_VIEW";

struct LibraryState {
    HINSTANCE instance = nullptr;
    UINT calFormViewTypeFormat = 0;  // a calendar view type: the type manager's copy
};

// The library-wide state (one per loaded library).
LibraryState& Library() noexcept;

// Process attach: remembers the module and registers the clipboard format.
// Process detach: forgets the module.
void OnProcessAttach(HINSTANCE instance) noexcept;
void OnProcessDetach() noexcept;

}  // namespace orvane
