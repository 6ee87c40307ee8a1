// Groups, the level commands and the manual placement's cell index.
#include "model/GroupHierarchy.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace nodrel {

namespace {

using Cell = std::pair<int32_t, int32_t>;  // row, column

Cell CellOf(const JobNode& n) { return {n.row, n.column}; }

// The entries of one cell of an index, in index order.
std::vector<JobNode*> EntriesAt(const CellIndex& index, const Cell& cell)
{
    // Callers erase and reinsert entries while renumbering, so they get a copy rather than
    // iterators into the index.
    std::vector<JobNode*> entries;
    for (JobNode* n : index)
        if (CellOf(*n) == cell)
            entries.push_back(n);
    return entries;
}

bool Empty(const CellExtent& e) { return e.left > e.right; }

}  // namespace

bool CellOrder::operator()(const JobNode* a, const JobNode* b) const noexcept
{
    // All three fields form the set's key. A node must leave the index before its row, column or
    // stack index changes and be inserted again afterwards. Two nodes equal in all three count as
    // one entry, and the second insert is dropped.
    if (a->row != b->row)
        return a->row < b->row;
    if (a->column != b->column)
        return a->column < b->column;
    return a->stackIndex < b->stackIndex;
}

void CGroupHierarchy::ShowNode(JobNode& node)
{
    if (node.visible)
        return;
    node.visible = true;
    node.stackIndex = 0;
    if (!m_manual)
        return;
    std::vector<JobNode*> below = EntriesAt(m_index, CellOf(node));
    // The whole stack leaves the index first, because raising one entry while its neighbour is
    // still indexed would give two equal keys.
    for (JobNode* n : below)
        m_index.erase(n);
    // Old entries 0 and 1 become 1 and 2, which frees 0 for the shown node.
    int32_t stack = 1;
    for (JobNode* n : below) {
        n->stackIndex = stack++;
        m_index.insert(n);
    }
    m_index.insert(&node);
}

void CGroupHierarchy::HideNode(JobNode& node)
{
    if (!node.visible)
        return;
    node.visible = false;
    if (!m_manual)
        return;
    // The erase finds the node by its key, so its cell and stack index must still be those it was
    // indexed with.
    if (m_index.erase(&node) == 0)
        return;
    std::vector<JobNode*> rest = EntriesAt(m_index, CellOf(node));
    for (JobNode* n : rest) {
        // Entries above the hidden one keep their index: hiding 1 from 0, 1, 2 leaves 0 alone and
        // turns 2 into 1.
        if (n->stackIndex < node.stackIndex)
            continue;
        m_index.erase(n);
        --n->stackIndex;
        m_index.insert(n);
    }
}

void CGroupHierarchy::ShowMembers(DiagramVertex g, CellIndex& shown)
{
    JobNode& group = Node(g);
    group.expanded = true;
    for (DiagramVertex m : m_model.Members(g)) {
        JobNode& member = Node(m);
        member.visible = true;
        // Cells are clamped at the grid's edge: a group in row 1 with a member at relative row -3
        // puts it in row 0. Clamping can bring several members into one cell.
        member.row = std::max(0, group.row + member.relativeRow);
        member.column = std::max(0, group.column + member.relativeColumn);
        // The stack order saved at the last collapse is the starting point. The members gather in
        // `shown`, apart from m_index, until ExpandGroup merges the two.
        member.stackIndex = member.savedStackIndex;
        if (m_manual) {
            // A collision in the temporary set goes above the cell's stack
            // from the colliding entry on.
            if (shown.count(&member)) {
                // With 0, 1 and 3 taken, a second member with index 1 gets 4, behind the highest
                // entry of the cell.
                int32_t top = member.stackIndex;
                for (JobNode* n : EntriesAt(shown, CellOf(member)))
                    if (n->stackIndex >= member.stackIndex)
                        top = std::max(top, n->stackIndex);
                member.stackIndex = top + 1;
            }
            shown.insert(&member);
        }
        // The inner members' cells are computed from this member's cell, so the descent has to
        // follow its placement.
        if (member.expanded)
            ShowMembers(m, shown);
    }
}

