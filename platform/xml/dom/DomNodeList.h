// CDomNodeList: a fixed list of nodes handed out as a node list (child nodes,
// XPath results) or as an element's attribute map.
#pragma once

#include "DomNode.h"

#include <vector>

namespace kv::xmldom {

class CDomNodeList : public ComImpl<CDomNodeList, IXMLDOMNodeList, IXMLDOMNamedNodeMap> {
public:
    CDomNodeList(NodeRef at, std::vector<xml::Node> nodes) noexcept : m_at(std::move(at)), m_nodes(std::move(nodes)) {}

    HRESULT get_item(LONG index, IXMLDOMNode** node) noexcept override;
    HRESULT get_length(LONG* length) noexcept override;
    HRESULT nextNode(IXMLDOMNode** node) noexcept override;
    HRESULT reset() noexcept override;
    // The first node of that exact name.
    HRESULT getNamedItem(BSTR name, IXMLDOMNode** node) noexcept override;

protected:
    ~CDomNodeList() override = default;

private:
    NodeRef m_at;
    std::vector<xml::Node> m_nodes;
    size_t m_next = 0;
};

}  // namespace kv::xmldom
