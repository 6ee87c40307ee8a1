// An element's parameters as plain values: the "Parameter" children of the
// "Parameters" element that profile loading hands to an element's
// LoadParameters, read once, so that bands, menus and pictures work on these
// values and not on the profile's XML.
#pragma once

#include "idl/QMGUILibrary.h"

#include <string>
#include <vector>

namespace dwnd {

struct ElementParameter {
    std::u16string name;   // "Name"
    std::u16string value;  // "Value"
    std::u16string key;    // "Key": the settings key of a recent file
};

using ElementParameters = std::vector<ElementParameter>;

// Every "Parameter" child of parameters, in document order; a missing
// attribute reads as an empty text, no element as no parameters.
ElementParameters ReadElementParameters(IXmlNodeElement* parameters);

}  // namespace dwnd