void CGroupHierarchy::ExpandGroup(DiagramVertex v)
{
    JobNode& group = Node(v);
    if (!group.IsGroup() || group.expanded)
        return;
    CellIndex shown;
    ShowMembers(v, shown);
    if (!m_manual)
        return;
    std::map<Cell, std::vector<JobNode*>> cells;
    for (JobNode* n : shown)
        cells[CellOf(*n)].push_back(n);
    for (auto& [cell, entries] : cells) {
        int32_t stack = 0;
        // The new members are numbered from 0 without gaps. `shown` is not searched again, so its
        // keys may change here.
        for (JobNode* n : entries)
            n->stackIndex = stack++;
        // What already lay in the cell continues the count: after two new members the old 0 and 1
        // become 2 and 3.
        std::vector<JobNode*> below = EntriesAt(m_index, cell);
        for (JobNode* n : below)
            m_index.erase(n);
        for (JobNode* n : below) {
            n->stackIndex = stack++;
            m_index.insert(n);
        }
        for (JobNode* n : entries)
            m_index.insert(n);
    }
}

void CGroupHierarchy::SaveStackIndices(DiagramVertex g)
{
    for (DiagramVertex m : m_model.Members(g)) {
        JobNode& member = Node(m);
        member.savedStackIndex = member.stackIndex;
        if (member.expanded)
            SaveStackIndices(m);
    }
}

void CGroupHierarchy::CollapseGroup(DiagramVertex v, bool collapseThis)
{
    JobNode& group = Node(v);
    if (collapseThis) {
        if (!group.IsGroup() || !group.expanded)
            return;
        group.expanded = false;
        // The indices are saved before anything is hidden, because HideNode renumbers the boxes
        // left in a cell.
        SaveStackIndices(v);
    }
    for (DiagramVertex m : m_model.Members(v)) {
        JobNode& member = Node(m);
        HideNode(member);
        // The inner call passes false, so the member keeps its expanded flag and ShowMembers opens
        // it again next time.
        if (member.expanded)
            CollapseGroup(m, false);
        // The offset is taken from the present cells: a member in row 7 of a group in row 5 stores
        // 2.
        member.relativeRow = member.row - group.row;
        member.relativeColumn = member.column - group.column;
    }
}

int CGroupHierarchy::ExpandedDepth(DiagramVertex v) const
{
    if (!Node(v).expanded)
        return 0;
    // An expanded group without expanded members counts 1, and each nested expanded group adds one
    // along the deepest path.
    int depth = 1;
    for (DiagramVertex m : m_model.Members(v))
        depth = std::max(depth, 1 + ExpandedDepth(m));
    return depth;
}

void CGroupHierarchy::SetExpandedDepth(DiagramVertex v, int depth)
{
    if (!Node(v).expanded)
        return;
    if (depth == 0) {
        CollapseGroup(v, true);
        return;
    }
    for (DiagramVertex m : m_model.Members(v)) {
        // The member is opened even when the remaining depth is 0. The next call then collapses it
        // again. Plain nodes and empty depths end there, since ExpandGroup leaves a non-group
        // alone.
        ExpandGroup(m);
        SetExpandedDepth(m, depth - 1);
    }
}

void CGroupHierarchy::LevelDown()
{
    SetExpandedDepth(m_model.Root(), ExpandedDepth(m_model.Root()) + 1);
    m_model.UpdateHierarchy();
}

void CGroupHierarchy::LevelUp()
{
    const int depth = ExpandedDepth(m_model.Root());
    // At depth 1 only the root is open, and going on would collapse the root itself.
    if (depth < 2)
        return;
    SetExpandedDepth(m_model.Root(), depth - 1);
    m_model.UpdateHierarchy();
}

void CGroupHierarchy::SyncRelativePositions(DiagramVertex g)
{
    JobNode& group = Node(g);
    group.wasVisible = group.visible;
    for (DiagramVertex m : m_model.Members(g)) {
        JobNode& member = Node(m);
        // A hidden member follows its group, a visible one defines its offset by its own cell. The
        // hidden cell must be set before the descent, which uses it as the group cell.
        if (!member.visible) {
            member.row = group.row + member.relativeRow;
            member.column = group.column + member.relativeColumn;
        }
        SyncRelativePositions(m);
        if (member.visible) {
            member.relativeRow = member.row - group.row;
            member.relativeColumn = member.column - group.column;
        }
    }
}

