// CXmlDocument: a loaded XML document object held by an import reader, and
// the lookup of its root element by name.
#pragma once

#include "exchange/XmlNode.h"

namespace osgard {

class CXmlDocument {
public:
    HRESULT Attach(IXMLDOMDocument* document);
    IXMLDOMDocument* Document() const { return m_document.Get(); }

    // The node that `path` selects (a bare name: the root element of that
    // name) into out; E_FAIL without a document, without a match, or when
    // the match is no element.
    HRESULT SelectNode(const char16_t* path, CXmlNode* out) const;

private:
    kv::ComPtr<IXMLDOMDocument> m_document;
};

// A new "Microsoft.XMLDOM" loaded from the file at path: S_OK, S_FALSE (with
// the document) when the file cannot be read or is no well-formed document,
// or the failure of creating the object (CO_E_CLASSSTRING when no class has
// the ProgID).
HRESULT LoadXmlDocument(const std::u16string& path, IXMLDOMDocument** document);

}  // namespace osgard
