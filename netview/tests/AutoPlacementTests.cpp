// Automatic placement as a table of small plans with their expected cells,
// the not-a-DAG refusal, and the placement's invariants on seeded random
// plans.
#include "model/AutoPlacement.h"

#include <gtest/gtest.h>

#include <boost/graph/exception.hpp>

#include <map>
#include <random>
#include <utility>

namespace nodrel::test {
namespace {

// Job ids count up from one base and link ids in Build from another, so the two kinds cannot
// coincide in plans this small.
GUID PlacedJob(int n) { return GUID{uint32_t(0x30000000 + n), 0, 0, {}}; }

// The ends are job numbers counted from 1, as PlacedJob takes them, not indices into the levels.
struct Link {
    int from, to;
    int32_t type;
};

// A plan of jobs at the given levels (job n is the n-th, from 1), links
// between them, every group expanded unless listed as collapsed.
void Build(CDiagramModel& model, const std::vector<int>& levels, const std::vector<Link>& links,
           const std::vector<int>& collapsed = {})
{
    std::vector<JobLineInfo> lines;
    for (size_t i = 0; i < levels.size(); ++i)
        lines.push_back({PlacedJob(int(i) + 1), levels[i]});
    // Jobs go in before links, so that the links name jobs the model already has. Link ids follow
    // the position in the list, so building again on the same model reuses them, even for links
    // with other ends.
    model.SyncJobs(lines);
    std::vector<LinkLineInfo> linkLines;
    int n = 0;
    for (const Link& l : links)
        linkLines.push_back({GUID{uint32_t(0x40000000 + ++n), 0, 0, {}}, PlacedJob(l.from), PlacedJob(l.to), l.type, 0});
    model.SyncLinks(linkLines);
    model.UpdateHierarchy();
    model.RootNode().expanded = true;
    // Sets every job, so flags left by an earlier Build on the same model do not carry over.
    // FindNode's result is used unchecked here and below: collapsed may name only jobs from 1 to
    // the number of levels.
    for (size_t i = 0; i < levels.size(); ++i)
        model.FindNode(PlacedJob(int(i) + 1))->expanded = true;
    for (int c : collapsed)
        model.FindNode(PlacedJob(c))->expanded = false;
    // The second run takes in the expanded flags, which were changed after the first one.
    model.UpdateHierarchy();
}

// Gives column before row, the order of the expected cells in the tables. The job must exist, as
// the node is not checked.
std::pair<int, int> Cell(CDiagramModel& model, int job)
{
    const JobNode* node = model.FindNode(PlacedJob(job));
    return {node->column, node->row};
}

TEST(AutoPlacement, SmallPlansTakeTheirCells)
{
    struct Case {
        const char* label;
        std::vector<int> levels;
        std::vector<Link> links;
        std::vector<int> collapsed;
        std::vector<std::pair<int, int>> cells;  // (column, row) of jobs 1, 2, ...
    };
    // In the group case with levels 1, 2, 2, 1, jobs 2 and 3 belong to job 1. Job 2 goes one right
    // and one down to (1, 1), its link puts job 3 in the next column of that row, and job 4
    // returns to column 0 in row 2, below the whole group. Collapsed, the group takes only row 0:
    // the hidden jobs are expected at (0, 0) and job 4 moves up to row 1.
    const Case cases[] = {
        {"end to begin", {1, 1}, {{1, 2, LT_EB}}, {}, {{0, 0}, {1, 0}}},
        {"begin to begin", {1, 1}, {{1, 2, LT_BB}}, {}, {{0, 0}, {0, 1}}},
        {"begin to end", {1, 1}, {{1, 2, LT_BE}}, {}, {{0, 0}, {0, 1}}},
        {"shares the band of its first predecessor", {1, 1, 1}, {{1, 3, LT_EB}, {2, 3, LT_EB}}, {}, {{0, 0}, {0, 1}, {1, 0}}},
        {"two successors in one column", {1, 1, 1}, {{1, 2, LT_EB}, {1, 3, LT_EB}}, {}, {{0, 0}, {1, 0}, {1, 1}}},
        {"members below and right of their group", {1, 2, 2, 1}, {{2, 3, LT_EB}}, {}, {{0, 0}, {1, 1}, {2, 1}, {0, 2}}},
        {"a collapsed group takes one row", {1, 2, 2, 1}, {}, {1}, {{0, 0}, {0, 0}, {0, 0}, {0, 1}}},
        {"after a group's end", {1, 2, 1}, {{1, 3, LT_EB}}, {}, {{0, 0}, {1, 1}, {2, 0}}},
        // B shares A's band; A's chain A1 -> A2 reaches B's member's column,
        // so B's block stands below A's.
        {"blocks of one band do not overlap",
         {1, 2, 2, 1, 2, 1},
         {{2, 3, LT_EB}, {1, 4, LT_BB}, {6, 4, LT_EB}},
         {},
         {{0, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 3}, {0, 4}}},
    };
    for (const Case& c : cases) {
        // A new model for each case, so no cell is left over from the one before.
        CDiagramModel model;
        Build(model, c.levels, c.links, c.collapsed);
        AutoPlace(model);
        for (size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(Cell(model, int(i) + 1), c.cells[i]) << c.label << ", job " << i + 1;
    }
}

TEST(AutoPlacement, ALinkIntoItsOwnGroupIsNoDagAndMovesNothing)
{
    // Job 3 is a member of job 1. A member has to stand right of its group, while the end-to-begin
    // link asks for the group to stand right of job 3, so no order can satisfy both.
    CDiagramModel model;
    Build(model, {1, 2, 2}, {{2, 3, LT_EB}});
    AutoPlace(model);
    // A plan that can be placed comes first, so the jobs have cells of their own to compare with
    // after the refusal.
    const auto before = std::vector{Cell(model, 1), Cell(model, 2), Cell(model, 3)};
    // Builds on the same model, so the final comparison also needs the second Build to keep the
    // cells of jobs it already knows.
    Build(model, {1, 2, 2}, {{3, 1, LT_EB}});
    try {
        AutoPlace(model);
        FAIL() << "a cycle was placed";
    } catch (const boost::not_a_dag& e) {
        EXPECT_STREQ(e.what(), "The graph must be a DAG.");
    }
    EXPECT_EQ((std::vector{Cell(model, 1), Cell(model, 2), Cell(model, 3)}), before);
}

TEST(AutoPlacement, EmptyPlanPlacesNothing)
{
    CDiagramModel model;
    Build(model, {}, {});
    AutoPlace(model);
    EXPECT_EQ(model.RootNode().subtreeHeight, 0);
    // The root stays one row above the first, which lets top-level jobs in row 0 lie strictly
    // below their parent.
    EXPECT_EQ(model.RootNode().row, -1);
}

// Seeded random plans: nested groups, links of every type between jobs of
// which neither holds the other, forward in line order, groups expanded at
// random.
TEST(AutoPlacement, InvariantsHoldOnRandomPlans)
{
    // The seed is fixed and the numbers are reduced with % rather than a library distribution,
    // whose results may differ between implementations. A failing round therefore comes up again
    // on the next run.
    std::mt19937 random(20261214);
    for (int round = 0; round < 60; ++round) {
        const int jobs = 2 + int(random() % 30);
        std::vector<int> levels{1};
        // Each level differs from the one before by at most one and never falls below 1, so no job
        // skips a level on the way down.
        for (int i = 1; i < jobs; ++i)
            levels.push_back(std::max(1, levels.back() + int(random() % 3) - 1));
        // The last job of each subtree, to keep links off nested pairs.
        std::vector<int> subtreeEnd(size_t(jobs), 0);
        // For levels 1, 2, 2, 1 the ends are 2, 1, 2, 3 as indices: the first job's subtree
        // reaches the third, and the others hold only themselves.
        for (int i = 0; i < jobs; ++i) {
            int j = i + 1;
            while (j < jobs && levels[size_t(j)] > levels[size_t(i)])
                ++j;
            subtreeEnd[size_t(i)] = j - 1;
        }
        std::vector<Link> links;
        for (int k = 0; k < jobs; ++k) {
            const int from = int(random() % jobs), to = int(random() % jobs);
            // A target past the subtree's end is neither the job itself nor one of its members,
            // and it cannot be its group, since groups come earlier. All links thus run forward
            // and form no cycle. The same pair may still be drawn twice.
            if (to > subtreeEnd[size_t(from)])
                links.push_back({from + 1, to + 1, int32_t(random() % 4)});
        }
        std::vector<int> collapsed;
        for (int i = 0; i < jobs; ++i)
            if (random() % 4 == 0)
                collapsed.push_back(i + 1);
        CDiagramModel model;
        Build(model, levels, links, collapsed);
        // Hidden jobs keep their cells.
        for (int i = 1; i <= jobs; ++i) {
            JobNode* node = model.FindNode(PlacedJob(i));
            // Every job gets a cell of its own as a marker, so a hidden job that was moved shows
            // up below.
            node->column = 1000 + i;
            node->row = 2000 + i;
        }
        AutoPlace(model);

        std::map<std::pair<int, int>, int> taken;
        for (int i = 1; i <= jobs; ++i) {
            JobNode* node = model.FindNode(PlacedJob(i));
            if (!node->visible) {
                EXPECT_EQ(node->column, 1000 + i) << "round " << round;
                continue;
            }
            // The map keeps the first job in each cell, so a clash can name both jobs. Hidden jobs
            // were skipped above and may share cells.
            const auto [it, fresh] = taken.emplace(std::pair{node->column, node->row}, i);
            EXPECT_TRUE(fresh) << "round " << round << ": jobs " << it->second << " and " << i << " share a cell";
            const DiagramVertex parent = model.Parent(node->vertex);
            // A top-level job is compared with the root, so the root must lie left of column 0 and
            // above row 0.
            const JobNode& group = *model.Graph()[parent].node;
            EXPECT_GT(node->column, group.column) << "round " << round << ", job " << i;
            EXPECT_GT(node->row, group.row) << "round " << round << ", job " << i;
        }
        for (const Link& l : links) {
            const JobNode* from = model.FindNode(PlacedJob(l.from));
            const JobNode* to = model.FindNode(PlacedJob(l.to));
            if (!from->visible || !to->visible)
                continue;
            // Only an end-to-begin link demands a later column; the other types also allow the
            // same one. Links with a hidden end are passed over, because that end still holds its
            // marker cell.
            if (l.type == LT_EB)
                EXPECT_GT(to->column, from->column) << "round " << round << ": " << l.from << " -> " << l.to;
            else
                EXPECT_GE(to->column, from->column) << "round " << round << ": " << l.from << " -> " << l.to;
        }
    }
}

}  // namespace
}  // namespace nodrel::test
