/*
 * Loads an XML file into a COM document object and finds nodes in it by path. LoadXmlDocument
 * hands the new object to its caller, who owns that reference; a CXmlDocument given the object
 * through Attach then answers SelectNode.
 */
#include "exchange/XmlDocument.h"

#include <kvcom/module.h>
#include <kvcom/variant.h>

namespace osgard {

HRESULT CXmlDocument::Attach(IXMLDOMDocument* document)
{
    if (!document)
        return E_POINTER;
    m_document = document;
    return S_OK;
}

HRESULT CXmlDocument::SelectNode(const char16_t* path, CXmlNode* out) const
{
    if (!m_document)
        return E_FAIL;
    if (!path || !out)
        return E_POINTER;
    kv::ComPtr<IXMLDOMNode> found;
    BSTR query = SysAllocString(path);
    const HRESULT hr = m_document->selectSingleNode(query, found.GetAddressOf());
    SysFreeString(query);
    // selectSingleNode reports no match as S_FALSE, which FAILED would let through.
    if (hr != S_OK || !found)
        return E_FAIL;
    return out->Attach(found.Get());
}

HRESULT LoadXmlDocument(const std::u16string& path, IXMLDOMDocument** document)
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    CLSID clsid{};
    if (HRESULT hr = CLSIDFromProgID(kXmlDomProgId, &clsid); FAILED(hr))
        return hr;
    kv::ComPtr<IXMLDOMDocument> created;
    if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IXMLDOMDocument::iid, created.PutVoid());
        FAILED(hr))
        return hr;
    VARIANT source{};
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(path.data(), UINT(path.size()));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = created->load(source, &loaded);
    VariantClear(&source);
    *document = created.Detach();
    // S_FALSE passes SUCCEEDED, so callers must compare with S_OK to know that the document was
    // really loaded.
    return SUCCEEDED(hr) && loaded == VARIANT_TRUE ? S_OK : S_FALSE;
}

}  // namespace osgard
