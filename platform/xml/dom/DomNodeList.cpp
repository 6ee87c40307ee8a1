/*
 * Serves a fixed array of raw nodes by index, by name or through a forward cursor, wrapping a node
 * only when it is asked for. m_at keeps the tree alive for those pointers.
 */
#include "DomNodeList.h"

#include <kvcom/text.h>

#include <cstring>

namespace kv::xmldom {

HRESULT CDomNodeList::get_item(LONG index, IXMLDOMNode** node) noexcept
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    if (index < 0 || size_t(index) >= m_nodes.size())
        return S_FALSE;
    return WrapNode(m_at, m_nodes[size_t(index)], node);
}

HRESULT CDomNodeList::get_length(LONG* length) noexcept
{
    if (!length)
        return E_POINTER;
    *length = LONG(m_nodes.size());
    return S_OK;
}

HRESULT CDomNodeList::nextNode(IXMLDOMNode** node) noexcept
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    // At the end the cursor stays put, so further calls keep answering S_FALSE until reset.
    // get_item does not move it.
    if (m_next >= m_nodes.size())
        return S_FALSE;
    return WrapNode(m_at, m_nodes[m_next++], node);
}

HRESULT CDomNodeList::reset() noexcept
{
    m_next = 0;
    return S_OK;
}

// Compares case-sensitively with libxml2's name field, which can be null, for instance on a
// document node.
HRESULT CDomNodeList::getNamedItem(BSTR name, IXMLDOMNode** node) noexcept
{
    if (!name || !node)
        return E_POINTER;
    *node = nullptr;
    try {
        const std::string n = ToUtf8(std::u16string_view(name, StrLen(name)));
        for (xml::Node c : m_nodes)
            if (c->name && std::strcmp(reinterpret_cast<const char*>(c->name), n.c_str()) == 0)
                return WrapNode(m_at, c, node);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_FALSE;
}

}  // namespace kv::xmldom
