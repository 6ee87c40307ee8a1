// The XML form of the table view's types (FORMATS.md): written under an
// element the host gives and read back through the host's XML node objects.
#pragma once

#include "TypeRecords.h"

#include "common/ColorText.h"
#include "idl/QMGUILibrary.h"

#include <string>

namespace tavrin::types {

// "FormViewTypes" then "MasterViewTypes" under parent; the first failing
// element call is answered, what was written stays.
HRESULT WriteTypesXml(IXmlNodeElement* parent, const TypeSet& types) noexcept;
// Replaces both lists by the types under parent. Elements whose integer or
// GUID attributes do not read are left out; S_OK unless memory runs out.
HRESULT ReadTypesXml(IXmlNodeElement* parent, TypeSet& types) noexcept;

using common::ColorFromText;
using common::ColorText;

}  // namespace tavrin::types
