// Automatic placement over the placement graph.
#include "model/AutoPlacement.h"

#include "model/NetViewError.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace nodrel {

namespace {

// Computes each shown job's column as a longest path over a temporary placement graph, then its
// row, group by group from the root downwards. Visible diagram vertices become placement vertices,
// hierarchy and links become weighted edges, and one pass in topological order fixes the levels.
// The recursive row pass reads those levels, ranks each group's members and stacks them in bands.
// The two graphs are tied together by the diagram vertex's placeIndex. Visibility, subtree height
// and sibling index are read from the job nodes, so CDiagramModel::UpdateHierarchy must have run
// since the last synchronisation.
struct vertex_place_t {
    using kind = boost::vertex_property_tag;
};

using PlacementGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS, boost::property<vertex_place_t, Placement>,
                          boost::property<boost::edge_weight_t, int>>;
using PlaceVertex = PlacementGraph::vertex_descriptor;

// The largest int32_t loses every std::min against a real rank and sorts after all of them.
constexpr int32_t kUnranked = INT32_MAX;

JobNode& NodeOf(CDiagramModel& model, DiagramVertex v)
{
    JobNode* node = model.Graph()[v].node;
    if (!node)
        throw CNetViewError(E_FAIL, "a diagram vertex without its job");
    return *node;
}

// Lives for one run. The steps in Run depend on their order: edges need the vertices' indexes,
// levels need every edge, and rows need final levels.
class CPlacer {
public:
    explicit CPlacer(CDiagramModel& model) : m_model(model), m_place(boost::get(vertex_place_t(), m_graph)) {}

    void Run()
    {
        AddVertices();
        AddHierarchyEdges();
        AddLinkEdges();
        ComputeLevels();
        PlaceMembers(m_model.Root());
    }

private:
    Placement& At(PlaceVertex p) { return m_place[p]; }
    // Valid only for a visible job of this run: AddVertices skips hidden ones, whose placeIndex
    // may be left from an earlier run. Callers therefore test visibility first.
    PlaceVertex Start(DiagramVertex v) { return PlaceVertex(m_model.Graph()[v].placeIndex); }
    // An ordinary job is its own partner, so its start and finish are the same vertex and callers
    // need no case for it.
    PlaceVertex Finish(DiagramVertex v) { return PlaceVertex(At(Start(v)).partner); }
    int32_t Level(DiagramVertex v) { return At(Start(v)).level; }
    int32_t& Order(DiagramVertex v) { return At(Start(v)).order; }

    void AddVertices()
    {
        DiagramGraph& g = m_model.Graph();
        for (auto [v, end] = boost::vertices(g); v != end; ++v) {
            const JobNode& node = NodeOf(m_model, *v);
            if (!node.visible)
                continue;
            const PlaceVertex start = boost::add_vertex(Placement{}, m_graph);
            g[*v].placeIndex = int(start);
            // A collapsed group also gets a pair, since subtreeHeight counts members whether shown
            // or not. The zero-weight edge keeps its finish from lying left of its start.
            if (node.subtreeHeight > 0) {
                const PlaceVertex finish = boost::add_vertex(Placement{}, m_graph);
                At(start).partner = int32_t(finish);
                At(finish).partner = int32_t(start);
                boost::add_edge(start, finish, 0, m_graph);
            } else {
                At(start).partner = int32_t(start);
            }
        }
    }

    void AddHierarchyEdges()
    {
        DiagramGraph& g = m_model.Graph();
        for (auto [v, end] = boost::vertices(g); v != end; ++v) {
            if (*v == m_model.Root() || !NodeOf(m_model, *v).visible)
                continue;
            const DiagramVertex parent = m_model.Parent(*v);
            if (parent == DiagramGraph::null_vertex())
                continue;
            // A member stands at least one column right of its group's start, and the group's
            // finish is at least as far right as each member's finish. For a group in column 0
            // whose two members are joined end-to-begin, the members get columns 1 and 2 and the
            // finish level 2, so an end-to-begin successor of the group gets column 3.
            boost::add_edge(Start(parent), Start(*v), 1, m_graph);
            boost::add_edge(Finish(*v), Finish(parent), 0, m_graph);
        }
    }

