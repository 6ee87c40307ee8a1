// The host's XML node objects.
#include "XmlNode.h"

#include "common/Guarded.h"

#include <kvcom/guid.h>
#include <kvcom/text.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kvhost {

using common::Guarded;
namespace x = kv::xml;

namespace {

// A null string counts as empty from here on, so setters given null store an empty text or value.
std::u16string_view View(LPCWSTR s) { return s ? std::u16string_view(s) : std::u16string_view(); }

std::u16string_view Trim(std::u16string_view s)
{
    // Only spaces and tabs go; a line break stays and makes the number readers refuse the text.
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t'))
        s.remove_suffix(1);
    return s;
}

// A whole attribute value as a 32-bit integer: optional blanks around an
// optional sign and decimal digits, nothing else, no overflow.
bool ReadInt(std::u16string_view text, int& value)
{
    std::string s = kv::ToUtf8(Trim(text));
    const char* first = s.data();
    // from_chars accepts a minus sign but no plus sign, so the plus is stepped over here.
    if (!s.empty() && s[0] == '+')
        ++first;
    int v = 0;
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    // The whole text must be used up: "12px" stops at the p and is refused, and "3000000000" is
    // refused as out of range. value is written only after this test.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return false;
    value = v;
    return true;
}

bool ReadDouble(std::u16string_view text, double& value)
{
    std::u16string_view t = Trim(text);
    double v = 0;
    // The decimal sign is given as a point, and the parse must reach the end: "1.5x" is refused
    // after three of its four characters. Infinities and NaN are refused too.
    if (t.empty() || kv::ParseDouble(t, u'.', v) != t.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool ReadGuid(std::u16string_view text, GUID& value)
{
    // CLSIDFromString needs a terminated string, which a view does not promise, hence the copy.
    std::u16string braced(Trim(text));
    GUID g{};
    if (FAILED(CLSIDFromString(braced.c_str(), &g)))
        return false;
    value = g;
    return true;
}

// *value = defaultValue, then the attribute read by read when present.
template <class T, class Read>
HRESULT ReadTyped(x::Node node, LPWSTR name, const T& defaultValue, T* value, Read read) noexcept
{
    if (!name || !value)
        return E_POINTER;
    *value = defaultValue;
    return Guarded([&] {
        auto text = x::Attribute(node, name);
        if (!text)
            return S_OK;
        // The readers write only on success, so a malformed attribute returns E_INVALIDARG with
        // the default still in *value. A missing one gives the default with S_OK.
        return read(*text, *value) ? S_OK : E_INVALIDARG;
    });
}

HRESULT NewElement(std::shared_ptr<x::Document> doc, x::Node node, IXmlNodeElement** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // This is how the child and sibling lookups report that there is no such element. S_FALSE
    // passes SUCCEEDED, so callers must test for S_OK or look at the pointer.
    if (!node)
        return S_FALSE;
    // The new object takes a share in the document, so the tree lives as long as any element
    // object does.
    return kv::CreateInstance<CXmlNodeElement>(IXmlNodeElement::iid, reinterpret_cast<void**>(out), std::move(doc),
                                               node);
}

}  // namespace

// Makes a new object at each call, so two different pointers can stand for the same node. Compare
// nodes, not interface pointers.
HRESULT CXmlNodeElement::Wrap(x::Node node, IXmlNodeElement** out) noexcept { return NewElement(m_doc, node, out); }

HRESULT CXmlNodeElement::GetName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    return Guarded([&] { return kv::Bstr(x::Name(m_node)).CopyTo(name); });
}

HRESULT CXmlNodeElement::GetParent(IXmlNode** parent) noexcept
{
    if (!parent)
        return E_POINTER;
    *parent = nullptr;
    x::Node p = x::Parent(m_node);
    // Unlike the child lookups, a node without a parent gives an error here, not S_FALSE.
    if (!p)
        return E_FAIL;
    kv::ComPtr<IXmlNodeElement> element;
    HRESULT hr = Wrap(p, &element);
    if (FAILED(hr))
        return hr;
    *parent = element.Detach();
    return S_OK;
}

HRESULT CXmlNodeElement::GetInnerUnk(IUnknown** inner) noexcept
{
    if (!inner)
        return E_POINTER;
    *inner = GetUnknown();
    (*inner)->AddRef();
    return S_OK;
}

// The integer argument is ignored, here and in SetText.
HRESULT CXmlNodeElement::GetText(int, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    return Guarded([&] { return kv::Bstr(x::Text(m_node)).CopyTo(text); });
}

HRESULT CXmlNodeElement::SetText(int, LPWSTR text) noexcept
{
    if (!x::IsElement(m_node))
        return E_FAIL;
    return Guarded([&] {
        x::SetText(m_node, View(text));
        return S_OK;
    });
}

HRESULT CXmlNodeElement::GetXml(BSTR* xml) noexcept
{
    if (!xml)
        return E_POINTER;
    return Guarded([&] { return kv::Bstr(x::Markup(m_node)).CopyTo(xml); });
}

HRESULT CXmlNodeElement::GetAttribute(LPWSTR name, BSTR* value) noexcept
{
    if (!name || !value)
        return E_POINTER;
    *value = nullptr;
    return Guarded([&] {
        auto v = x::Attribute(m_node, name);
        // S_FALSE with a null value tells a missing attribute from one that is present but empty.
        if (!v)
            return S_FALSE;
        return kv::Bstr(*v).CopyTo(value);
    });
}

// A null value stores an empty attribute; it does not remove the attribute, which is left to
// RemoveAttribute.
HRESULT CXmlNodeElement::SetAttribute(LPWSTR name, LPWSTR value) noexcept
{
    if (!name || !*name)
        return E_INVALIDARG;
    if (!x::IsElement(m_node))
        return E_FAIL;
    return Guarded([&] {
        x::SetAttribute(m_node, name, View(value));
        return S_OK;
    });
}

HRESULT CXmlNodeElement::GetAttributeAsInt(LPWSTR name, int defaultValue, int* value) noexcept
{
    return ReadTyped(m_node, name, defaultValue, value, &ReadInt);
}

HRESULT CXmlNodeElement::SetAttributeAsInt(LPWSTR name, int value) noexcept
{
    std::u16string text = kv::FromUtf8(std::to_string(value));
    return SetAttribute(name, text.data());
}

HRESULT CXmlNodeElement::GetAttributeAsDouble(LPWSTR name, double defaultValue, double* value) noexcept
{
    return ReadTyped(m_node, name, defaultValue, value, &ReadDouble);
}

HRESULT CXmlNodeElement::SetAttributeAsDouble(LPWSTR name, double value) noexcept
{
    // GetAttributeAsDouble accepts finite numbers only, so nothing else may be written.
    if (!std::isfinite(value))
        return E_INVALIDARG;
    return Guarded([&] {
        char buffer[32];
        // Seventeen significant digits are enough to bring back the same double; 0.1 is written as
        // 0.10000000000000001. The longest result, such as -1.7976931348623157e+308, has 24
        // characters and fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        std::u16string text = kv::FromUtf8(buffer);
        return SetAttribute(name, text.data());
    });
}

HRESULT CXmlNodeElement::GetAttributeAsGuid(LPWSTR name, GUID defaultValue, GUID* value) noexcept
{
    return ReadTyped(m_node, name, defaultValue, value, &ReadGuid);
}

HRESULT CXmlNodeElement::SetAttributeAsGuid(LPWSTR name, GUID value) noexcept
{
    return Guarded([&] {
        std::u16string text = kv::GuidToString(value);
        return SetAttribute(name, text.data());
    });
}

HRESULT CXmlNodeElement::RemoveAttribute(LPWSTR name) noexcept
{
    if (!name)
        return E_POINTER;
    // An attribute that could not be removed gives S_FALSE and not an error, so callers need not
    // look for it first.
    return x::RemoveAttribute(m_node, name) ? S_OK : S_FALSE;
}

HRESULT CXmlNodeElement::CreateChildElement(LPWSTR name, int position, IXmlNodeElement** child) noexcept
{
    if (!name || !*name)
        return E_INVALIDARG;
    // The out pointer is optional: a caller that only wants the element added passes null, and no
    // object is made for it.
    if (child)
        *child = nullptr;
    return Guarded([&] {
        x::Node made = m_doc->AppendElement(m_node, name, position);
        return child ? Wrap(made, child) : S_OK;
    });
}

HRESULT CXmlNodeElement::CreateChildElementFromXml(LPWSTR xml, int position, IXmlNodeElement** child) noexcept
{
    if (!xml)
        return E_POINTER;
    if (child)
        *child = nullptr;
    return Guarded([&] {
        x::Node made = m_doc->AppendParsed(m_node, xml, position);
        // No node comes back when the text cannot be added as XML, and the caller gets
        // E_INVALIDARG with *child null.
        if (!made)
            return E_INVALIDARG;
        return child ? Wrap(made, child) : S_OK;
    });
}

HRESULT CXmlNodeElement::RemoveChildElement(IXmlNodeElement* child) noexcept
{
    // The cast gives null for a null child and for another class's implementation of the
    // interface; both are refused below.
    auto* element = dynamic_cast<CXmlNodeElement*>(child);
    // The child must belong to the same document and sit directly under this node, so a grandchild
    // is refused.
    if (!element || element->m_doc != m_doc || x::Parent(element->m_node) != m_node)
        return E_INVALIDARG;
    m_doc->Remove(element->m_node);
    return S_OK;
}

HRESULT CXmlNodeElement::GetChildElements(LPWSTR name, IEnumXmlNodeElement** children) noexcept
{
    if (!children)
        return E_POINTER;
    *children = nullptr;
    return Guarded([&] {
        std::vector<kv::ComPtr<IXmlNodeElement>> items;
        // The list is collected now, so the enumerator does not pick up elements added to the tree
        // later. One failure drops the whole list and leaves *children null.
        for (x::Node n : x::ChildElements(m_node, View(name))) {
            kv::ComPtr<IXmlNodeElement> item;
            HRESULT hr = Wrap(n, &item);
            if (FAILED(hr))
                return hr;
            items.push_back(item);
        }
        return kv::CreateInstance<CEnumXmlNodeElement>(IEnumXmlNodeElement::iid,
                                                       reinterpret_cast<void**>(children), std::move(items));
    });
}

HRESULT CXmlNodeElement::GetFirstChildElement(LPWSTR name, IXmlNodeElement** child) noexcept
{
    return Guarded([&] { return Wrap(x::FirstChildElement(m_node, View(name)), child); });
}

HRESULT CXmlNodeElement::GetNextSiblingElement(LPWSTR name, IXmlNodeElement** sibling) noexcept
{
    return Guarded([&] { return Wrap(x::NextSiblingElement(m_node, View(name)), sibling); });
}

HRESULT CXmlNodeElement::MoveToNextSiblingElement(LPWSTR name) noexcept
{
    return Guarded([&] {
        x::Node next = x::NextSiblingElement(m_node, View(name));
        // At the last sibling the object stays where it is, so a loop can run until S_FALSE.
        if (!next)
            return S_FALSE;
        // Moves this object itself instead of making a new one, so everyone who holds this pointer
        // sees the other element from now on.
        m_node = next;
        return S_OK;
    });
}

HRESULT CEnumXmlNodeElement::Next(int count, IXmlNodeElement** elements, int* fetched) noexcept
{
    if (!elements || count < 0)
        return E_POINTER;
    int n = 0;
    // With five items and m_next at 3, a request for four gives two, leaves m_next at 5 and
    // returns S_FALSE. The slots after those two are not written, so a caller should go by
    // fetched.
    for (; n < count && m_next < m_items.size(); ++n, ++m_next)
        m_items[m_next].CopyTo(&elements[n]);
    if (fetched)
        *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT CEnumXmlNodeElement::Skip(int count) noexcept
{
    if (count < 0)
        return E_INVALIDARG;
    // m_next never passes the end, so this cannot wrap. With two left, Skip(4) moves to the end
    // and returns S_FALSE.
    size_t left = m_items.size() - m_next;
    m_next += std::min(left, size_t(count));
    return size_t(count) <= left ? S_OK : S_FALSE;
}

HRESULT CEnumXmlNodeElement::Reset() noexcept
{
    m_next = 0;
    return S_OK;
}

HRESULT CEnumXmlNodeElement::GetCount(int* count) noexcept { return common::Out(count, int(m_items.size())); }

// Takes a zero-based index and neither uses nor moves the position that Next and Skip share.
HRESULT CEnumXmlNodeElement::GetAt(int index, IXmlNodeElement** element) noexcept
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    if (index < 0 || size_t(index) >= m_items.size())
        return E_INVALIDARG;
    return m_items[size_t(index)].CopyTo(element);
}

namespace {

// The document node of what make gives, or E_INVALIDARG when it gives none.
template <class Make>
HRESULT DocumentElement(IXmlNodeElement** document, Make make) noexcept
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    return Guarded([&] {
        // Runs inside the guard, so an exception thrown while parsing becomes a result code and
        // does not leave this noexcept function.
        std::shared_ptr<x::Document> doc = make();
        if (!doc)
            return E_INVALIDARG;
        // The element made here takes its own share in the document, which therefore outlives the
        // local pointer.
        return NewElement(doc, doc->DocumentNode(), document);
    });
}

}  // namespace

HRESULT ParseXmlDocument(std::string_view bytes, IXmlNodeElement** document, std::string* error) noexcept
{
    // If document is null the parser is not run, so error stays untouched in that case.
    return DocumentElement(document, [&] { return x::Document::Parse(bytes, error); });
}

HRESULT ParseXmlText(std::u16string_view text, IXmlNodeElement** document, std::string* error) noexcept
{
    return DocumentElement(document, [&] { return x::Document::ParseText(text, error); });
}

HRESULT CreateXmlDocument(IXmlNodeElement** document) noexcept
{
    return DocumentElement(document, [] { return x::Document::Create(); });
}

}  // namespace kvhost
