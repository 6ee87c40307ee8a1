#include "GraphStore.h"

#include <algorithm>
#include <cstring>

namespace math {

namespace {

size_t Mix(size_t h, uint64_t v) noexcept
{
    return (h ^ v) * 0x9E3779B97F4A7C15ull + (h >> 29);
}

// Makes room for `extra` more elements with geometric growth, so that the
// appends that follow cannot throw and leave the parallel vectors uneven.
template <class V>
void Grow(V& v, size_t extra)
{
    if (v.capacity() < v.size() + extra)
        v.reserve(std::max(v.size() + extra, v.capacity() * 2));
}

uint64_t GuidHalf(const GUID& g, int half) noexcept
{
    uint64_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&g) + 8 * half, 8);
    return v;
}

}  // namespace

size_t CGraphStore::EdgeKeyHash::operator()(const EdgeKey& k) const noexcept
{
    return Mix(Mix(Mix(0, uint32_t(k.from)), uint32_t(k.to)), uint32_t(k.type));
}

size_t CGraphStore::LinkKeyHash::operator()(const LinkKey& k) const noexcept
{
    size_t h = Mix(0, GuidHalf(k.begin, 0));
    h = Mix(h, GuidHalf(k.begin, 1));
    h = Mix(h, GuidHalf(k.end, 0));
    h = Mix(h, GuidHalf(k.end, 1));
    return Mix(h, uint32_t(k.type));
}

CGraphStore::CGraphStore()
{
    Clear();
}

void CGraphStore::Clear()
{
    m_vertices.clear();
    m_weights.clear();
    m_edges.clear();
    m_guidIndex.clear();
    m_linkKeys.clear();
    m_edgeIndex.clear();
    m_linkVertexIndex.clear();
    m_edgeIndexValid = false;
    m_linkVertexIndexValid = false;

    DGNode root{};
    root.bGroup = 1;
    root.iSide = JS_FIXED;
    m_vertices.push_back(DGVertex{root});
    DGVertexWeight w;
    w.group = true;
    w.parent = -1;
    m_weights.push_back(w);
    m_guidIndex.emplace(root.guidID, 0);
}

int CGraphStore::Lookup(const GUID& g) const noexcept
{
    auto it = m_guidIndex.find(g);
    return it == m_guidIndex.end() ? -1 : it->second;
}

void CGraphStore::AppendNode(const DGNode& node, int parentIndex)
{
    DGVertexWeight w;
    w.group = node.bGroup != 0;
    w.parent = parentIndex;
    w.side = node.iSide;
    Grow(m_vertices, 1);
    Grow(m_weights, 1);
    m_guidIndex.try_emplace(node.guidID, int(m_vertices.size()));
    m_vertices.push_back(DGVertex{node});
    m_weights.push_back(w);
}

void CGraphStore::AppendLinkVertex(const DGLink& link, int beginIndex, int endIndex)
{
    const int v = int(m_vertices.size());
    DGVertexWeight w;
    w.isLink = true;
    Grow(m_edges, 2);
    Grow(m_vertices, 1);
    Grow(m_weights, 1);
    m_vertices.push_back(DGVertex{link});
    m_weights.push_back(w);
    // The link runs as a job of its own: it starts at the begin or end of the
    // first job, and the second job's begin or end follows the link's end.
    AppendEdge(beginIndex, v, (link.iType & 2) ? LT_EB : LT_BB);
    AppendEdge(v, endIndex, (link.iType & 1) + 2);
    m_linkVertexIndexValid = false;
}

void CGraphStore::AppendEdge(int from, int to, int type)
{
    m_edges.push_back(DGEdge{from, to, type, true});
    m_edgeIndexValid = false;
}

bool CGraphStore::InsertLinkKey(const GUID& begin, const GUID& end, int type)
{
    return m_linkKeys.insert(LinkKey{begin, end, type}).second;
}

void CGraphStore::EraseLinkKey(const GUID& begin, const GUID& end, int type)
{
    m_linkKeys.erase(LinkKey{begin, end, type});
}

int CGraphStore::FindEdge(int from, int to, int type) const
{
    if (!m_edgeIndexValid)
        BuildEdgeIndex();
    auto it = m_edgeIndex.find(EdgeKey{from, to, type});
    return it == m_edgeIndex.end() ? -1 : it->second;
}

int CGraphStore::FindLinkVertex(const GUID& begin, const GUID& end, int type) const
{
    if (!m_linkVertexIndexValid)
        BuildLinkVertexIndex();
    auto it = m_linkVertexIndex.find(LinkKey{begin, end, type});
    return it == m_linkVertexIndex.end() ? -1 : it->second;
}

void CGraphStore::BuildEdgeIndex() const
{
    m_edgeIndex.clear();
    m_edgeIndex.reserve(m_edges.size());
    for (size_t i = 0; i < m_edges.size(); ++i) {
        const DGEdge& e = m_edges[i];
        m_edgeIndex.try_emplace(EdgeKey{e.from, e.to, e.type}, int(i));
    }
    m_edgeIndexValid = true;
}

void CGraphStore::BuildLinkVertexIndex() const
{
    m_linkVertexIndex.clear();
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        if (const DGLink* l = m_vertices[i].Link())
            m_linkVertexIndex.try_emplace(LinkKey{l->guidBeginNode, l->guidEndNode, l->iType}, int(i));
    }
    m_linkVertexIndexValid = true;
}

void CGraphStore::EraseEdge(int edgeIndex)
{
    m_edges.erase(m_edges.begin() + edgeIndex);
    m_edgeIndexValid = false;
}

void CGraphStore::EraseLinkVertex(int v)
{
    m_vertices.erase(m_vertices.begin() + v);
    m_weights.erase(m_weights.begin() + v);
    std::erase_if(m_edges, [v](const DGEdge& e) { return e.from == v || e.to == v; });
    auto shift = [v](int& i) {
        if (i > v)
            --i;
    };
    for (DGEdge& e : m_edges) {
        shift(e.from);
        shift(e.to);
    }
    for (DGVertexWeight& w : m_weights)
        shift(w.parent);
    RebuildGuidIndex();
    m_edgeIndexValid = false;
    m_linkVertexIndexValid = false;
}

void CGraphStore::RebuildGuidIndex()
{
    m_guidIndex.clear();
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        if (const DGNode* n = m_vertices[i].Node())
            m_guidIndex.try_emplace(n->guidID, int(i));
    }
}

}  // namespace math
