// CXmlNode: one element of a loaded XML document object together with its
// attribute map, as the import readers walk it. Every member answers an
// HRESULT: E_POINTER for a missing argument, E_FAIL for an empty wrapper,
// E_INVALIDARG for no such node or attribute. An out argument is written
// only on success.
#pragma once

#include "idl/XmlDom.h"

#include <kvcom/ptr.h>

#include <string>

namespace osgard {

// A step from one node to a neighbour in the DOM.
enum class XmlStep { FirstChild, LastChild, Parent, NextSibling, PrevSibling };

class CXmlNode {
public:
    CXmlNode() = default;
    // The copy holds the same element (its own references) or is empty.
    CXmlNode(const CXmlNode& other);
    CXmlNode& operator=(const CXmlNode& other);
    ~CXmlNode() { Clear(); }

    // Holds node when it is an element; otherwise the wrapper is empty and
    // the answer is E_FAIL.
    HRESULT Attach(IXMLDOMNode* node);
    HRESULT Clear();
    bool IsValid() const { return m_node && m_attributes; }
    IXMLDOMNode* Node() const { return m_node.Get(); }

    HRESULT GetName(BSTR* name) const;

    // The neighbour in the DOM: S_OK whenever there is one, with `out` empty
    // when it is not an element (blank text, a comment).
    HRESULT GetFirstChild(CXmlNode* out) const;
    HRESULT GetLastChild(CXmlNode* out) const;
    HRESULT GetParent(CXmlNode* out) const;
    HRESULT GetNextSibling(CXmlNode* out) const;

    // The nearest child / following / preceding sibling of exactly this name.
    HRESULT FindChild(const char16_t* name, CXmlNode* out) const;
    HRESULT FindNextSibling(const char16_t* name, CXmlNode* out) const;
    HRESULT FindPrevSibling(const char16_t* name, CXmlNode* out) const;

    // The attribute's text (the caller frees it), its leading whole number,
    // or its leading real number with '.' or ',' as the decimal mark whatever
    // the user's language (text that is no number, or no finite one, reads
    // as 0).
    HRESULT GetAttribute(const char16_t* name, BSTR* out) const;
    HRESULT GetAttributeAsInt(const char16_t* name, int* out) const;
    HRESULT GetAttributeAsDouble(const char16_t* name, double* out) const;

private:
    HRESULT Move(XmlStep step, CXmlNode* out) const;
    HRESULT Find(XmlStep first, XmlStep then, const char16_t* name, CXmlNode* out) const;
    HRESULT AttributeText(const char16_t* name, std::u16string& text) const;
    template <class Out, class Convert>
    HRESULT ReadAttribute(const char16_t* name, Out* out, Convert&& convert) const;

    kv::ComPtr<IXMLDOMNode> m_node;
    kv::ComPtr<IXMLDOMNamedNodeMap> m_attributes;
};

// A real read as the wrapper reads attributes: the leading number with '.'
// or ',' as decimal mark, 0 when there is none (or it is not finite).
double ExchangeReal(std::u16string text);

// The first child of that name; an empty wrapper when there is none.
CXmlNode ChildNamed(const CXmlNode& node, const char16_t* name);
// The same, or `failure` raised (as ExchangeError, ravix/ExchangeWriter.h)
// when there is none.
CXmlNode RequiredChildNamed(const CXmlNode& node, const char16_t* name, HRESULT failure = E_FAIL);
// An attribute's text, or `failure` raised when it cannot be read (0: the
// reader's own failure code).
std::u16string RequiredAttributeText(const CXmlNode& node, const char16_t* name, HRESULT failure = 0);

// Calls visit with each child of that name, in document order.
template <class F>
void ForEachChildNamed(const CXmlNode& node, const char16_t* name, F&& visit)
{
    CXmlNode child;
    for (HRESULT found = node.FindChild(name, &child); found == S_OK && child.IsValid();
         found = child.FindNextSibling(name, &child))
        visit(static_cast<const CXmlNode&>(child));
}

}  // namespace osgard
