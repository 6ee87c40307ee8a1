// The diagram model and its synchronisation with the plan's lines.
#include "model/DiagramModel.h"

#include <algorithm>
#include <cstring>

namespace nodrel {

// Keeps the diagram graph, the job and edge records it points to, and the index from line ID to
// job in step with the plan's lines. The model owns the records through raw pointers in the graph,
// so removing a vertex or edge must also delete its record and drop references to it. A full
// refresh runs SyncJobs first, since it discards all edges, then SyncLinks, which looks up both
// jobs in the new index. UpdateHierarchy derives depth, visibility and sibling order from the
// hierarchy edges, so it has to follow SyncJobs.
bool GuidBytesLess::operator()(const GUID& a, const GUID& b) const noexcept
{
    uint8_t x[16], y[16];
    std::memcpy(x, &a, 16);
    std::memcpy(y, &b, 16);
    return std::memcmp(x, y, 16) < 0;
}

// The root's cell is -1, -1, so the automatic placement starts top-level jobs at column 0 and row
// 0. It is not entered in m_jobs, so FindNode does not return it and JobCount leaves it out.
CDiagramModel::CDiagramModel()
{
    auto* root = new JobNode();
    root->expanded = root->placed = root->visible = root->wasVisible = true;
    root->column = root->row = root->relativeColumn = root->relativeRow = -1;
    m_root = boost::add_vertex(DiagramVertexData{root, true, 0}, m_graph);
    root->vertex = m_root;
}

CDiagramModel::~CDiagramModel()
{
    for (auto [e, end] = boost::edges(m_graph); e != end; ++e)
        delete m_graph[*e].edge;
    for (auto [v, end] = boost::vertices(m_graph); v != end; ++v)
        delete m_graph[*v].node;
}

JobNode* CDiagramModel::FindNode(const GUID& lineID) const noexcept
{
    const auto it = m_jobs.find(lineID);
    return it == m_jobs.end() ? nullptr : it->second;
}

// The result is a copy, so a caller may remove vertices while walking it. Edges are appended as
// SyncJobs reads the lines, which makes this the outline order.
std::vector<DiagramVertex> CDiagramModel::Members(DiagramVertex v) const
{
    std::vector<DiagramVertex> members;
    for (auto [e, end] = boost::out_edges(v, m_graph); e != end; ++e)
        if (m_graph[*e].edge->kind == EdgeKind::Hierarchy)
            members.push_back(boost::target(*e, m_graph));
    return members;
}

// SyncJobs gives each job exactly one hierarchy in-edge, so the first one found is the parent.
DiagramVertex CDiagramModel::Parent(DiagramVertex v) const
{
    for (auto [e, end] = boost::in_edges(v, m_graph); e != end; ++e)
        if (m_graph[*e].edge->kind == EdgeKind::Hierarchy)
            return boost::source(*e, m_graph);
    return DiagramGraph::null_vertex();
}

std::vector<DiagramEdge*> CDiagramModel::Links() const
{
    std::vector<DiagramEdge*> links;
    for (auto [e, end] = boost::edges(m_graph); e != end; ++e)
        if (m_graph[*e].edge->kind == EdgeKind::Link)
            links.push_back(m_graph[*e].edge);
    return links;
}

// Takes ownership of the record at once: if the graph cannot add the edge, the record is deleted
// before the exception goes on.
void CDiagramModel::AddEdge(DiagramVertex from, DiagramVertex to, DiagramEdge* record)
{
    record->source = from;
    record->target = to;
    try {
        record->handle = boost::add_edge(from, to, DiagramEdgeData{record}, m_graph).first;
    } catch (...) {
        delete record;
        throw;
    }
}

// The new job is not in m_jobs yet; SyncJobs enters it through its new index.
DiagramVertex CDiagramModel::AddJob(const GUID& lineID)
{
    auto* node = new JobNode();
    node->lineID = lineID;
    try {
        node->vertex = boost::add_vertex(DiagramVertexData{node, false, 0}, m_graph);
    } catch (...) {
        delete node;
        throw;
    }
    return node->vertex;
}

void CDiagramModel::RemoveVertexEdges(DiagramVertex v)
{
    // The records are gathered first, because clearing the vertex destroys the edges that hold
    // their pointers.
    std::vector<DiagramEdge*> gone;
    for (auto [e, end] = boost::out_edges(v, m_graph); e != end; ++e)
        gone.push_back(m_graph[*e].edge);
    for (auto [e, end] = boost::in_edges(v, m_graph); e != end; ++e)
        gone.push_back(m_graph[*e].edge);
    boost::clear_vertex(v, m_graph);
    for (DiagramEdge* edge : gone) {
        selectedLinks.erase(edge);
        delete edge;
    }
}

// Must run while the node is still alive, since both the index and the selection find it by its
// line ID.
void CDiagramModel::ForgetNode(JobNode* node) noexcept
{
    m_jobs.erase(node->lineID);
    selectedJobs.erase(node);
    for (JobNode** reference : {&dragAnchor, &linkStart, &successorListNode})
        if (*reference == node)
            *reference = nullptr;
}

void CDiagramModel::RemoveJobVertex(DiagramVertex v)
{
    if (v == m_root)
        return;
    // Members go first, while the hierarchy edges that lead to them still exist.
    for (DiagramVertex member : Members(v))
        RemoveJobVertex(member);
    JobNode* node = m_graph[v].node;
    ForgetNode(node);
    // Boost requires a vertex to be free of edges before remove_vertex.
    RemoveVertexEdges(v);
    boost::remove_vertex(v, m_graph);
    delete node;
}

void CDiagramModel::SyncJobs(const std::vector<JobLineInfo>& lines)
{
    // Link records are about to be deleted, so nothing may keep pointing to them. Selected jobs
    // stay selected, as surviving jobs keep their nodes.
    selectedLinks.clear();
    dragAnchor = linkStart = successorListNode = nullptr;
    // Every edge goes. The root's first: clearing a job's edge to the root
    // from the job's side searches the root's long out-edge list.
    RemoveVertexEdges(m_root);
    std::vector<DiagramVertex> jobs;
    for (auto [v, end] = boost::vertices(m_graph); v != end; ++v)
        if (*v != m_root)
            jobs.push_back(*v);
    for (DiagramVertex v : jobs) {
        m_graph[v].present = false;
        RemoveVertexEdges(v);
    }

    std::map<GUID, JobNode*, GuidBytesLess> index;
    // Holds the root and the chain of open groups, the current parent last. For levels 1, 2, 3, 1
    // the second line pushes the first job, the third pushes the second, and the fourth cuts the
    // chain back to the root.
    std::vector<DiagramVertex> parents{m_root};
    int level = 1;
    DiagramVertex last = m_root;
    for (const JobLineInfo& line : lines) {
        if (index.count(line.id))
            continue;  // a line listed twice counts once
        if (line.level > level)
            parents.push_back(last);
        else if (line.level < level)
            parents.resize(size_t(std::max(1, line.level)));
        // Looks in the old index, so a known job keeps its expanded state and cell.
        JobNode* node = FindNode(line.id);
        if (!node)
            node = m_graph[AddJob(line.id)].node;
        index[line.id] = node;
        auto* edge = new DiagramEdge();
        edge->kind = EdgeKind::Hierarchy;
        AddEdge(parents.back(), node->vertex, edge);
        m_graph[node->vertex].present = true;
        last = node->vertex;
        level = std::max(1, line.level);
    }
    // Vertices no line names any more go with their nodes (without edges
    // now, so without members).
    jobs.clear();
    for (auto [v, end] = boost::vertices(m_graph); v != end; ++v)
        if (*v != m_root && !m_graph[*v].present)
            jobs.push_back(*v);
    for (DiagramVertex v : jobs)
        RemoveJobVertex(v);
    // Comes last: the lookups and removals above work on the old index.
    m_jobs.swap(index);
}

void CDiagramModel::SyncLinks(const std::vector<LinkLineInfo>& lines)
{
    selectedLinks.clear();
    // Handles are collected first because removing an edge would invalidate the iterator standing
    // on it.
    std::vector<DiagramEdgeHandle> links;
    for (auto [e, end] = boost::edges(m_graph); e != end; ++e)
        if (m_graph[*e].edge->kind == EdgeKind::Link)
            links.push_back(*e);
    for (const DiagramEdgeHandle& e : links) {
        // The record's pointer lies in the edge, so it is deleted before the edge goes.
        delete m_graph[e].edge;
        boost::remove_edge(e, m_graph);
    }
    m_hasLinks = !lines.empty();
    for (const LinkLineInfo& line : lines) {
        JobNode* from = FindNode(line.begin);
        JobNode* to = from ? FindNode(line.end) : nullptr;
        if (!to)
            continue;
        auto* edge = new DiagramEdge();
        edge->lineID = line.id;
        // An unreadable type counts as end-to-begin, and an unreadable critical cell as not
        // critical.
        edge->linkType = line.type.value_or(LT_EB);
        edge->critical = line.critical.value_or(0) != 0;
        AddEdge(from->vertex, to->vertex, edge);
    }
}

const std::u16string& JobNode::CellText(size_t index) const noexcept
{
    // A static empty string lets the method return a reference for an index beyond the texts too.
    static const std::u16string kNone;
    return index < cellTexts.size() ? cellTexts[index] : kNone;
}

void CDiagramModel::SetTexts(const std::vector<JobTexts>& texts)
{
    for (const JobTexts& job : texts) {
        JobNode* node = FindNode(job.id);
        if (!node)
            continue;
        node->cellTexts = job.cells;
        node->cellClipped.resize(job.cells.size(), false);
        node->number = job.number;
    }
}

void CDiagramModel::UpdateHierarchy()
{
    // The walk only ever sets these flags, so they are cleared first.
    levelUpEnabled = levelDownEnabled = false;
    struct Walk {
        CDiagramModel& model;
        int32_t Visit(DiagramVertex v, int32_t depth, bool shown)
        {
            JobNode& node = *model.m_graph[v].node;
            node.depth = depth;
            node.visible = shown;
            node.subtreeHeight = 0;
            int32_t sibling = 0;
            for (DiagramVertex member : model.Members(v)) {
                model.m_graph[member].node->siblingIndex = sibling++;
                // Heights are built on the way back up: a group holding a plain job (0) and a
                // subgroup with one job (1) gets 1 + 1 = 2.
                node.subtreeHeight =
                    std::max(node.subtreeHeight, 1 + Visit(member, depth + 1, shown && node.expanded));
            }
            // IsGroup reads subtreeHeight, so this test has to follow the loop. Groups hidden
            // inside a collapsed one count as well.
            if (v != model.m_root && node.IsGroup()) {
                model.levelDownEnabled |= !node.expanded;
                model.levelUpEnabled |= node.expanded;
            }
            return node.subtreeHeight;
        }
    };
    Walk{*this}.Visit(m_root, 0, true);
}

}  // namespace nodrel
