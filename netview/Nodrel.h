// The network view library's own state, set up when the library is loaded:
// its module handle, from which its resources are loaded.
#pragma once

#include <kvwin/windows.h>

namespace nodrel {

struct LibraryState {
    HINSTANCE instance = nullptr;
};

// The library-wide state (one per loaded library).
LibraryState& Library() noexcept;

// Process attach remembers the module; process detach forgets it.
void OnProcessAttach(HINSTANCE instance) noexcept;
void OnProcessDetach() noexcept;

}  // namespace nodrel
