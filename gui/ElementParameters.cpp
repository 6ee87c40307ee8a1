/*
 * Walks the "Parameter" siblings with a single cursor and copies three attributes of each into
 * strings of its own.
 */
#include "ElementParameters.h"

#include <kvcom/ptr.h>

namespace dwnd {

ElementParameters ReadElementParameters(IXmlNodeElement* parameters)
{
    ElementParameters read;
    if (!parameters)
        return read;
    kv::ComPtr<IXmlNodeElement> parameter;
    if (FAILED(parameters->GetFirstChildElement(const_cast<LPWSTR>(u"Parameter"), &parameter)) || !parameter)
        return read;
    // The cursor itself moves on to the next sibling. The strings are new in each round, so no
    // value carries over to an element that lacks the attribute.
    do {
        kv::Bstr name, value, key;
        parameter->GetAttribute(const_cast<LPWSTR>(u"Name"), &name);
        parameter->GetAttribute(const_cast<LPWSTR>(u"Value"), &value);
        parameter->GetAttribute(const_cast<LPWSTR>(u"Key"), &key);
        read.push_back({name.Str(), value.Str(), key.Str()});
    } while (parameter->MoveToNextSiblingElement(const_cast<LPWSTR>(u"Parameter")) == S_OK);
    return read;
}

}  // namespace dwnd
