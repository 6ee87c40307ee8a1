// The calendar view library's load-time state.
#include "Orvane.h"

namespace orvane {

// Keeps the library's state in a function-local static, built on first use, so the load-time
// attach code can already fill it.
LibraryState& Library() noexcept
{
    static LibraryState state;
    return state;
}

void OnProcessAttach(HINSTANCE instance) noexcept
{
    LibraryState& state = Library();
    state.instance = instance;
    state.calFormViewTypeFormat = RegisterClipboardFormatA(kCalFormViewTypeFormat);
}

void OnProcessDetach() noexcept { Library().instance = nullptr; }

}  // namespace orvane
