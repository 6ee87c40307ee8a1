// The graph store of the mathematics library: vertices (jobs, groups and
// delayed links) in insertion order, their weights and the link edges.
#pragma once

#include "FlatIndex.h"

#include "idl/QMMathLibrary.h"

#include <variant>
#include <vector>

namespace math {

// One vertex: the record it was created from, a job or group (DGNode) or a
// delayed link (DGLink).
struct DGVertex {
    std::variant<std::monostate, DGNode, DGLink> record;

    const DGNode* Node() const noexcept { return std::get_if<DGNode>(&record); }
    const DGLink* Link() const noexcept { return std::get_if<DGLink>(&record); }
};

struct DGVertexWeight {
    bool group = false;
    int parent = 0;  // index of the enclosing group's vertex; -1 for the root
    int side = 0;    // a JobSide
    int begin = 0;
    int end = 0;
    int beginEarly = 0;
    int endEarly = 0;
    int beginLate = 0;
    int endLate = 0;
    bool isLink = false;
    bool critical = false;
};

struct DGEdge {
    int from = 0;
    int to = 0;
    int type = 0;  // LinkType bits
    bool critical = true;
};

// Vertices, weights and edges, with the indices that keep every lookup by
// GUID constant-time on plans of a hundred thousand jobs. Vertex 0 is always
// the root group. The indices are flat arrays kept across Clear, so that
// loading the same plan again allocates nothing.
class CGraphStore {
public:
    CGraphStore();

    // The first job or group vertex whose guidID is g; -1 when there is none.
    // Link vertices are never found. Callers that read the vertices in the
    // order they were added find each one without hashing.
    int Lookup(const GUID& g) const noexcept;

    // Appends a job or group under parentIndex.
    void AppendNode(const DGNode& node, int parentIndex);
    // Appends a link vertex with its two edges (a delayed link).
    void AppendLinkVertex(const DGLink& link, int beginIndex, int endIndex);
    void AppendEdge(int from, int to, int type);

    // Link keys: one per (begin job, end job, type) accepted so far.
    bool InsertLinkKey(const GUID& begin, const GUID& end, int type);
    void EraseLinkKey(const GUID& begin, const GUID& end, int type);

    // The first edge (from, to, type); -1 when there is none.
    int FindEdge(int from, int to, int type) const;
    // The edge of a link between the first job vertices of two GUIDs; -1
    // when there is none. Readers in the order the links were added find
    // each edge without hashing.
    int FindEdge(const GUID& begin, const GUID& end, int type) const;
    // The first link vertex whose record joins these two jobs with this type.
    int FindLinkVertex(const GUID& begin, const GUID& end, int type) const;

    void EraseEdge(int edgeIndex);
    // Removes a link vertex and its edges; the vertices after it move down.
    void EraseLinkVertex(int vertexIndex);

    // Empties everything and appends the root again.
    void Clear();

    const std::vector<DGVertex>& Vertices() const noexcept { return m_vertices; }
    // The number of group vertices, the root among them.
    int GroupCount() const noexcept { return m_groupCount; }
    // The guidID of every vertex's record, one array the passes read by index.
    const std::vector<GUID>& Ids() const noexcept { return m_ids; }
    std::vector<DGVertexWeight>& Weights() noexcept { return m_weights; }
    const std::vector<DGVertexWeight>& Weights() const noexcept { return m_weights; }
    std::vector<DGEdge>& Edges() noexcept { return m_edges; }
    const std::vector<DGEdge>& Edges() const noexcept { return m_edges; }

private:
    struct LinkKey {
        GUID begin, end;
        int type;
        bool operator==(const LinkKey&) const = default;
    };
    static uint64_t HashGuid(const GUID& g) noexcept;
    static uint64_t HashEdge(int from, int to, int type) noexcept;
    static uint64_t HashLinkKey(const LinkKey& k) noexcept;
    LinkKey LinkKeyOf(int linkVertex) const noexcept;

    void RebuildGuidIndex();
    void BuildEdgeIndex() const;
    void BuildLinkVertexIndex() const;

    std::vector<DGVertex> m_vertices;
    std::vector<GUID> m_ids;
    std::vector<DGVertexWeight> m_weights;
    std::vector<DGEdge> m_edges;
    int m_groupCount = 0;

    // Job and group vertices by GUID, the first of each GUID.
    CFlatIndex m_guidIndex;
    // Per vertex: it is the first job or group vertex with its GUID, the one
    // Lookup must find.
    std::vector<char> m_firstWithGuid;
    // The vertex after the last one found: where a reader in insertion order looks first.
    mutable int m_lookupHint = 0;
    // The link keys accepted so far, by their place in m_linkKeyList; an
    // erased key leaves its place unused until Clear.
    CFlatIndex m_linkKeys;
    std::vector<LinkKey> m_linkKeyList;

    // Built on the first query after a change: results are read once per run.
    mutable int m_edgeHint = 0;  // the edge after the last one found
    mutable bool m_edgeIndexValid = false;
    mutable CFlatIndex m_edgeIndex;
    mutable bool m_linkVertexIndexValid = false;
    mutable CFlatIndex m_linkVertexIndex;
};

}  // namespace math