void CGroupHierarchy::ComputeGroupExtents(DiagramVertex g)
{
    JobNode& group = Node(g);
    group.groupExtent = group.placed ? CellExtent{0, 0, 0, 0} : CellExtent{};
    for (DiagramVertex m : m_model.Members(g)) {
        ComputeGroupExtents(m);
        const JobNode& member = Node(m);
        CellExtent e = member.groupExtent;
        if (Empty(e))
            continue;
        // The member's extent is relative to its own cell and is shifted into the group's frame:
        // columns 0 to 2 at relative column 3 become 3 to 5.
        if (member.placed) {
            e.left += member.relativeColumn;
            e.right += member.relativeColumn;
            e.top += member.relativeRow;
            e.bottom += member.relativeRow;
        }
        CellExtent& u = group.groupExtent;
        u.left = std::min(u.left, e.left);
        u.top = std::min(u.top, e.top);
        u.right = std::max(u.right, e.right);
        u.bottom = std::max(u.bottom, e.bottom);
    }
}

void CGroupHierarchy::PlaceUnplacedMembers(DiagramVertex g)
{
    JobNode& group = Node(g);
    // Unplaced members are lined up below the extent: with bottom 4 they get relative rows 5, 6
    // and so on.
    int32_t row = Empty(group.groupExtent) ? 1 : group.groupExtent.bottom + 1;
    for (DiagramVertex m : m_model.Members(g)) {
        PlaceUnplacedMembers(m);
        JobNode& member = Node(m);
        if (member.placed)
            continue;
        member.relativeColumn = 1;
        member.relativeRow = row++;
    }
}

void CGroupHierarchy::ResolvePositions(DiagramVertex g)
{
    const JobNode& group = Node(g);
    for (DiagramVertex m : m_model.Members(g)) {
        JobNode& member = Node(m);
        // A placed member keeps its cell and gets a new offset; an unplaced one gets its cell from
        // the offset. Parents come first, so the group's cell is final here.
        if (member.placed) {
            member.relativeRow = member.row - group.row;
            member.relativeColumn = member.column - group.column;
        } else {
            member.row = group.row + member.relativeRow;
            member.column = group.column + member.relativeColumn;
        }
        ResolvePositions(m);
    }
}

void CGroupHierarchy::RebuildCellIndex()
{
    m_index.clear();
    DiagramGraph& g = m_model.Graph();
    for (auto [v, end] = boost::vertices(g); v != end; ++v) {
        JobNode* node = g[*v].node;
        if (*v != m_model.Root() && node->visible && node->placed)
            m_index.insert(node);
    }
    // The sorted copy is renumbered into an empty index, as the stack index is part of the key.
    // Gaps close: 0, 2, 5 become 0, 1, 2.
    std::vector<JobNode*> all(m_index.begin(), m_index.end());
    m_index.clear();
    Cell at{INT32_MIN, INT32_MIN};
    int32_t stack = 0;
    for (JobNode* n : all) {
        stack = CellOf(*n) == at ? stack + 1 : 0;
        at = CellOf(*n);
        n->stackIndex = stack;
        m_index.insert(n);
    }
}

void CGroupHierarchy::IndexNewlyPlaced(DiagramVertex g)
{
    for (DiagramVertex m : m_model.Members(g)) {
        JobNode& member = Node(m);
        if (!member.placed) {
            member.placed = true;
            if (member.visible) {
                // ShowNode returns at once for a visible node, so the flag is cleared to make it
                // enter the node on top of its cell.
                member.visible = false;
                ShowNode(member);
            }
        }
        IndexNewlyPlaced(m);
    }
}

void CGroupHierarchy::RefreshManual()
{
    const DiagramVertex root = m_model.Root();
    // Each pass uses the one before: extents give free rows, rows give cells, and cells give the
    // index. The placed flags change last because the earlier passes tell new members by them.
    ComputeGroupExtents(root);
    PlaceUnplacedMembers(root);
    ResolvePositions(root);
    RebuildCellIndex();
    IndexNewlyPlaced(root);
}

}  // namespace nodrel
