// The platform's XML document object model, in the manner of MSXML: the
// document "Microsoft.XMLDOM" and its nodes, node lists and attribute maps.
// Only the members the system's readers and writers use are declared; the
// interfaces are plain custom interfaces (no automation).
#pragma once

#include <kvcom/module.h>
#include <kvcom/variant.h>

// The document class and its ProgID.
inline constexpr CLSID CLSID_DOMDocument = kv::MakeGuid("2933BF90-7B36-11D2-B20E-00C04F983E60");
inline constexpr char16_t kXmlDomProgId[] = u"Microsoft.XMLDOM";

// The kinds of node, numbered as the DOM numbers them.
enum DOMNodeType : LONG {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMNode;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;
struct IXMLDOMElement;
struct IXMLDOMProcessingInstruction;

// Getters answer S_FALSE with a null result where the DOM has no such node.
struct IXMLDOMNode : IUnknown {
    KV_INTERFACE_ID(IUnknown, "2933BF80-7B36-11D2-B20E-00C04F983E60");
    virtual HRESULT get_nodeName(BSTR* name) noexcept = 0;
    // The attribute's text, a processing instruction's data, a text's text
    // (VT_BSTR); VT_NULL for elements and the document.
    virtual HRESULT get_nodeValue(VARIANT* value) noexcept = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) noexcept = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) noexcept = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) noexcept = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) noexcept = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** child) noexcept = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) noexcept = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) noexcept = 0;
    // Elements only; other nodes answer S_FALSE with a null map.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) noexcept = 0;
    // Moves newChild (an element, processing instruction, comment or text of
    // the same document) to the end of this node's children and hands it back.
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) noexcept = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) noexcept = 0;
    // Every text below the node.
    virtual HRESULT get_text(BSTR* text) noexcept = 0;
    // The node as markup.
    virtual HRESULT get_xml(BSTR* xml) noexcept = 0;
    // XPath 1.0 from this node.
    virtual HRESULT selectNodes(BSTR query, IXMLDOMNodeList** nodes) noexcept = 0;
    virtual HRESULT selectSingleNode(BSTR query, IXMLDOMNode** node) noexcept = 0;
    // Takes oldChild out of this node's children and hands it back (it may be
    // appended again); E_INVALIDARG when it is not a child of this node.
    virtual HRESULT removeChild(IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) noexcept = 0;
};

struct IXMLDOMNodeList : IUnknown {
    KV_INTERFACE_ID(IUnknown, "2933BF82-7B36-11D2-B20E-00C04F983E60");
    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) noexcept = 0;
    virtual HRESULT get_length(LONG* length) noexcept = 0;
    virtual HRESULT nextNode(IXMLDOMNode** node) noexcept = 0;
    virtual HRESULT reset() noexcept = 0;
};

struct IXMLDOMNamedNodeMap : IUnknown {
    KV_INTERFACE_ID(IUnknown, "2933BF83-7B36-11D2-B20E-00C04F983E60");
    virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** node) noexcept = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) noexcept = 0;
    virtual HRESULT get_length(LONG* length) noexcept = 0;
};

struct IXMLDOMElement : IXMLDOMNode {
    KV_INTERFACE_ID(IXMLDOMNode, "2933BF86-7B36-11D2-B20E-00C04F983E60");
    virtual HRESULT get_tagName(BSTR* name) noexcept = 0;
    // VT_BSTR, or VT_NULL with S_FALSE when the element has no such attribute.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) noexcept = 0;
    // VT_BSTR, VT_I4, VT_R8 (a point and the shortest digits that read back
    // the same), VT_BOOL ("true"/"false") and the other number types.
    virtual HRESULT setAttribute(BSTR name, VARIANT value) noexcept = 0;
};

struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    KV_INTERFACE_ID(IXMLDOMNode, "2933BF89-7B36-11D2-B20E-00C04F983E60");
};

// Loading never reads a DTD, an external entity or the network, and nesting
// deeper than libxml2's bound fails.
struct IXMLDOMDocument : IXMLDOMNode {
    KV_INTERFACE_ID(IXMLDOMNode, "2933BF81-7B36-11D2-B20E-00C04F983E60");
    virtual HRESULT get_documentElement(IXMLDOMElement** element) noexcept = 0;
    virtual HRESULT createElement(BSTR tagName, IXMLDOMElement** element) noexcept = 0;
    virtual HRESULT createProcessingInstruction(BSTR target, BSTR data,
                                                IXMLDOMProcessingInstruction** instruction) noexcept = 0;
    // From a path (VT_BSTR) or an IStream (VT_UNKNOWN); S_FALSE with a
    // false success flag when the text is no well-formed document, which
    // leaves the document empty.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* isSuccessful) noexcept = 0;
    virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* isSuccessful) noexcept = 0;
    // To a path (VT_BSTR) or an IStream (VT_UNKNOWN), in the encoding that
    // the "xml" instruction declares (UTF-8 without one).
    virtual HRESULT save(VARIANT destination) noexcept = 0;
    // A text node, to be appended to an element (not right after another text).
    virtual HRESULT createTextNode(BSTR data, IXMLDOMNode** text) noexcept = 0;
};
