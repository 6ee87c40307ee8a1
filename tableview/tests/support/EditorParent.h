// A top-level window that stands for the view under the in-place editors:
// it logs as words what the editors send and post to it.
#pragma once

#include <kvwin/windows.h>

#include <string>
#include <vector>

namespace tavrin::test {

// "changed" (WM_USER + 100), "char <code>", "key <code>", "context",
// "wheel", in the order they arrived.
std::vector<std::string>& EditorParentLog();
// A new visible 400 x 300 pop-up window of that kind.
HWND CreateEditorParent();

}  // namespace tavrin::test
