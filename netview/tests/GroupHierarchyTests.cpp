// Groups and the manual placement: collapsing, moving and expanding a group,
// stacks of boxes in one cell, the level commands and new jobs under a
// collapsed group.
#include "model/AutoPlacement.h"
#include "model/GroupHierarchy.h"

#include <gtest/gtest.h>

namespace nodrel::test {
namespace {

// Exercises CGroupHierarchy in the manual mode, where boxes stay where they were put. BuildManual
// brings a model to the state the view would have: synchronised, expanded, placed automatically
// and then switched over. From there the tests collapse, move and expand groups and compare cells,
// stack indexes and the size of the cell index. A visible box is entered in that index by its
// cell, so moving one means hiding it, changing its cell and showing it again.
GUID GroupJob(int n) { return GUID{uint32_t(0x50000000 + n), 0, 0, {}}; }

// Jobs at the given levels, every group expanded, placed automatically, then
// switched to the manual mode as the view does.
void BuildManual(CDiagramModel& model, CGroupHierarchy& groups, const std::vector<int>& levels)
{
    std::vector<JobLineInfo> lines;
    for (size_t i = 0; i < levels.size(); ++i)
        lines.push_back({GroupJob(int(i) + 1), levels[i]});
    model.SyncJobs(lines);
    model.SyncLinks({});
    model.RootNode().expanded = true;
    model.UpdateHierarchy();
    for (size_t i = 0; i < levels.size(); ++i) {
        JobNode* node = model.FindNode(GroupJob(int(i) + 1));
        // Only jobs with members are expanded. The hierarchy is updated again right after the
        // loop, so that AutoPlace already sees the members of the expanded groups.
        node->expanded = node->IsGroup();
    }
    model.UpdateHierarchy();
    AutoPlace(model);
    groups.SetManual(true);
    for (size_t i = 0; i < levels.size(); ++i) {
        JobNode* node = model.FindNode(GroupJob(int(i) + 1));
        // Visible jobs count as placed, so their automatic cells become their manual ones.
        node->placed = node->visible;
    }
    // The index and the members' positions relative to their groups are both derived from the
    // cells, so they come after the placement and the switch of mode.
    groups.RebuildCellIndex();
    groups.SyncRelativePositions(model.Root());
}

// The job must be in the model, since the result of FindNode is dereferenced unchecked.
JobNode& At(CDiagramModel& model, int job) { return *model.FindNode(GroupJob(job)); }

TEST(GroupHierarchy, MovedCollapsedGroupShowsItsMembersMovedWithIt)
{
    CDiagramModel model;
    CGroupHierarchy groups(model);
    BuildManual(model, groups, {1, 2, 2, 1});
    JobNode& group = At(model, 1);
    // Columns while the group is still expanded, to compare with after the move.
    const std::pair before{At(model, 2).column, At(model, 3).column};
    groups.CollapseGroup(group.vertex, true);
    EXPECT_FALSE(At(model, 2).visible);
    EXPECT_EQ(groups.Index().size(), 2u) << "the group and job 4";
    // Dropped two columns right, as a drop does.
    groups.HideNode(group);
    // Changed only while the node is hidden. Done while it was shown, the index would still hold
    // it under its old cell.
    group.column += 2;
    groups.ShowNode(group);
    groups.ExpandGroup(group.vertex);
    EXPECT_TRUE(At(model, 2).visible);
    // The members were hidden during the move and take their cells from their relative positions
    // on expanding, so they arrive two columns further right like the group.
    EXPECT_EQ(At(model, 2).column, before.first + 2);
    EXPECT_EQ(At(model, 3).column, before.second + 2);
    EXPECT_EQ(At(model, 2).row, group.row + 1);
    EXPECT_EQ(At(model, 2).stackIndex, 0);
    EXPECT_EQ(groups.Index().size(), 4u);
}

TEST(GroupHierarchy, MemberLeftOfColumnZeroStandsInColumnZero)
{
    CDiagramModel model;
    CGroupHierarchy groups(model);
    BuildManual(model, groups, {1, 2});
    JobNode& group = At(model, 1);
    groups.CollapseGroup(group.vertex, true);
    // Counted from group column 0 this would give column -2, which does not exist, so the member
    // is held at 0.
    At(model, 2).relativeColumn = -2;
    group.column = 0;
    groups.ExpandGroup(group.vertex);
    EXPECT_EQ(At(model, 2).column, 0);
}

TEST(GroupHierarchy, HidingTheTopOfAStackRaisesTheRestAndShowingPutsItBack)
{
    CDiagramModel model;
    CGroupHierarchy groups(model);
    BuildManual(model, groups, {1, 1, 1});
    for (int job : {1, 2, 3}) {
        // Leaves its own cell first, then enters cell 0, 0. Showing a node puts it on top of
        // whatever is in the cell already.
        groups.HideNode(At(model, job));
        At(model, job).row = 0;
        At(model, job).column = 0;
        groups.ShowNode(At(model, job));
    }
    // Shown last, job 3 is on top.
    EXPECT_EQ(At(model, 3).stackIndex, 0);
    EXPECT_EQ(At(model, 2).stackIndex, 1);
    EXPECT_EQ(At(model, 1).stackIndex, 2);
    // Removing the top closes the gap: stack indexes 1 and 2 become 0 and 1.
    groups.HideNode(At(model, 3));
    EXPECT_EQ(At(model, 2).stackIndex, 0);
    EXPECT_EQ(At(model, 1).stackIndex, 1);
    groups.ShowNode(At(model, 3));
    EXPECT_EQ(At(model, 3).stackIndex, 0);
    EXPECT_EQ(At(model, 2).stackIndex, 1);
    // The index counts boxes and not cells: three boxes in one cell are three entries.
    EXPECT_EQ(groups.Index().size(), 3u);
}

TEST(GroupHierarchy, LevelCommandsExpandAndCollapseByDepth)
{
    CDiagramModel model;
    CGroupHierarchy groups(model);
    // 1 holds 2, which holds 3, which holds 4; 5 holds 6.
    BuildManual(model, groups, {1, 2, 3, 4, 1, 2});
    // Collapses the four groups, leaving only the root expanded with jobs 1 and 5 in view.
    for (int job : {1, 2, 3, 5})
        groups.CollapseGroup(At(model, job).vertex, true);
    // The flags for the level commands are read after this update, once the groups are collapsed.
    model.UpdateHierarchy();
    EXPECT_FALSE(model.levelUpEnabled) << "only the root is expanded";
    EXPECT_TRUE(model.levelDownEnabled);
    groups.LevelUp();
    EXPECT_FALSE(At(model, 1).expanded) << "level up with only the root expanded does nothing";

    groups.LevelDown();
    EXPECT_TRUE(At(model, 1).expanded);
    EXPECT_TRUE(At(model, 5).expanded);
    EXPECT_FALSE(At(model, 2).expanded) << "the groups at the new depth are collapsed";
    EXPECT_TRUE(At(model, 2).visible);
    EXPECT_FALSE(At(model, 3).visible);
    // With the groups at depth 1 open, members at depth 2 are in view. The next level down opens
    // job 2 and brings job 3 into view, and level up closes job 2 again.
    EXPECT_EQ(groups.ExpandedDepth(model.Root()), 2);
    groups.LevelDown();
    EXPECT_TRUE(At(model, 2).expanded);
    EXPECT_FALSE(At(model, 3).expanded);
    EXPECT_TRUE(At(model, 3).visible);
    groups.LevelUp();
    EXPECT_FALSE(At(model, 2).expanded);
    EXPECT_FALSE(At(model, 3).visible);
    EXPECT_TRUE(model.levelUpEnabled);
}

TEST(GroupHierarchy, NewJobUnderACollapsedGroupLinesUpBelowItsExtent)
{
    CDiagramModel model;
    CGroupHierarchy groups(model);
    BuildManual(model, groups, {1, 2, 2, 1});
    JobNode& group = At(model, 1);
    groups.CollapseGroup(group.vertex, true);
    model.UpdateHierarchy();
    // Taken before the new job joins, so it describes the two old members only.
    const int lowest = std::max(At(model, 2).relativeRow, At(model, 3).relativeRow);
    // A new job 5 joins the group at its end.
    groups.SyncRelativePositions(model.Root());
    // Job 5 stands before job 4 in line order, and its level 2 makes it the last member of job 1.
    // The order of the lines decides this, not the job numbers.
    model.SyncJobs({{GroupJob(1), 1}, {GroupJob(2), 2}, {GroupJob(3), 2}, {GroupJob(5), 2}, {GroupJob(4), 1}});
    model.UpdateHierarchy();
    model.SyncLinks({});
    // Runs after jobs, hierarchy and links are in step and gives the new job its place. As its
    // group is collapsed, it gets a relative position: one column right of the group and one row
    // below the lowest member, so row 3 if that member is at 2.
    groups.RefreshManual();
    JobNode& added = At(model, 5);
    EXPECT_EQ(added.relativeColumn, 1);
    EXPECT_EQ(added.relativeRow, lowest + 1);
    EXPECT_FALSE(added.visible) << "shown only when the group is expanded";
    EXPECT_TRUE(added.placed);
    groups.ExpandGroup(group.vertex);
    EXPECT_TRUE(added.visible);
    // Expanding turns the relative column 1 into a real cell, counted from where the group stands
    // now.
    EXPECT_EQ(added.column, group.column + 1);
}

}  // namespace
}  // namespace nodrel::test
