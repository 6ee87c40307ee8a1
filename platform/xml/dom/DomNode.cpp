/*
 * Answers the DOM node interface from a libxml2 tree. The node_ops functions work on a NodeRef: a
 * raw libxml2 node plus the tree and document object that keep it alive. Navigation and queries
 * pick raw nodes, drop those the DOM does not show, and hand them out through WrapNode or a
 * CDomNodeList; node arguments come back in through NodeOf. Structural changes go to DomTree,
 * which decides whether they are allowed. Text crosses between UTF-16 and libxml2's UTF-8 on the
 * way, and exceptions become HRESULTs because the methods are noexcept.
 */
#include "DomNode.h"

#include "DomNodeList.h"

#include <kvcom/text.h>

#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <charconv>
#include <cstring>

namespace kv::xmldom {

namespace {

// The pointer belongs to s, which must outlive the libxml2 call that reads it.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::string Utf8(BSTR s) { return ToUtf8(std::u16string_view(s, StrLen(s))); }

// Gives the caller a BSTR to free. Empty text still yields an allocated BSTR of length 0, so null
// from the allocation means failure.
HRESULT Answer(std::string_view utf8, BSTR* out) noexcept
{
    try {
        const std::u16string text = FromUtf8(utf8);
        *out = SysAllocStringLen(text.data(), UINT(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

const char* C(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

bool HasChildren(xml::Node n) noexcept
{
    // An attribute's text children are replaced whenever it is set again:
    // they are never handed out.
    return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE;
}

// DTDs, declarations and namespace records fall to the default and count as absent. Step, Children
// and Select share this test, so they agree on what a caller can reach.
bool Shown(xml::Node n) noexcept
{
    switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
        return true;
    default:
        return false;
    }
}

// The nodes the query selects from r.node; false for a query that is no XPath.
bool Select(const NodeRef& r, BSTR query, std::vector<xml::Node>& found)
{
    auto doc = reinterpret_cast<xmlDocPtr>(r.tree->DocumentNode());
    xml::QuietThread();
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    if (!ctx)
        throw std::bad_alloc();
    // Relative queries start at this node; absolute ones such as /a start at the document.
    ctx->node = r.node;
    const std::string q = Utf8(query);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(q), ctx);
    // A valid expression that yields no node set, such as count(//a), also counts as failure. An
    // empty node set is a success and may have a null nodesetval.
    bool ok = result && result->type == XPATH_NODESET;
    if (ok && result->nodesetval)
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            if (xml::Node n = result->nodesetval->nodeTab[i]; n && Shown(n))
                found.push_back(n);
    // This frees the node array and any namespace records the result owns. Shown has kept those
    // records out of found, whose nodes belong to the tree and stay valid.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return ok;
}

// The text form of a typed attribute value.
bool ValueText(const VARIANT& v, std::u16string& text)
{
    char buffer[64];
    // to_chars ignores the locale and writes the shortest text that reads back to the same value,
    // so a double 0.5 becomes "0.5" under any regional setting. 64 characters hold the longest
    // output of the types below.
    auto number = [&](auto x) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
        text = FromUtf8(std::string_view(buffer, size_t(end - buffer)));
    };
    // A type that is not listed, VT_EMPTY, VT_NULL and by-reference values among them, returns
    // false, which setAttribute reports as E_INVALIDARG.
    switch (v.vt) {
    case VT_BSTR:
        text.assign(v.bstrVal ? v.bstrVal : u"", v.bstrVal ? StrLen(v.bstrVal) : 0);
        return true;
    case VT_I4: number(v.lVal); return true;
    case VT_I2: number(v.iVal); return true;
    case VT_I1: number(int(v.cVal)); return true;
    case VT_UI1: number(int(v.bVal)); return true;
    case VT_UI2: number(v.uiVal); return true;
    case VT_UI4: number(v.ulVal); return true;
    case VT_INT: number(v.intVal); return true;
    case VT_UINT: number(v.uintVal); return true;
    case VT_I8: number(v.llVal); return true;
    case VT_UI8: number(v.ullVal); return true;
    case VT_R4: number(v.fltVal); return true;
    case VT_R8: number(v.dblVal); return true;
    case VT_BOOL: text = v.boolVal ? u"true" : u"false"; return true;
    default: return false;
    }
}

}  // namespace

// Makes a new object per call, so two wrappers of the same node are different pointers; compare
// nodes through NodeOf. A null node gives S_FALSE and a null result, which is how navigation
// reports that nothing is there.
HRESULT WrapNode(const NodeRef& at, xml::Node node, IXMLDOMNode** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!node)
        return S_FALSE;
    // The owner stands in only while this is still its current document node. If it has since
    // taken another tree, the old document node gets a plain wrapper, which keeps the old tree
    // alive.
    if (node == at.tree->DocumentNode() && at.owner) {
        if (NodeOf(at.owner.Get()) == node)
            return at.owner.CopyTo(out);
    }
    // CDomNode inherits IXMLDOMNode twice, through its element and instruction interfaces, so the
    // cast below names the element side to make the conversion unambiguous. Detach passes the one
    // reference to the caller.
    ComPtr<CDomNode> wrapper;
    if (HRESULT hr = CreateObject<CDomNode>(&wrapper, NodeRef{at.tree, at.owner, node}); FAILED(hr))
        return hr;
    *out = static_cast<IXMLDOMElement*>(wrapper.Detach());
    return S_OK;
}

xml::Node NodeOf(IXMLDOMNode* node) noexcept
{
    if (auto* n = dynamic_cast<CDomNode*>(node))
        return n->Ref().node;
    return DocumentNodeOf(node);
}

namespace node_ops {

HRESULT Name(const NodeRef& r, BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    switch (r.node->type) {
    case XML_DOCUMENT_NODE: return Answer("#document", name);
    case XML_TEXT_NODE: return Answer("#text", name);
    case XML_CDATA_SECTION_NODE: return Answer("#cdata-section", name);
    case XML_COMMENT_NODE: return Answer("#comment", name);
    default: return Answer(C(r.node->name), name);
    }
}

// Elements and documents have no value and answer VT_NULL with S_FALSE. For other nodes the value
// is their text, in a BSTR the caller must free.
HRESULT Value(const NodeRef& r, VARIANT* value) noexcept
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    if (r.node->type == XML_ELEMENT_NODE || r.node->type == XML_DOCUMENT_NODE) {
        value->vt = VT_NULL;
        return S_FALSE;
    }
    BSTR text = nullptr;
    if (HRESULT hr = Text(r, &text); FAILED(hr))
        return hr;
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
}

// The cast works because libxml2 numbers these node types as the DOM does: element 1, attribute 2,
// text 3, document 9.
HRESULT Type(const NodeRef& r, DOMNodeType* type) noexcept
{
    if (!type)
        return E_POINTER;
    *type = DOMNodeType(r.node->type);
    return S_OK;
}

// The callers in DomNodeImpl pass a neighbour pointer, and the direction of the search is worked
// out from which of r.node's links it equals. Children of nodes other than elements and documents
// are withheld here, so firstChild of an attribute gives S_FALSE.
HRESULT Step(const NodeRef& r, xml::Node to, IXMLDOMNode** out) noexcept
{
    if (!out)
        return E_POINTER;
    // Past nodes that the DOM does not show (a DTD, say) to the next shown one.
    const bool down = to && (to == r.node->children || to == r.node->last);
    if (down && !HasChildren(r.node))
        to = nullptr;
    // Hidden nodes are skipped away from the starting end. For a document holding a DTD and then
    // the root, firstChild starts at the DTD and moves on to the root; lastChild and
    // previousSibling must move back instead.
    const bool backwards = to && to == r.node->prev;
    const bool lastChild = to && to == r.node->last;
    while (to && !Shown(to))
        to = backwards || lastChild ? to->prev : to->next;
    return WrapNode(r, to, out);
}

// The list is a snapshot: later appends and removals do not change it. Its copy of r keeps the
// tree alive, and DomTree holds on to removed nodes, so the stored pointers stay usable.
HRESULT Children(const NodeRef& r, IXMLDOMNodeList** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        std::vector<xml::Node> nodes;
        if (HasChildren(r.node))
            for (xml::Node c = r.node->children; c; c = c->next)
                if (Shown(c))
                    nodes.push_back(c);
        ComPtr<CDomNodeList> list;
        if (HRESULT hr = CreateObject<CDomNodeList>(&list, r, std::move(nodes)); FAILED(hr))
            return hr;
        return list.CopyTo(out);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Attributes(const NodeRef& r, IXMLDOMNamedNodeMap** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Must come before properties is read: only element nodes have that field, while attributes
    // and documents are other structs that share just the leading fields with xmlNode.
    if (r.node->type != XML_ELEMENT_NODE)
        return S_FALSE;
    try {
        std::vector<xml::Node> nodes;
        // The cast relies on xmlAttr starting with the same fields as xmlNode, up to doc. Code
        // that receives such a node must check its type before touching later fields.
        for (xmlAttrPtr a = r.node->properties; a; a = a->next)
            nodes.push_back(reinterpret_cast<xml::Node>(a));
        ComPtr<CDomNodeList> map;
        if (HRESULT hr = CreateObject<CDomNodeList>(&map, r, std::move(nodes)); FAILED(hr))
            return hr;
        return map.CopyTo(out);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// DomTree refuses a child of another document, an ancestor of the target, a second root element or
// text next to text, and that comes back as E_FAIL. A child that already has a parent is moved.
HRESULT AppendChild(const NodeRef& r, IXMLDOMNode* child, IXMLDOMNode** out) noexcept
{
    if (!child)
        return E_INVALIDARG;
    if (out)
        *out = nullptr;
    xml::Node node = NodeOf(child);
    try {
        if (!node || !r.tree->Append(r.node, node))
            return E_FAIL;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // The caller gets back the very object it passed, with a reference of its own, instead of a
    // new wrapper.
    if (out) {
        child->AddRef();
        *out = child;
    }
    return S_OK;
}

// The child must be a direct child of this node, otherwise E_INVALIDARG. Once unlinked it stays
// owned by the tree, so its object remains valid and can be appended again.
HRESULT RemoveChild(const NodeRef& r, IXMLDOMNode* child, IXMLDOMNode** out) noexcept
{
    if (!child)
        return E_INVALIDARG;
    if (out)
        *out = nullptr;
    xml::Node node = NodeOf(child);
    try {
        if (!node || !r.tree->Remove(r.node, node))
            return E_INVALIDARG;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (out) {
        child->AddRef();
        *out = child;
    }
    return S_OK;
}

// A document answers with its root element's text, leaving out top-level comments and
// instructions, or with an empty string when it has no root.
HRESULT Text(const NodeRef& r, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    xml::Node n = r.node->type == XML_DOCUMENT_NODE ? xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(r.node))
                                                    : r.node;
    if (!n)
        return Answer("", text);
    // xmlNodeGetContent returns a copy that must be released with xmlFree, after Answer has
    // converted it.
    xmlChar* content = xmlNodeGetContent(n);
    HRESULT hr = Answer(C(content), text);
    xmlFree(content);
    return hr;
}

HRESULT Xml(const NodeRef& r, BSTR* xml) noexcept
{
    if (!xml)
        return E_POINTER;
    *xml = nullptr;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return E_OUTOFMEMORY;
    auto doc = reinterpret_cast<xmlDocPtr>(r.tree->DocumentNode());
    bool ok = true;
    // The children are not filtered by Shown, so a DTD appears in this text although navigation
    // passes it over. An instruction <?a?> before a root <r/> gives two lines, both ending in CR
    // LF.
    if (r.node->type == XML_DOCUMENT_NODE) {
        // Each top-level node on a line of its own.
        for (xml::Node c = r.node->children; c && ok; c = c->next)
            ok = xmlNodeDump(buffer, doc, c, 0, 0) >= 0 && xmlBufferCat(buffer, BAD_CAST "\r\n") == 0;
    } else {
        ok = xmlNodeDump(buffer, doc, r.node, 0, 0) >= 0;
    }
    HRESULT hr = ok ? Answer(C(xmlBufferContent(buffer)), xml) : E_OUTOFMEMORY;
    xmlBufferFree(buffer);
    return hr;
}

// A query that matches nothing gives S_OK and an empty list, whereas SelectSingleNode answers
// S_FALSE and null.
HRESULT SelectNodes(const NodeRef& r, BSTR query, IXMLDOMNodeList** out) noexcept
{
    if (!query || !out)
        return E_POINTER;
    *out = nullptr;
    try {
        std::vector<xml::Node> found;
        if (!Select(r, query, found))
            return E_FAIL;
        ComPtr<CDomNodeList> list;
        if (HRESULT hr = CreateObject<CDomNodeList>(&list, r, std::move(found)); FAILED(hr))
            return hr;
        return list.CopyTo(out);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SelectSingleNode(const NodeRef& r, BSTR query, IXMLDOMNode** out) noexcept
{
    if (!query || !out)
        return E_POINTER;
    *out = nullptr;
    try {
        std::vector<xml::Node> found;
        if (!Select(r, query, found))
            return E_FAIL;
        return found.empty() ? S_FALSE : WrapNode(r, found.front(), out);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace node_ops

HRESULT CDomNode::get_tagName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    if (m_ref.node->type != XML_ELEMENT_NODE)
        return E_FAIL;
    return Answer(C(m_ref.node->name), name);
}

HRESULT CDomNode::getAttribute(BSTR name, VARIANT* value) noexcept
{
    if (!name || !value)
        return E_POINTER;
    VariantInit(value);
    // Set before the checks that can fail, so a missing attribute (S_FALSE) or an error leaves a
    // valid VT_NULL with nothing to free.
    value->vt = VT_NULL;
    if (m_ref.node->type != XML_ELEMENT_NODE)
        return E_FAIL;
    try {
        auto text = xml::Attribute(m_ref.node, std::u16string_view(name, StrLen(name)));
        if (!text)
            return S_FALSE;
        BSTR s = SysAllocStringLen(text->data(), UINT(text->size()));
        if (!s)
            return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        value->bstrVal = s;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CDomNode::setAttribute(BSTR name, VARIANT value) noexcept
{
    if (!name)
        return E_POINTER;
    if (m_ref.node->type != XML_ELEMENT_NODE)
        return E_FAIL;
    try {
        // Name and value are both checked before the tree is touched, so a refused call changes
        // nothing. A name such as "a b" is refused; xmlValidateName returns 0 for a valid one.
        const std::string n = Utf8(name);
        if (n.empty() || xmlValidateName(X(n), 0) != 0)
            return E_INVALIDARG;
        std::u16string text;
        if (!ValueText(value, text))
            return E_INVALIDARG;
        xml::SetAttribute(m_ref.node, std::u16string_view(name, StrLen(name)), text);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace kv::xmldom
