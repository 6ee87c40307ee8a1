/*
 * Wraps MSXML nodes for the import readers: stepping between neighbours, finding elements by name
 * and reading attributes as text, integer or real. CXmlNode keeps a node together with its
 * attribute map, and both are set in Attach and dropped in Clear. Navigation goes through
 * XmlNeighbour, attribute reads through ReadAttribute. The methods report trouble as HRESULTs,
 * while the Required helpers at the end turn it into an ExchangeError.
 */
#include "exchange/XmlNode.h"

#include "common/NumberText.h"
#include "exchange/ravix/ExchangeWriter.h"
#include "recalc/CellAccess.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <cmath>

namespace osgard {

namespace {

// The results of the calls are not looked at: a failed call and a missing neighbour both come back
// as a null pointer.
kv::ComPtr<IXMLDOMNode> XmlNeighbour(IXMLDOMNode* node, XmlStep step)
{
    kv::ComPtr<IXMLDOMNode> next;
    switch (step) {
    case XmlStep::FirstChild:
        node->get_firstChild(next.GetAddressOf());
        break;
    case XmlStep::LastChild:
        node->get_lastChild(next.GetAddressOf());
        break;
    case XmlStep::Parent:
        node->get_parentNode(next.GetAddressOf());
        break;
    case XmlStep::NextSibling:
        node->get_nextSibling(next.GetAddressOf());
        break;
    case XmlStep::PrevSibling:
        node->get_previousSibling(next.GetAddressOf());
        break;
    }
    return next;
}

// The comparison is exact, including case, and nodeName contains the namespace prefix if the
// element has one.
bool XmlNameEquals(IXMLDOMNode* node, const char16_t* name)
{
    BSTR nodeName = nullptr;
    if (FAILED(node->get_nodeName(&nodeName)) || !nodeName)
        return false;
    const bool same = std::u16string_view(nodeName, kv::StrLen(nodeName)) == std::u16string_view(name);
    SysFreeString(nodeName);
    return same;
}

}  // namespace

// Copying attaches to the same underlying node and fetches its attribute map anew; the XML itself
// is not duplicated.
CXmlNode::CXmlNode(const CXmlNode& other)
{
    if (other.IsValid())
        Attach(other.m_node.Get());
}

CXmlNode& CXmlNode::operator=(const CXmlNode& other)
{
    if (this == &other)
        return *this;
    if (other.IsValid())
        Attach(other.m_node.Get());
    else
        Clear();
    return *this;
}

HRESULT CXmlNode::Attach(IXMLDOMNode* node)
{
    if (!node)
        return E_POINTER;
    kv::ComPtr<IXMLDOMNode> keep(node);  // node may be the one held now
    Clear();
    kv::ComPtr<IXMLDOMNamedNodeMap> attributes;
    // Nodes such as text and comments have no attribute map, so they are refused here. Since Clear
    // has already run, a refused node leaves this object empty rather than on its former node.
    if (FAILED(keep->get_attributes(attributes.GetAddressOf())) || !attributes)
        return E_FAIL;
    m_attributes = attributes;
    m_node = keep;
    return S_OK;
}

HRESULT CXmlNode::Clear()
{
    m_attributes = nullptr;
    m_node = nullptr;
    return S_OK;
}

HRESULT CXmlNode::GetName(BSTR* name) const
{
    if (!name)
        return E_POINTER;
    if (!IsValid())
        return E_FAIL;
    return m_node->get_nodeName(name);
}

HRESULT CXmlNode::Move(XmlStep step, CXmlNode* out) const
{
    if (!out)
        return E_POINTER;
    if (!IsValid())
        return E_FAIL;
    // The neighbour is fetched before `out` changes, so `out` may be this very object, as in a
    // loop that walks along siblings.
    kv::ComPtr<IXMLDOMNode> next = XmlNeighbour(m_node.Get(), step);
    if (!next)
        return E_INVALIDARG;
    // S_OK says that a neighbour exists. If it is a text node or a comment, `out` is left empty,
    // so test it with IsValid.
    out->Attach(next.Get());
    return S_OK;
}

HRESULT CXmlNode::GetFirstChild(CXmlNode* out) const { return Move(XmlStep::FirstChild, out); }
HRESULT CXmlNode::GetLastChild(CXmlNode* out) const { return Move(XmlStep::LastChild, out); }
HRESULT CXmlNode::GetParent(CXmlNode* out) const { return Move(XmlStep::Parent, out); }
HRESULT CXmlNode::GetNextSibling(CXmlNode* out) const { return Move(XmlStep::NextSibling, out); }

HRESULT CXmlNode::Find(XmlStep first, XmlStep then, const char16_t* name, CXmlNode* out) const
{
    if (!out || !name)
        return E_POINTER;
    if (!IsValid())
        return E_FAIL;
    // The first step leaves the starting node, which is therefore not tested itself. Among
    // children a, b, b, FindChild for "b" gives the first b, and FindNextSibling from there gives
    // the second.
    for (kv::ComPtr<IXMLDOMNode> at = XmlNeighbour(m_node.Get(), first); at; at = XmlNeighbour(at.Get(), then))
        if (XmlNameEquals(at.Get(), name)) {
            out->Attach(at.Get());
            return S_OK;
        }
    // Without a match `out` keeps its former node.
    return E_INVALIDARG;
}

HRESULT CXmlNode::FindChild(const char16_t* name, CXmlNode* out) const
{
    return Find(XmlStep::FirstChild, XmlStep::NextSibling, name, out);
}

HRESULT CXmlNode::FindNextSibling(const char16_t* name, CXmlNode* out) const
{
    return Find(XmlStep::NextSibling, XmlStep::NextSibling, name, out);
}

HRESULT CXmlNode::FindPrevSibling(const char16_t* name, CXmlNode* out) const
{
    return Find(XmlStep::PrevSibling, XmlStep::PrevSibling, name, out);
}

// Uses m_attributes unchecked, so the caller must have tested IsValid first, as ReadAttribute
// does.
HRESULT CXmlNode::AttributeText(const char16_t* name, std::u16string& text) const
{
    kv::ComPtr<IXMLDOMNode> attribute;
    BSTR key = SysAllocString(name);
    const HRESULT found = m_attributes->getNamedItem(key, attribute.GetAddressOf());
    SysFreeString(key);
    // A missing attribute is no failure to getNamedItem, which returns S_FALSE and a null pointer;
    // hence both tests.
    if (FAILED(found) || !attribute)
        return E_INVALIDARG;
    VARIANT value{};
    if (FAILED(attribute->get_nodeValue(&value)) || value.vt != VT_BSTR) {
        VariantClear(&value);
        return E_INVALIDARG;
    }
    text.assign(value.bstrVal ? value.bstrVal : u"", kv::StrLen(value.bstrVal));
    VariantClear(&value);
    return S_OK;
}

// The checks every attribute read makes, in their order, then the text.
template <class Out, class Convert>
HRESULT CXmlNode::ReadAttribute(const char16_t* name, Out* out, Convert&& convert) const
{
    // When a check or the lookup fails, `convert` does not run and `*out` keeps its value, so a
    // caller can preset a default.
    if (!out || !name)
        return E_POINTER;
    if (!IsValid())
        return E_FAIL;
    std::u16string text;
    if (HRESULT hr = AttributeText(name, text); FAILED(hr))
        return hr;
    return convert(std::move(text), *out);
}

HRESULT CXmlNode::GetAttribute(const char16_t* name, BSTR* out) const
{
    return ReadAttribute(name, out, [](std::u16string text, BSTR& value) {
        // The copy belongs to the caller, who frees it with SysFreeString.
        BSTR copy = SysAllocStringLen(text.data(), UINT(text.size()));
        if (!copy)
            return E_OUTOFMEMORY;
        value = copy;
        return S_OK;
    });
}

HRESULT CXmlNode::GetAttributeAsInt(const char16_t* name, int* out) const
{
    return ReadAttribute(name, out, [](std::u16string text, int& value) {
        // S_OK means that the attribute was present; whatever LeadingInt makes of its text is
        // accepted.
        value = LeadingInt(text);
        return S_OK;
    });
}

HRESULT CXmlNode::GetAttributeAsDouble(const char16_t* name, double* out) const
{
    return ReadAttribute(name, out, [](std::u16string text, double& value) {
        value = ExchangeReal(std::move(text));
        return S_OK;
    });
}

// Infinities and NaN become 0.0, so a damaged value does not spread through later calculations.
double ExchangeReal(std::u16string text)
{
    const double value = common::LocaleTextToDouble(std::move(text), 0.0);
    return std::isfinite(value) ? value : 0.0;
}

// A missing child is returned as an empty node, to be tested with IsValid.
CXmlNode ChildNamed(const CXmlNode& node, const char16_t* name)
{
    CXmlNode child;
    if (node.FindChild(name, &child) != S_OK)
        child.Clear();
    return child;
}

CXmlNode RequiredChildNamed(const CXmlNode& node, const char16_t* name, HRESULT failure)
{
    CXmlNode child = ChildNamed(node, name);
    if (!child.IsValid())
        throw ExchangeError{failure};
    return child;
}

std::u16string RequiredAttributeText(const CXmlNode& node, const char16_t* name, HRESULT failure)
{
    BSTR text = nullptr;
    // A nonzero `failure` replaces the cause; with 0 the code from GetAttribute is thrown, such as
    // E_INVALIDARG for a missing attribute. An attribute that is present but empty is accepted.
    if (HRESULT hr = node.GetAttribute(name, &text); FAILED(hr))
        throw ExchangeError{failure ? failure : hr};
    std::u16string value(text, kv::StrLen(text));
    SysFreeString(text);
    return value;
}

}  // namespace osgard
