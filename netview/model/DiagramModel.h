// The network view's own model of the plan, without windows or COM: the
// diagram graph (a bidirectional adjacency list of the Boost graph library
// with list storage, so vertex handles stay valid while others come and go)
// with an invisible root, hierarchy edges from each group to its members and
// link edges from each predecessor to its successor; the job records
// (`JobNode`) and edge records (`DiagramEdge`) the placement, geometry and
// drawing work on; the job index ordered by the line IDs' bytes; the
// synchronisation that brings the model into line with the plan's job and
// link lines, as the view reads them from its data form; and the texts the
// boxes show, read with the lines, so that drawing needs no plan.
#pragma once

#include <kvcom/guid.h>
#include <kvcom/types.h>

#include <boost/graph/adjacency_list.hpp>

#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nodrel {

struct JobNode;
struct DiagramEdge;

// Per vertex: its node, the presence mark of a job synchronisation and the
// placement index of the automatic placement.
struct DiagramVertexData {
    JobNode* node = nullptr;
    bool present = false;
    int placeIndex = 0;
};
struct DiagramEdgeData {
    DiagramEdge* edge = nullptr;
};

using DiagramGraph = boost::adjacency_list<boost::listS, boost::listS, boost::bidirectionalS, DiagramVertexData,
                                           DiagramEdgeData>;
using DiagramVertex = DiagramGraph::vertex_descriptor;
using DiagramEdgeHandle = DiagramGraph::edge_descriptor;

enum class EdgeKind : uint8_t { Link = 0, Hierarchy = 1 };
enum LinkType : int32_t { LT_BB = 0, LT_BE = 1, LT_EB = 2, LT_EE = 3 };

// A cell rectangle relative to a node; empty when left > right.
struct CellExtent {
    int32_t left = INT32_MAX;
    int32_t top = INT32_MAX;
    int32_t right = INT32_MIN;
    int32_t bottom = INT32_MIN;
};

struct JobNode {
    GUID lineID{};
    int32_t subtreeHeight = 0;  // 0: no members; else 1 + the largest among the members
    bool expanded = false;
    bool placed = false;
    bool visible = false;
    bool wasVisible = false;
    int32_t column = 0;
    int32_t row = 0;
    int32_t relativeColumn = 0;
    int32_t relativeRow = 0;
    int32_t stackIndex = 0;
    int32_t savedStackIndex = 0;
    CellExtent groupExtent;
    std::vector<std::u16string> cellTexts;  // one per cell view of the box
    std::u16string number;        // the job's number, as a link drag names it
    std::vector<bool> cellClipped;  // set by drawing: the cell's text is wider than the cell
    int32_t siblingIndex = 0;
    DiagramVertex vertex{};
    int32_t depth = 0;

    bool IsGroup() const noexcept { return subtreeHeight > 0; }
    // The text of the box's cell view at index (empty beyond the texts).
    const std::u16string& CellText(size_t index) const noexcept;
};

struct DiagramEdge {
    int32_t arrowDirection = 0;
    GUID lineID{};
    EdgeKind kind = EdgeKind::Link;
    int32_t linkType = LT_EB;
    bool critical = false;
    std::vector<POINT> route;
    DiagramVertex source{};
    DiagramVertex target{};
    DiagramEdgeHandle handle{};
};

// Line IDs in the order of their 16 bytes compared as unsigned bytes, so that
// nothing depends on addresses.
struct GuidBytesLess {
    bool operator()(const GUID& a, const GUID& b) const noexcept;
};
struct NodeByLineID {
    bool operator()(const JobNode* a, const JobNode* b) const noexcept { return GuidBytesLess{}(a->lineID, b->lineID); }
};

// One job line as the view read it: its ID and outline level (1 top level).
struct JobLineInfo {
    GUID id{};
    int level = 1;
};

// One link line as the view read it: its ID, the jobs its begin and end
// cells name (GUID_NULL when unreadable), its type and critical cells (none
// when unreadable).
struct LinkLineInfo {
    GUID id{};
    GUID begin{};
    GUID end{};
    std::optional<int32_t> type;
    std::optional<int32_t> critical;
};