    void AddLinkEdges()
    {
        DiagramGraph& g = m_model.Graph();
        for (auto [e, end] = boost::edges(g); e != end; ++e) {
            const DiagramEdge* link = g[*e].edge;
            if (!link)
                throw CNetViewError(E_FAIL, "a link edge without its record");
            if (link->kind != EdgeKind::Link)
                continue;
            const DiagramVertex from = boost::source(*e, g), to = boost::target(*e, g);
            if (!NodeOf(m_model, from).visible || !NodeOf(m_model, to).visible)
                continue;
            // Bit 2 is set in LT_EB and LT_EE, the types that leave from the predecessor's end.
            // The target is the successor's start for all four types. A link from a group's finish
            // to its own member closes a cycle, because that member already leads to the same
            // finish.
            const PlaceVertex source = (link->linkType & 2) ? Finish(from) : Start(from);
            boost::add_edge(source, Start(to), link->linkType == LT_EB ? 1 : 0, m_graph);
        }
    }

    void ComputeLevels()
    {
        std::vector<PlaceVertex> order(boost::num_vertices(m_graph));
        // Written from the array's end, so sources come first; a cycle raises
        // the library's not-a-DAG error before anything is written.
        boost::topological_sort(m_graph, order.rbegin());
        const auto weight = boost::get(boost::edge_weight, m_graph);
        for (PlaceVertex p : order) {
            // A vertex without in-edges stays at -1. That is the root's start, so top-level jobs
            // without predecessors land in column 0.
            int32_t level = -1;
            for (auto [e, end] = boost::in_edges(p, m_graph); e != end; ++e)
                level = std::max(level, At(boost::source(*e, m_graph)).level + weight[*e]);
            At(p).level = level;
        }
    }

    // Places everything shown below v and returns the rows taken, v's own included; a job without
    // members or a collapsed group takes 1. The row of v must be set beforehand, as the members'
    // rows are counted from it.
    int PlaceMembers(DiagramVertex v)
    {
        JobNode& node = NodeOf(m_model, v);
        if (node.subtreeHeight == 0 || !node.expanded)
            return 1;
        const int32_t base = Level(v);
        const std::vector<DiagramVertex> members = m_model.Members(v);
        int32_t largest = 0;
        for (DiagramVertex m : members)
            largest = std::max(largest, Level(m) - base - 1);
        // One bucket per column right of the group. With the group in column 2 and members in
        // columns 3 and 5, buckets 0 and 2 are filled and bucket 1 stays empty.
        std::vector<std::vector<DiagramVertex>> buckets(size_t(std::max(0, largest) + 1));
        for (DiagramVertex m : members)
            buckets[size_t(std::max(0, Level(m) - base - 1))].push_back(m);

        const auto first = std::find_if(buckets.begin(), buckets.end(), [](const auto& b) { return !b.empty(); });
        if (first == buckets.end())
            throw CNetViewError(E_FAIL, "an expanded group without members");
        std::sort(first->begin(), first->end(), [&](DiagramVertex a, DiagramVertex b) {
            return NodeOf(m_model, a).siblingIndex < NodeOf(m_model, b).siblingIndex;
        });
        for (size_t i = 0; i < first->size(); ++i)
            Order((*first)[i]) = int32_t(i);
        // Buckets go from left to right because ranking one reads the orders already given in
        // earlier columns.
        for (auto bucket = std::next(first); bucket != buckets.end(); ++bucket)
            RankLaterBucket(v, *bucket);

        // Orders rise strictly within a bucket, so its last member has the largest.
        int32_t maxOrder = 0;
        for (const auto& bucket : buckets)
            if (!bucket.empty())
                maxOrder = std::max(maxOrder, Order(bucket.back()));
        std::vector<std::vector<DiagramVertex>> bands(size_t(maxOrder) + 1);
        for (const auto& bucket : buckets)
            for (DiagramVertex m : bucket)
                bands[size_t(Order(m))].push_back(m);

        // Row 0 of the block is the group itself, so the first band starts one row below.
        int offset = 1;
        for (const auto& band : bands) {
            // Members of one band share its row; the blocks of their
            // expanded subtrees may reach into one another's columns. A
            // member whose block would cover a cell already used in this
            // band stands with its block below everything placed so far,
            // so no two shown jobs ever share a cell.
            std::set<std::pair<int32_t, int32_t>> used;
            int height = 0;
            for (DiagramVertex m : band) {
                JobNode& member = NodeOf(m_model, m);
                member.column = Level(m);
                member.row = node.row + offset;
                int rows = PlaceMembers(m);
                if (rows > 1) {
                    std::vector<std::pair<int32_t, int32_t>> block;
                    CollectBlock(m, block);
                    if (std::any_of(block.begin(), block.end(), [&](const auto& cell) { return used.count(cell); })) {
                        // With the group in row 0, offset 1 and 3 rows used so far, the member
                        // moves from row 1 to row 4. Its subtree must be placed again, since those
                        // rows followed the old one. The height grows here, and rows becomes 0 so
                        // that the maximum below leaves it alone.
                        member.row = node.row + offset + height;
                        rows = PlaceMembers(m);
                        block.clear();
                        CollectBlock(m, block);
                        height += rows;
                        rows = 0;
                    }
                    used.insert(block.begin(), block.end());
                    used.emplace(member.column, member.row);
                }
                height = std::max(height, rows);
            }
            offset += height;
        }
        // Band heights of 1 and 3 give 1 + 1 + 3 = 5 rows.
        return offset;
    }

