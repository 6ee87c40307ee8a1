#include "GraphStore.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace math {

namespace {

// The finaliser of MurmurHash3: every input bit reaches the top bits, which
// the flat indices take their slot from.
uint64_t Mix(uint64_t h) noexcept
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

uint64_t Combine(uint64_t h, uint64_t v) noexcept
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

uint64_t CGraphStore::HashGuid(const GUID& g) noexcept
{
    return Mix(Combine(GuidHalf(g, 0), GuidHalf(g, 1)));
}

uint64_t CGraphStore::HashEdge(int from, int to, int type) noexcept
{
    return Mix((uint64_t(uint32_t(from)) << 32 | uint32_t(to)) ^ (uint64_t(uint32_t(type)) << 61));
}

uint64_t CGraphStore::HashLinkKey(const LinkKey& k) noexcept
{
    uint64_t h = Combine(GuidHalf(k.begin, 0), GuidHalf(k.begin, 1));
    h = Combine(h, GuidHalf(k.end, 0));
    h = Combine(h, GuidHalf(k.end, 1));
    return Mix(Combine(h, uint32_t(k.type)));
}

CGraphStore::CGraphStore()
{
    Clear();
}

void CGraphStore::Clear()
{
    m_vertices.clear();
    m_ids.clear();
    m_weights.clear();
    m_edges.clear();
    m_groupCount = 1;
    m_guidIndex.Clear();
    m_firstWithGuid.clear();
    m_lookupHint = 0;
    m_edgeHint = 0;
    m_linkKeys.Clear();
    m_linkKeyList.clear();
    m_edgeIndex.Clear();
    m_linkVertexIndex.Clear();
    m_edgeIndexValid = false;
    m_linkVertexIndexValid = false;

    DGNode root{};
    root.bGroup = 1;
    root.iSide = JS_FIXED;
    m_vertices.push_back(DGVertex{root});
    m_ids.push_back(root.guidID);
    DGVertexWeight w;
    w.group = true;
    w.parent = -1;
    m_weights.push_back(w);
    m_guidIndex.Insert(HashGuid(root.guidID), 0, [](int) { return false; });
    m_firstWithGuid.push_back(1);
}

int CGraphStore::Lookup(const GUID& g) const noexcept
{
    const size_t hint = size_t(m_lookupHint);
    if (hint < m_vertices.size() && m_firstWithGuid[hint]) {
        if (m_ids[hint] == g) {
            m_lookupHint = int(hint) + 1;
            return int(hint);
        }
    }
    const int v = m_guidIndex.Find(HashGuid(g), [&](int found) { return m_ids[size_t(found)] == g; });
    if (v >= 0)
        m_lookupHint = v + 1;
    return v;
}

void CGraphStore::AppendNode(const DGNode& node, int parentIndex)
{
    DGVertexWeight w;
    w.group = node.bGroup != 0;
    w.parent = parentIndex;
    w.side = node.iSide;
    Grow(m_vertices, 1);
    Grow(m_weights, 1);
    Grow(m_firstWithGuid, 1);
    Grow(m_ids, 1);
    const bool first = m_guidIndex.Insert(HashGuid(node.guidID), int(m_vertices.size()), [&](int found) {
        return m_ids[size_t(found)] == node.guidID;
    }) == CFlatIndex::kNone;
    m_vertices.push_back(DGVertex{node});
    m_ids.push_back(node.guidID);
    m_weights.push_back(w);
    m_firstWithGuid.push_back(first ? 1 : 0);
    m_groupCount += w.group ? 1 : 0;
}

void CGraphStore::AppendLinkVertex(const DGLink& link, int beginIndex, int endIndex)
{
    const int v = int(m_vertices.size());
    DGVertexWeight w;
    w.isLink = true;
    Grow(m_edges, 2);
    Grow(m_vertices, 1);
    Grow(m_weights, 1);
    Grow(m_firstWithGuid, 1);
    Grow(m_ids, 1);
    m_vertices.push_back(DGVertex{link});
    m_ids.push_back(link.guidID);
    m_weights.push_back(w);
    m_firstWithGuid.push_back(0);
    // The link runs as a job of its own: it starts at the begin or end of the
    // first job, and the second job's begin or end follows the link's end.
    AppendEdge(beginIndex, v, (link.iType & 2) ? LT_EB : LT_BB);
    AppendEdge(v, endIndex, (link.iType & 1) + 2);
    m_linkVertexIndexValid = false;
}

void CGraphStore::AppendEdge(int from, int to, int type)
{
    m_edges.push_back(DGEdge{from, to, type, true});
    if (!m_edgeIndexValid)
        return;
    // An index in use takes the edge in as a build would: last, behind a
    // first edge of its key.
    try {
        m_edgeIndex.Insert(HashEdge(from, to, type), int(m_edges.size() - 1), [&](int found) {
            const DGEdge& f = m_edges[size_t(found)];
            return f.from == from && f.to == to && f.type == type;
        });
    } catch (const std::bad_alloc&) {
        m_edgeIndexValid = false;
    }
}

bool CGraphStore::InsertLinkKey(const GUID& begin, const GUID& end, int type)
{
    const LinkKey key{begin, end, type};
    Grow(m_linkKeyList, 1);
    const int place = int(m_linkKeyList.size());
    if (m_linkKeys.Insert(HashLinkKey(key), place, [&](int found) { return m_linkKeyList[size_t(found)] == key; }) !=
        CFlatIndex::kNone)
        return false;
    m_linkKeyList.push_back(key);
    return true;
}

void CGraphStore::EraseLinkKey(const GUID& begin, const GUID& end, int type)
{
    const LinkKey key{begin, end, type};
    m_linkKeys.Erase(HashLinkKey(key), [&](int found) { return m_linkKeyList[size_t(found)] == key; });
}

int CGraphStore::FindEdge(int from, int to, int type) const
{
    if (!m_edgeIndexValid)
        BuildEdgeIndex();
    return m_edgeIndex.Find(HashEdge(from, to, type), [&](int found) {
        const DGEdge& e = m_edges[size_t(found)];
        return e.from == from && e.to == to && e.type == type;
    });
}

int CGraphStore::FindEdge(const GUID& begin, const GUID& end, int type) const
{
    // Every edge joins its pair of vertices with its type once (the link
    // keys see to that), so an edge after the hint that matches is the
    // first. A reader in the order of the links finds its edge at the hint,
    // or a few edges on: past the two edges of a delayed link (they join no
    // pair of jobs: a link vertex is never first with its GUID), or past the
    // edges of the links it leaves out (the write-back of an edit reads only
    // the links of the jobs that moved). The look is bounded, so that a
    // reader in another order pays little more before the lookup.
    constexpr size_t kEdgesLookedAt = 16;
    const size_t first = size_t(m_edgeHint);
    for (size_t hint = first; hint < m_edges.size() && hint - first < kEdgesLookedAt; ++hint) {
        const DGEdge& e = m_edges[hint];
        if (e.type == type && m_ids[size_t(e.from)] == begin && m_ids[size_t(e.to)] == end &&
            m_firstWithGuid[size_t(e.from)] && m_firstWithGuid[size_t(e.to)]) {
            m_edgeHint = int(hint) + 1;
            return int(hint);
        }
    }
    const int from = Lookup(begin);
    const int to = Lookup(end);
    if (from < 0 || to < 0)
        return -1;
    const int edge = FindEdge(from, to, type);
    if (edge >= 0)
        m_edgeHint = edge + 1;
    return edge;
}

int CGraphStore::FindLinkVertex(const GUID& begin, const GUID& end, int type) const
{
    if (!m_linkVertexIndexValid)
        BuildLinkVertexIndex();
    const LinkKey key{begin, end, type};
    return m_linkVertexIndex.Find(HashLinkKey(key), [&](int found) { return LinkKeyOf(found) == key; });
}

CGraphStore::LinkKey CGraphStore::LinkKeyOf(int linkVertex) const noexcept
{
    const DGLink& l = *m_vertices[size_t(linkVertex)].Link();
    return LinkKey{l.guidBeginNode, l.guidEndNode, l.iType};
}

void CGraphStore::BuildEdgeIndex() const
{
    m_edgeIndex.Clear();
    m_edgeIndex.Reserve(m_edges.size());
    for (size_t i = 0; i < m_edges.size(); ++i) {
        const DGEdge& e = m_edges[i];
        m_edgeIndex.Insert(HashEdge(e.from, e.to, e.type), int(i), [&](int found) {
            const DGEdge& f = m_edges[size_t(found)];
            return f.from == e.from && f.to == e.to && f.type == e.type;
        });
    }
    m_edgeIndexValid = true;
}

void CGraphStore::BuildLinkVertexIndex() const
{
    m_linkVertexIndex.Clear();
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        if (m_vertices[i].Link()) {
            const LinkKey key = LinkKeyOf(int(i));
            m_linkVertexIndex.Insert(HashLinkKey(key), int(i), [&](int found) { return LinkKeyOf(found) == key; });
        }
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
    m_ids.erase(m_ids.begin() + v);
    m_weights.erase(m_weights.begin() + v);
    m_firstWithGuid.erase(m_firstWithGuid.begin() + v);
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
    m_guidIndex.Clear();
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        const DGNode* n = m_vertices[i].Node();
        bool first = false;
        if (n) {
            first = m_guidIndex.Insert(HashGuid(n->guidID), int(i), [&](int found) {
                return m_ids[size_t(found)] == n->guidID;
            }) == CFlatIndex::kNone;
        }
        m_firstWithGuid[i] = first ? 1 : 0;
    }
    m_lookupHint = 0;
}

}  // namespace math