// The texts of one job's box as the view read them from its line: one per
// cell view of the box view type, in the type's order, and the job's number.
struct JobTexts {
    GUID id{};
    std::vector<std::u16string> cells;
    std::u16string number;
};

class CDiagramModel {
public:
    CDiagramModel();
    ~CDiagramModel();
    CDiagramModel(const CDiagramModel&) = delete;
    CDiagramModel& operator=(const CDiagramModel&) = delete;

    // The jobs in outline order: existing jobs keep their nodes, new ones get
    // zeroed nodes, vanished ones go with their members; every edge is
    // rebuilt (the links must be synchronised again after this).
    void SyncJobs(const std::vector<JobLineInfo>& lines);
    // Every link edge is replaced by one per line whose two jobs are in the
    // view; the has-links flag tells whether there was any line.
    void SyncLinks(const std::vector<LinkLineInfo>& lines);
    // The boxes' texts of the jobs named (others keep theirs; a job not in
    // the model is passed over); a box keeps the clip flags of its cells
    // until it is drawn again, a new cell's flag clear.
    void SetTexts(const std::vector<JobTexts>& texts);
    // The hierarchy pass: depth, sibling index and subtree height of every
    // node from the hierarchy edges, visible when every ancestor is expanded
    // (the root always), and the two level command flags.
    void UpdateHierarchy();

    void RemoveJobVertex(DiagramVertex v);
    void RemoveVertexEdges(DiagramVertex v);

    DiagramGraph& Graph() noexcept { return m_graph; }
    const DiagramGraph& Graph() const noexcept { return m_graph; }
    DiagramVertex Root() const noexcept { return m_root; }
    JobNode& RootNode() noexcept { return *m_graph[m_root].node; }
    JobNode* FindNode(const GUID& lineID) const noexcept;
    size_t JobCount() const noexcept { return m_jobs.size(); }
    bool HasLinks() const noexcept { return m_hasLinks; }
    // The members of a vertex (its hierarchy out-edges' targets) in edge order.
    std::vector<DiagramVertex> Members(DiagramVertex v) const;
    // The parent of a job vertex (the source of its hierarchy in-edge), or
    // the null vertex for the root.
    DiagramVertex Parent(DiagramVertex v) const;
    // Every link edge's record, in the graph's order.
    std::vector<DiagramEdge*> Links() const;
    // The shown links: f(link, begin node, end node) for every link edge
    // whose two jobs are visible, in the graph's order.
    template <class F>
    void ForEachShownLink(F&& f) const
    {
        for (auto [e, end] = boost::edges(m_graph); e != end; ++e) {
            DiagramEdge* link = m_graph[*e].edge;
            if (!link || link->kind != EdgeKind::Link)
                continue;
            JobNode* from = m_graph[boost::source(*e, m_graph)].node;
            JobNode* to = m_graph[boost::target(*e, m_graph)].node;
            if (from && to && from->visible && to->visible)
                f(*link, *from, *to);
        }
    }

    std::set<JobNode*, NodeByLineID> selectedJobs;
    std::set<DiagramEdge*> selectedLinks;
    // The mouse editing's references: a box drag's anchor, a link drag's
    // start, the node whose successor list is open.
    JobNode* dragAnchor = nullptr;
    JobNode* linkStart = nullptr;
    JobNode* successorListNode = nullptr;
    // Set by UpdateHierarchy: some group other than the root is expanded
    // (the level up command), some group is collapsed (level down).
    bool levelUpEnabled = false;
    bool levelDownEnabled = false;

private:
    DiagramVertex AddJob(const GUID& lineID);
    void AddEdge(DiagramVertex from, DiagramVertex to, DiagramEdge* record);
    void ForgetNode(JobNode* node) noexcept;

    DiagramGraph m_graph;
    DiagramVertex m_root;
    std::map<GUID, JobNode*, GuidBytesLess> m_jobs;
    bool m_hasLinks = false;
};

}  // namespace nodrel
