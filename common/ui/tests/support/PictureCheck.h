// Comparing a window's rendered picture with a reference PNG beside the
// tests. KV_UPDATE_REFERENCE=1 writes the reference instead (look at it
// before checking it in); the rendered picture is always left in the test
// output folder for a look.
#pragma once

#include <kvwin/windows.h>

#include <string>

namespace common::test {

// Installs the drawing layer under the window layer (once per process).
void InstallDrawing();

// Empty when the picture of `window` matches `referencePath` (pixels may
// differ a little on anti-aliased edges), else what differs.
std::string CompareWithReference(HWND window, const std::string& referencePath, const std::string& outputName);

}  // namespace common::test
