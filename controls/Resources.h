// The resources of Hestrum: the project name as string 100. Registered under
// the library's module handle when the library is loaded.
#pragma once

#include <kvwin/windows.h>

namespace hestrum {

enum HestrumString : WORD {
    IDS_PROJNAME = 100,  // "CommCtl"
};

void RegisterResources(HINSTANCE instance) noexcept;
void UnregisterResources(HINSTANCE instance) noexcept;

}  // namespace hestrum
