// CVso2XmlObject ("KVT.Vso2Xml"): converts a Vessora estimate document into
// its XML form and saves it beside the document, stores it inside as the
// stream "XmlData", hands it out as the platform's XML document object
// ("Microsoft.XMLDOM"), or any of these together. Every failure answers E_FAIL with its message
// in the result text.
#pragma once

#include "idl/QMVso2XmlLibrary.h"

#include <kvcom/object.h>

#include <string>

namespace pellix {

class CVso2XmlObject : public kv::ComImpl<CVso2XmlObject, IVso2Xml> {
public:
    HRESULT Convert(BSTR fileName, ULONG flags, IUnknown** document, BSTR* resultText) noexcept override;

protected:
    ~CVso2XmlObject() override = default;

private:
    // The conversion itself; throws VsoConversionError.
    static void Run(const std::u16string& fileName, ULONG flags, IUnknown** xmlObject);
};

}  // namespace pellix
