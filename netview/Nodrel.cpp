// The network view library's load-time state.
#include "Nodrel.h"

namespace nodrel {

// The one state of the loaded library.
LibraryState& Library() noexcept
{
    static LibraryState state;
    return state;
}

void OnProcessAttach(HINSTANCE instance) noexcept { Library().instance = instance; }

void OnProcessDetach() noexcept { Library().instance = nullptr; }

}  // namespace nodrel
