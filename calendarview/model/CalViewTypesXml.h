// Calendar view types in the document's XML: a child "FormViewTypes" of the
// given element with one "FormViewType" per type, through the host's XML
// element objects. GUID attributes follow the element's own rule: a missing
// one reads as the zero GUID, an unreadable one fails.
#pragma once

#include "idl/QMGUILibrary.h"
#include "model/CalViewTypes.h"

namespace orvane {

// Writes nothing for an empty list; else the first failure of the element.
HRESULT SaveCalViewTypesXml(IXmlNodeElement* parent, const CCalViewTypeList& list) noexcept;

// Empties the list, then appends the types in document order; a type whose
// GUID attributes cannot be read is dropped and its siblings kept.
// E_INVALIDARG for a null element; else S_OK.
HRESULT LoadCalViewTypesXml(IXmlNodeElement* parent, CCalViewTypeList& list) noexcept;

}  // namespace orvane
