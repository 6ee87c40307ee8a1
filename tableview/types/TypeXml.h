// The XML form of the table view's types (FORMATS.md): written under an
// element the host gives and read back through the host's XML node objects.
#pragma once

#include "TypeRecords.h"

#include "idl/QMGUILibrary.h"

#include <string>

namespace tavrin::types {

// "FormViewTypes" then "MasterViewTypes" under parent; the first failing
// element call is answered, what was written stays.
HRESULT WriteTypesXml(IXmlNodeElement* parent, const TypeSet& types) noexcept;
// Replaces both lists by the types under parent. Elements whose integer or
// GUID attributes do not read are left out; S_OK unless memory runs out.
HRESULT ReadTypesXml(IXmlNodeElement* parent, TypeSet& types) noexcept;

// "#RRGGBB" of the 24-bit COLORREF value, its high byte first.
std::u16string ColorText(uint32_t color);
// The value of "#%6X", or `otherwise` when the text does not scan.
uint32_t ColorFromText(std::u16string_view text, uint32_t otherwise);

}  // namespace tavrin::types