    // The cells of the shown members below v, at every depth.
    void CollectBlock(DiagramVertex v, std::vector<std::pair<int32_t, int32_t>>& cells)
    {
        // The cell of v itself is not collected; PlaceMembers adds it separately.
        const JobNode& node = NodeOf(m_model, v);
        if (!node.expanded)
            return;
        for (DiagramVertex m : m_model.Members(v)) {
            const JobNode& member = NodeOf(m_model, m);
            if (!member.visible)
                continue;
            cells.emplace_back(member.column, member.row);
            CollectBlock(m, cells);
        }
    }

    // A later column's members inherit the smallest order of their
    // predecessors among their siblings in earlier columns, then are ranked.
    void RankLaterBucket(DiagramVertex group, std::vector<DiagramVertex>& bucket)
    {
        const DiagramGraph& g = m_model.Graph();
        for (DiagramVertex c : bucket) {
            int32_t order = kUnranked;
            for (auto [e, end] = boost::in_edges(c, g); e != end; ++e) {
                const DiagramEdge* link = g[*e].edge;
                const DiagramVertex j = boost::source(*e, g);
                // Visibility is tested before Level, which needs a current placeIndex. A
                // predecessor in the same column is passed over because its own order may not be
                // settled yet.
                if (!link || link->kind != EdgeKind::Link || !NodeOf(m_model, j).visible ||
                    m_model.Parent(j) != group || Level(j) >= Level(c))
                    continue;
                order = std::min(order, Order(j));
            }
            Order(c) = order;
        }
        std::sort(bucket.begin(), bucket.end(), [&](DiagramVertex a, DiagramVertex b) {
            return ComparePlacementOrder(NodeOf(m_model, a), Order(a), NodeOf(m_model, b), Order(b));
        });
        // Makes the orders unique and rising: inherited orders 0, 0, 2 and unranked become 0, 1, 2
        // and 3. A member pushed down this way leaves its predecessor's band.
        int32_t prev = -1;
        for (DiagramVertex m : bucket) {
            int32_t& order = Order(m);
            if (order <= prev || order == kUnranked)
                order = prev + 1;
            prev = order;
        }
    }

    CDiagramModel& m_model;
    PlacementGraph m_graph;
    boost::property_map<PlacementGraph, vertex_place_t>::type m_place;
};

}  // namespace

bool ComparePlacementOrder(const JobNode& a, int32_t orderA, const JobNode& b, int32_t orderB) noexcept
{
    if (orderA != orderB)
        return orderA < orderB;
    return a.siblingIndex < b.siblingIndex;
}

void AutoPlace(CDiagramModel& model)
{
    CPlacer placer(model);
    placer.Run();
}

}  // namespace nodrel
