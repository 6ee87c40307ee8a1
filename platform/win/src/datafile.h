// Resource containers opened as data only: LoadLibraryEx with
// LOAD_LIBRARY_AS_DATAFILE reads one of these files and registers its table,
// and FreeLibrary drops it. No code of the file is ever run.
#pragma once

#include <kvwin/windows.h>

#include <string>

namespace kvw {

// The module handle of a container read from path (UTF-8, absolute), or null
// with the last error set when the file is missing or is no sound container.
HMODULE OpenDataContainer(const std::string& path) noexcept;
// True when module was a container opened here; it is then closed.
bool CloseDataContainer(HMODULE module) noexcept;

}  // namespace kvw
