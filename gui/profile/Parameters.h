// Reading the "Parameter" children of a "Parameters" element, which profile
// loading hands to an element's LoadParameters.
#pragma once

#include "idl/QMGUILibrary.h"

#include <functional>
#include <string>

namespace dwnd {

// Calls visit(name, value) for every "Parameter" child of parameters, in
// document order; a missing attribute reads as an empty text.
void ForEachParameter(IXmlNodeElement* parameters,
                      const std::function<void(const std::u16string& name, const std::u16string& value)>& visit);

// The same with each "Parameter" element itself, for the attributes beyond
// "Name" and "Value"; visit answers false to stop the walk.
void ForEachParameterElement(IXmlNodeElement* parameters,
                             const std::function<bool(IXmlNodeElement* parameter, const std::u16string& name,
                                                      const std::u16string& value)>& visit);

}  // namespace dwnd
