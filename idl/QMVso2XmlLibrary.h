// The type library of Pellix, the converter of Vessora estimate documents:
// its one class and interface.
#pragma once

#include <kvcom/module.h>

inline constexpr GUID LIBID_QMVso2XmlLibrary = kv::MakeGuid("5CB6A4B3-169F-41FE-ADEF-41AFBFDF41F8");
inline constexpr kv::TypeLibEntry kQMVso2XmlLibrary = {LIBID_QMVso2XmlLibrary, 1, 0, u"QMVso2Xml 1.0 Type Library"};

inline constexpr CLSID CLSID_Vso2XmlObject = kv::MakeGuid("19DCE2DE-1C9B-4FEA-A255-7D616941B3AF");  // "QM Vso2Xml Object"

// What IVso2Xml::Convert does with the XML it builds; flags combine, none
// only checks the document.
inline constexpr ULONG VSO2XML_SAVE_FILE = 0x1;      // a file beside the document, extension "xml"
inline constexpr ULONG VSO2XML_STORE_STREAM = 0x2;   // the stream "XmlData" inside the document
inline constexpr ULONG VSO2XML_RETURN_OBJECT = 0x4;  // the XML document object, handed out

// Converts a Vessora estimate document into its XML form.
struct IVso2Xml : IUnknown {
    KV_INTERFACE_ID(IUnknown, "58E3EE06-7D9A-4FAA-871F-D6B178C51DD5");
    // S_OK with an empty result text, or E_FAIL with the message; the caller
    // frees the result text.
    virtual HRESULT Convert(BSTR fileName, ULONG flags, IUnknown** document, BSTR* resultText) noexcept = 0;
};
