// PropertyFrame: the host's tree-structured property sheet. A modal window
// with the caller's caption: a tree of page nodes (a group node shows its
// caption, a page node its page's title) beside the page area, and OK,
// Cancel and Apply under them. Each page is created by its CLSID and given
// its node's objects; Apply and OK apply the pages told dirty, a failing
// Apply keeps the frame on its page. Read-only shows the pages and applies
// nothing. A page that cannot be created leaves its node with an empty area.
#pragma once

// The window layer first: its names of the page interfaces' slots hold for
// every declaration below (so the file compiles alone in a unity build,
// cmake/UnityAlone.cmake).
#include <kvwin/windows.h>

#include "idl/FormView.h"

#include <kvcom/object.h>

namespace kvhost {

// Control IDs of the frame, for scripts that act inside it.
enum PropertyFrameControl : int {
    IDC_PROPERTY_TREE = 0x3030,
    IDC_PROPERTY_APPLY = 0x3031,
};

class CPropertyFrame : public kv::ComImpl<CPropertyFrame, IPropertyFrame> {
public:
    // E_INVALIDARG for missing parameters, a negative count or nodes
    // missing for a count; S_OK when the frame was shown and closed.
    HRESULT Show(SPropertyFrameParams* params, GUID initialPage, BOOL readOnly) noexcept override;

protected:
    ~CPropertyFrame() override = default;
};

}  // namespace kvhost
