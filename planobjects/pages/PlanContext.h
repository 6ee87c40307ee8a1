// The way from a line of the plan up to its document: the master above its
// lines, the form, the form manager, the document, and the GUIDs of line
// types by their Russian names.
#pragma once

#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/ptr.h>

namespace osgard::pages {

// The first host above `line` that is not a line; null when none.
kv::ComPtr<IMaster> MasterOf(ILine* line) noexcept;
// From a master through its form and form manager to the document.
kv::ComPtr<IQMDocument> DocumentOfMaster(IMaster* master) noexcept;
kv::ComPtr<IQMDocument> DocumentOf(ILine* line) noexcept;
// The ID of the line type called `name`; false when there is none.
bool LineTypeId(IQMDocument* document, const char16_t* name, GUID& id) noexcept;

}  // namespace osgard::pages
