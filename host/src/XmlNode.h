// XmlNode: the host's XML node objects (IXmlNodeElement, IEnumXmlNodeElement)
// over the platform's XML layer. A view's GUI profile text and the exported
// type definitions are read and written through them.
//
// An element object is a cursor: it names one element (or the document node,
// the parent of the root element) of a shared document, and
// MoveToNextSiblingElement moves the same object on. Missing attributes read
// through the typed getters give the default and S_OK; a present attribute
// that does not read as the type fails and leaves the default.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvxml/xml.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvhost {

class CXmlNodeElement : public kv::ComImpl<CXmlNodeElement, IXmlNodeElement> {
public:
    CXmlNodeElement(std::shared_ptr<kv::xml::Document> doc, kv::xml::Node node) noexcept
        : m_doc(std::move(doc)), m_node(node)
    {
    }

    // IXmlNode
    HRESULT GetName(BSTR* name) noexcept override;
    HRESULT GetParent(IXmlNode** parent) noexcept override;
    HRESULT GetInnerUnk(IUnknown** inner) noexcept override;
    // IXmlNodeElement
    HRESULT GetText(int nodeType, BSTR* text) noexcept override;
    HRESULT SetText(int nodeType, LPWSTR text) noexcept override;
    HRESULT GetXml(BSTR* xml) noexcept override;
    HRESULT GetAttribute(LPWSTR name, BSTR* value) noexcept override;
    HRESULT SetAttribute(LPWSTR name, LPWSTR value) noexcept override;
    HRESULT GetAttributeAsInt(LPWSTR name, int defaultValue, int* value) noexcept override;
    HRESULT SetAttributeAsInt(LPWSTR name, int value) noexcept override;
    HRESULT GetAttributeAsDouble(LPWSTR name, double defaultValue, double* value) noexcept override;
    HRESULT SetAttributeAsDouble(LPWSTR name, double value) noexcept override;
    HRESULT GetAttributeAsGuid(LPWSTR name, GUID defaultValue, GUID* value) noexcept override;
    HRESULT SetAttributeAsGuid(LPWSTR name, GUID value) noexcept override;
    HRESULT RemoveAttribute(LPWSTR name) noexcept override;
    HRESULT CreateChildElement(LPWSTR name, int position, IXmlNodeElement** child) noexcept override;
    HRESULT CreateChildElementFromXml(LPWSTR xml, int position, IXmlNodeElement** child) noexcept override;
    HRESULT RemoveChildElement(IXmlNodeElement* child) noexcept override;
    HRESULT GetChildElements(LPWSTR name, IEnumXmlNodeElement** children) noexcept override;
    HRESULT GetFirstChildElement(LPWSTR name, IXmlNodeElement** child) noexcept override;
    HRESULT GetNextSiblingElement(LPWSTR name, IXmlNodeElement** sibling) noexcept override;
    HRESULT MoveToNextSiblingElement(LPWSTR name) noexcept override;

    kv::xml::Node Node() const noexcept { return m_node; }

protected:
    ~CXmlNodeElement() override = default;

private:
    HRESULT Wrap(kv::xml::Node node, IXmlNodeElement** out) noexcept;

    std::shared_ptr<kv::xml::Document> m_doc;
    kv::xml::Node m_node;
};

class CEnumXmlNodeElement : public kv::ComImpl<CEnumXmlNodeElement, IEnumXmlNodeElement> {
public:
    explicit CEnumXmlNodeElement(std::vector<kv::ComPtr<IXmlNodeElement>> items) noexcept
        : m_items(std::move(items))
    {
    }
    HRESULT Next(int count, IXmlNodeElement** elements, int* fetched) noexcept override;
    HRESULT Skip(int count) noexcept override;
    HRESULT Reset() noexcept override;
    HRESULT GetCount(int* count) noexcept override;
    HRESULT GetAt(int index, IXmlNodeElement** element) noexcept override;

protected:
    ~CEnumXmlNodeElement() override = default;

private:
    std::vector<kv::ComPtr<IXmlNodeElement>> m_items;
    size_t m_next = 0;
};

// Parses an XML text (bytes whose declaration names the encoding, or UTF-16
// text) into an element object on the document node, whose children are the
// root element. E_INVALIDARG with a message when the text is not well formed.
HRESULT ParseXmlDocument(std::string_view bytes, IXmlNodeElement** document, std::string* error = nullptr) noexcept;
HRESULT ParseXmlText(std::u16string_view text, IXmlNodeElement** document, std::string* error = nullptr) noexcept;
// A new document with nothing in it, for writing.
HRESULT CreateXmlDocument(IXmlNodeElement** document) noexcept;

}  // namespace kvhost
