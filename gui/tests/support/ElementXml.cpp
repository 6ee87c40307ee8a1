/*
 * Builds parameter texts and parses them into the node an element loads from: tests join the
 * fragments, wrap them in a root element and hand the whole to ParametersOf.
 */
#include "support/ElementXml.h"

#include <kvcom/text.h>

#include "XmlNode.h"

namespace gui::test {

kv::ComPtr<IXmlNodeElement> ParametersOf(std::u16string_view text)
{
    kv::ComPtr<IXmlNodeElement> document, object, parameters;
    std::string error;
    EXPECT_EQ(kvhost::ParseXmlText(text, &document, &error), S_OK) << error;
    if (!document)
        return parameters;
    document->GetFirstChildElement(nullptr, &object);
    kv::Bstr name;
    // The root may itself be "Parameters"; otherwise its first child of that name is taken, and
    // the result is null if there is none.
    if (object && object->GetName(&name) == S_OK && name.View() == u"Parameters")
        return object;
    if (object)
        object->GetFirstChildElement(const_cast<LPWSTR>(u"Parameters"), &parameters);
    return parameters;
}

std::u16string Parameter(std::u16string_view name, std::u16string_view value)
{
    // Nothing is escaped: a value with an apostrophe, & or < has to arrive already escaped.
    return u"<Parameter Name='" + std::u16string(name) + u"' Value='" + std::u16string(value) + u"'/>";
}

std::u16string StdPicture(int index)
{
    return Parameter(u"Location", u"RES") + Parameter(u"FileName", kv::FromUtf8(GUI_TEST_PICTURES)) +
           Parameter(u"ResName", u"StdBtn") + Parameter(u"IndexX", kv::FromUtf8(std::to_string(index))) +
           Parameter(u"Width", u"16");
}

}  // namespace gui::test
