/*
 * Feeds a generated network to the graph object and plays the caller's part in its schedule run.
 * Load must come first; Run then answers requests until none is left, after which Length and
 * ReadResults read what the object computed. Both sides meet in the GUIDs: they are derived from
 * the index alone, so they are recomputed when needed instead of stored.
 */
#include "GraphDriver.h"

#include "DirectionalGraphMath.h"

#include <stdexcept>

namespace scalebench {

namespace {

constexpr uint16_t kLinkMark = 0x4C4B;

GUID NodeId(int index)
{
    GUID g{};
    // Data1 is the index plus one, which leaves 0 free for a vertex that is no node or link of the
    // network; Run tests for it.
    g.Data1 = uint32_t(index + 1);
    const uint64_t spread = (uint64_t(index) + 1) * 0x9E3779B97F4A7C15ull;
    g.Data2 = uint16_t(spread >> 48);
    g.Data3 = uint16_t(spread >> 32);
    for (int b = 0; b < 8; ++b)
        g.Data4[b] = uint8_t(spread >> (8 * b));
    return g;
}

GUID LinkId(int index)
{
    GUID g = NodeId(index);
    // Link k and node k share Data1 and the other bytes, so Data2 is what sets them apart.
    g.Data2 = kLinkMark;
    return g;
}

}  // namespace

CGraphDriver::CGraphDriver(const korvelt::GeneratedNetwork& net) : m_net(net)
{
    for (const korvelt::GeneratedNode& n : net.nodes)
        m_nodeLength.push_back(n.group ? -1 : n.days);
    for (const korvelt::GeneratedLink& l : net.links)
        m_linkLength.push_back(l.lagDays);
    if (FAILED(kv::CreateObject(&m_object)) ||
        FAILED(m_object->QueryInterface(IID_IDirectionalGraphForm, reinterpret_cast<void**>(&m_form))) ||
        FAILED(m_object->QueryInterface(IID_IDirectionalGraphWeight, reinterpret_cast<void**>(&m_weight))))
        throw std::runtime_error("the graph object cannot be created");
}

CGraphDriver::~CGraphDriver()
{
    if (m_weight)
        m_weight->Release();
    if (m_form)
        m_form->Release();
    if (m_object)
        m_object->Release();
}

void CGraphDriver::Load()
{
    m_form->RemoveAll();
    for (size_t i = 0; i < m_net.nodes.size(); ++i) {
        const korvelt::GeneratedNode& n = m_net.nodes[i];
        DGNode node{};
        node.guidID = NodeId(int(i));
        if (n.parent >= 0)
            node.guidParentID = NodeId(n.parent);
        node.bGroup = n.group ? 1 : 0;
        node.iSide = JS_EARLY;
        // The test is against S_OK itself, since FAILED would let other success codes such as
        // S_FALSE pass.
        if (m_form->AddNode(&node) != S_OK)
            throw std::runtime_error("the graph refused a node");
    }
    for (size_t k = 0; k < m_net.links.size(); ++k) {
        const korvelt::GeneratedLink& l = m_net.links[k];
        DGLink link{};
        link.guidID = LinkId(int(k));
        link.guidBeginNode = NodeId(l.from);
        link.guidEndNode = NodeId(l.to);
        link.iType = LinkType(int(l.kind));
        link.bDelayed = l.lagDays != 0 ? 1 : 0;
        if (m_form->AddLink(&link) != S_OK)
            throw std::runtime_error("the graph refused a link");
    }
}

int CGraphDriver::Run()
{
    GUID id;
    LONG isLink = 0, conflict = 0;
    int position = 0;
    int requests = 0;
    HRESULT hr;
    // The loop ends on the first result other than S_OK; only a failure code among those is an
    // error.
    while ((hr = m_weight->GetRequest(&id, &isLink, &position, &conflict)) == S_OK) {
        ++requests;
        int length = -1;
        if (id.Data1 != 0)
            length = (isLink ? m_linkLength : m_nodeLength)[id.Data1 - 1];
        if (length < 0)
            m_weight->AnsRequest(-1, -1);  // groups and the root as the network computes them
        else if (position >= 0)
            m_weight->AnsRequest(position, position + length);
        else
            m_weight->AnsRequest(-position - length, -position);
    }
    if (FAILED(hr))
        throw std::runtime_error("the schedule run failed");
    return requests;
}

int CGraphDriver::ReadResults() const
{
    int critical = 0;
    for (size_t i = 0; i < m_net.nodes.size(); ++i) {
        DGNodeWeight w{};
        w.guidID = NodeId(int(i));
        if (FAILED(m_weight->GetNode(&w)))
            throw std::runtime_error("a node has no results");
        critical += w.iCritPath;
    }
    for (size_t k = 0; k < m_net.links.size(); ++k) {
        const korvelt::GeneratedLink& l = m_net.links[k];
        // A link is looked up by its two nodes and its type, not by its own GUID.
        DGLinkWeight w{};
        w.guidBeginNode = NodeId(l.from);
        w.guidEndNode = NodeId(l.to);
        w.iType = LinkType(int(l.kind));
        if (FAILED(m_weight->GetLink(&w)))
            throw std::runtime_error("a link has no results");
        critical += w.iCritPath;
    }
    // Groups and links are in this sum, so it is not comparable with CBarePass::CriticalJobs.
    return critical;
}

int CGraphDriver::Length() const
{
    int length = 0;
    m_weight->GetLen(&length);
    return length;
}

}  // namespace scalebench
