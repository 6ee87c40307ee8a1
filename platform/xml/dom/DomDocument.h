// CDomDocument ("Microsoft.XMLDOM"): the XML document object. It builds a
// document (elements, processing instructions, typed attributes), loads one
// from a path, a stream or text, looks nodes up by XPath and saves the text
// in the encoding its "xml" instruction declares, to a path or a stream.
#pragma once

#include "DomNode.h"

#include <kvstorage/storage.h>

namespace kv::xmldom {

class CDomDocument : public ComImpl<CDomDocument, DomNodeImpl<CDomDocument, IXMLDOMDocument>, IPersistStream> {
public:
    CDomDocument();
    NodeRef Ref() const noexcept;
    xml::Node DocumentNode() const noexcept { return m_tree->DocumentNode(); }

    HRESULT get_documentElement(IXMLDOMElement** element) noexcept override;
    HRESULT createElement(BSTR tagName, IXMLDOMElement** element) noexcept override;
    HRESULT createProcessingInstruction(BSTR target, BSTR data,
                                        IXMLDOMProcessingInstruction** instruction) noexcept override;
    HRESULT load(VARIANT source, VARIANT_BOOL* isSuccessful) noexcept override;
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* isSuccessful) noexcept override;
    HRESULT save(VARIANT destination) noexcept override;
    HRESULT createTextNode(BSTR data, IXMLDOMNode** text) noexcept override;

    // IPersistStream: the text, read to the stream's end or written whole.
    HRESULT GetClassID(CLSID* clsid) noexcept override;
    HRESULT IsDirty() noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) noexcept override;

protected:
    ~CDomDocument() override = default;

private:
    // Takes the parsed tree, or an empty one when parsing failed.
    HRESULT Loaded(std::shared_ptr<DomTree> tree, VARIANT_BOOL* isSuccessful) noexcept;

    std::shared_ptr<DomTree> m_tree;
};

}  // namespace kv::xmldom
