// The in-place editor of the grid and the tab pane: the child-window form of
// the shared in-place edit box. This header is the one place the controls
// name their editor.
#pragma once

#include "common/ui/SmartEdit.h"

namespace hestrum {

using CInplaceEditor = common::CSmartEdit;

}  // namespace hestrum
