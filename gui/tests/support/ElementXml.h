// Elements made on their own in tests, with parameters parsed from XML text.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <gtest/gtest.h>

#include <string_view>

namespace gui::test {

template <class T>
kv::ComPtr<T> MakeElement()
{
    kv::ComPtr<T> element;
    EXPECT_EQ(kv::CreateInstance<T>(T::iid, element.PutVoid()), S_OK);
    return element;
}

// The "Parameters" element of a text "<Object><Parameters>...</Parameters></Object>".
kv::ComPtr<IXmlNodeElement> ParametersOf(std::u16string_view text);
// "<Parameter Name='name' Value='value'/>"
std::u16string Parameter(std::u16string_view name, std::u16string_view value);
// The parameters naming tile index of the strip "StdBtn" in the built picture container.
std::u16string StdPicture(int index);

}  // namespace gui::test
