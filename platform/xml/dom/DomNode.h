// CDomNode: one node of a document object's tree (element, attribute, text,
// processing instruction, comment), and DomNodeImpl, the node members that
// the document object shares with it. A node object holds its tree and its
// document object, so both live while it does.
#pragma once

#include "DomTree.h"

#include "idl/XmlDom.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <libxml/tree.h>

namespace kv::xmldom {

// What a node object stands for.
struct NodeRef {
    std::shared_ptr<DomTree> tree;
    ComPtr<IXMLDOMDocument> owner;
    xml::Node node = nullptr;
};

// A node object for node: the owner itself for the owner's document node.
HRESULT WrapNode(const NodeRef& at, xml::Node node, IXMLDOMNode** out) noexcept;
// The tree node behind a node object of this library; null for any other.
xml::Node NodeOf(IXMLDOMNode* node) noexcept;
// The same for a document object (DomDocument.cpp).
xml::Node DocumentNodeOf(IXMLDOMNode* node) noexcept;

// The members of IXMLDOMNode over Derived::Ref() (a NodeRef).
namespace node_ops {
HRESULT Name(const NodeRef& r, BSTR* name) noexcept;
HRESULT Value(const NodeRef& r, VARIANT* value) noexcept;
HRESULT Type(const NodeRef& r, DOMNodeType* type) noexcept;
HRESULT Step(const NodeRef& r, xml::Node to, IXMLDOMNode** out) noexcept;
HRESULT Children(const NodeRef& r, IXMLDOMNodeList** out) noexcept;
HRESULT Attributes(const NodeRef& r, IXMLDOMNamedNodeMap** out) noexcept;
HRESULT AppendChild(const NodeRef& r, IXMLDOMNode* child, IXMLDOMNode** out) noexcept;
HRESULT RemoveChild(const NodeRef& r, IXMLDOMNode* child, IXMLDOMNode** out) noexcept;
HRESULT Text(const NodeRef& r, BSTR* text) noexcept;
HRESULT Xml(const NodeRef& r, BSTR* xml) noexcept;
HRESULT SelectNodes(const NodeRef& r, BSTR query, IXMLDOMNodeList** out) noexcept;
HRESULT SelectSingleNode(const NodeRef& r, BSTR query, IXMLDOMNode** out) noexcept;
}  // namespace node_ops

template <class Derived, class Interface>
class DomNodeImpl : public Interface {
public:
    HRESULT get_nodeName(BSTR* name) noexcept override { return node_ops::Name(R(), name); }
    HRESULT get_nodeValue(VARIANT* value) noexcept override { return node_ops::Value(R(), value); }
    HRESULT get_nodeType(DOMNodeType* type) noexcept override { return node_ops::Type(R(), type); }
    HRESULT get_parentNode(IXMLDOMNode** out) noexcept override
    {
        const NodeRef r = R();
        return node_ops::Step(r, r.node->type == XML_ATTRIBUTE_NODE ? nullptr : r.node->parent, out);
    }
    HRESULT get_childNodes(IXMLDOMNodeList** out) noexcept override { return node_ops::Children(R(), out); }
    HRESULT get_firstChild(IXMLDOMNode** out) noexcept override
    {
        const NodeRef r = R();
        return node_ops::Step(r, r.node->children, out);
    }
    HRESULT get_lastChild(IXMLDOMNode** out) noexcept override
    {
        const NodeRef r = R();
        return node_ops::Step(r, r.node->last, out);
    }
    HRESULT get_previousSibling(IXMLDOMNode** out) noexcept override
    {
        const NodeRef r = R();
        return node_ops::Step(r, r.node->type == XML_ATTRIBUTE_NODE ? nullptr : r.node->prev, out);
    }
    HRESULT get_nextSibling(IXMLDOMNode** out) noexcept override
    {
        const NodeRef r = R();
        return node_ops::Step(r, r.node->type == XML_ATTRIBUTE_NODE ? nullptr : r.node->next, out);
    }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** out) noexcept override { return node_ops::Attributes(R(), out); }
    HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) noexcept override
    {
        return node_ops::AppendChild(R(), child, out);
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) noexcept override
    {
        return node_ops::RemoveChild(R(), child, out);
    }
    HRESULT get_ownerDocument(IXMLDOMDocument** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        return R().owner.CopyTo(out);
    }
    HRESULT get_text(BSTR* text) noexcept override { return node_ops::Text(R(), text); }
    HRESULT get_xml(BSTR* xml) noexcept override { return node_ops::Xml(R(), xml); }
    HRESULT selectNodes(BSTR query, IXMLDOMNodeList** out) noexcept override
    {
        return node_ops::SelectNodes(R(), query, out);
    }
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** out) noexcept override
    {
        return node_ops::SelectSingleNode(R(), query, out);
    }

private:
    NodeRef R() const noexcept { return static_cast<const Derived*>(this)->Ref(); }
};

class CDomNode : public ComImpl<CDomNode, DomNodeImpl<CDomNode, IXMLDOMElement>,
                                DomNodeImpl<CDomNode, IXMLDOMProcessingInstruction>> {
public:
    explicit CDomNode(NodeRef ref) noexcept : m_ref(std::move(ref)) {}
    NodeRef Ref() const noexcept { return m_ref; }

    // Elements only; other nodes answer E_FAIL.
    HRESULT get_tagName(BSTR* name) noexcept override;
    HRESULT getAttribute(BSTR name, VARIANT* value) noexcept override;
    HRESULT setAttribute(BSTR name, VARIANT value) noexcept override;

protected:
    ~CDomNode() override = default;

private:
    NodeRef m_ref;
};

}  // namespace kv::xmldom
