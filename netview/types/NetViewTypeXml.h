// The XML form of the network view types (FORMATS.md), written under the
// element the host gives and read back through the host's XML node objects.
#pragma once

#include "types/NetViewTypes.h"

#include "idl/QMGUILibrary.h"

namespace nodrel {

// "FormViewTypes", "ObjectViewTypes" and "LinkViewTypes" under parent, each
// only when its list is not empty. The first failing element call ends
// writing and is answered; what was written stays.
HRESULT SaveNetViewTypesXml(IXmlNodeElement* parent, const CNetViewTypeSet& types) noexcept;
// Replaces each list by the types under its container (none: an empty list).
// An element whose attributes do not read is left out; a missing attribute
// reads as its default. S_OK unless memory runs out.
HRESULT LoadNetViewTypesXml(IXmlNodeElement* parent, CNetViewTypeSet& types) noexcept;

// One element each; the readers stop at the first attribute that does not
// read and answer its error.
HRESULT WriteFormViewTypeXml(IXmlNodeElement* e, const CFormNetViewTypeData& type);
HRESULT ReadFormViewTypeXml(IXmlNodeElement* e, CFormNetViewTypeData& type);
HRESULT WriteObjectViewTypeXml(IXmlNodeElement* e, const CObjectNetViewTypeData& type);
HRESULT ReadObjectViewTypeXml(IXmlNodeElement* e, CObjectNetViewTypeData& type);
HRESULT WriteLinkViewTypeXml(IXmlNodeElement* e, const CLinkNetViewTypeData& type);
HRESULT ReadLinkViewTypeXml(IXmlNodeElement* e, CLinkNetViewTypeData& type);

}  // namespace nodrel
