// The library walk of kvt: every component library in a folder tree is
// loaded and one of its registration entries called.
#pragma once

#include <filesystem>

namespace registrar {

// Walks `folder` depth first and, in every library found (a file whose name
// is longer than ".so" and ends in ".so", letter case ignored), calls the
// exported entry `entryName` ("DllRegisterServer" or "DllUnregisterServer")
// without arguments, then closes the library again. Entries of a folder are
// taken in name order, so that runs repeat; folders whose names begin with
// "." are skipped and links to folders are not followed (a link back up the
// tree would never end). A library that does not load or lacks the entry is
// passed over; nothing is reported.
void WalkLibraries(const std::filesystem::path& folder, const char* entryName);

}  // namespace registrar
