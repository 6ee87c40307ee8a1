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

}  // namespace dwnd
