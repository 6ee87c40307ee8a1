/*
 * Walks the Parameter children of a profile element in sibling order and hands their Name and
 * Value to a callback. ForEachParameter is the simple form, built on ForEachParameterElement,
 * whose callback also gets the element and can end the walk by returning false.
 */
#include "profile/Parameters.h"

#include <kvcom/ptr.h>

namespace dwnd {

void ForEachParameterElement(IXmlNodeElement* element,
                             const std::function<bool(IXmlNodeElement* parameter, const std::u16string& name,
                                                      const std::u16string& value)>& visit)
{
    if (!element)
        return;
    kv::ComPtr<IXmlNodeElement> parameter;
    if (FAILED(element->GetFirstChildElement(const_cast<LPWSTR>(u"Parameter"), &parameter)) || !parameter)
        return;
    do {
        // New strings on every pass, so a missing attribute cannot show the previous parameter's
        // value.
        kv::Bstr name, value;
        parameter->GetAttribute(const_cast<LPWSTR>(u"Name"), &name);
        parameter->GetAttribute(const_cast<LPWSTR>(u"Value"), &value);
        // The loop moves this same object on to the next sibling, so the callback must not move it
        // itself.
        if (!visit(parameter, name.Str(), value.Str()))
            return;
    } while (parameter->MoveToNextSiblingElement(const_cast<LPWSTR>(u"Parameter")) == S_OK);
}

void ForEachParameter(IXmlNodeElement* element,
                      const std::function<void(const std::u16string& name, const std::u16string& value)>& visit)
{
    ForEachParameterElement(element, [&](IXmlNodeElement*, const std::u16string& name, const std::u16string& value) {
        visit(name, value);
        return true;
    });
}

}  // namespace dwnd
