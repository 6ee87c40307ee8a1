// The diagram model kept in line with the plan's job and link lines: the
// hierarchy from outline levels, nodes that survive a synchronisation, jobs
// that vanish with their members and references, link edges and the boxes'
// texts.
#include "model/DiagramModel.h"

#include <gtest/gtest.h>

#include <kvcom/module.h>

namespace nodrel::test {
namespace {

// Feeds CDiagramModel hand-made job and link lines and checks the graph that results, with no
// window or host involved. Jobs and link lines take their ids from two separate ranges of Data1,
// so a job number can be read back from an id by subtraction and a link line is never mistaken for
// a job. Lines turns outline levels into job lines and Parents reads the hierarchy back as job
// numbers. Where a test uses links, SyncJobs runs before SyncLinks, because synchronising the jobs
// drops the link edges.
GUID ModelJob(int n) { return GUID{uint32_t(0x10000000 + n), 0, 0, {}}; }
GUID ModelLinkLine(int n) { return GUID{uint32_t(0x20000000 + n), 0, 0, {}}; }

// The job number of each job's parent (0 for the root), in line order.
std::vector<int> Parents(const CDiagramModel& model, int jobs)
{
    std::vector<int> parents;
    for (int n = 1; n <= jobs; ++n) {
        JobNode* node = model.FindNode(ModelJob(n));
        if (!node) {
            // A missing job gets -1 instead of being skipped, so entry n - 1 still belongs to job
            // n and a lost job shows up as a mismatch in its own place.
            parents.push_back(-1);
            continue;
        }
        const DiagramVertex parent = model.Parent(node->vertex);
        // The root is no job, so it is recognised by its vertex before an id is turned into a
        // number. For a parent with Data1 0x10000002 the subtraction gives 2.
        parents.push_back(parent == model.Root() ? 0 : int(model.Graph()[parent].node->lineID.Data1 - 0x10000000));
    }
    return parents;
}

// Numbers the jobs from 1 by position, so a second call with as many levels names the same jobs
// again. The tests that synchronise twice need this to find their nodes kept.
std::vector<JobLineInfo> Lines(std::initializer_list<int> levels)
{
    std::vector<JobLineInfo> lines;
    int n = 1;
    for (int level : levels)
        lines.push_back({ModelJob(n++), level});
    return lines;
}

// A job hangs under the nearest earlier line with a smaller level, or under the root if there is
// none. In 1, 2, 3, 2 the last job passes over jobs 3 and 2 and lands under job 1.
TEST(DiagramModel, OutlineLevelsMakeTheHierarchy)
{
    struct Case {
        const char* label;
        std::initializer_list<int> levels;
        // One entry for each level: its length is also the number of jobs looked up and the
        // expected job count.
        std::vector<int> parents;
    };
    const Case cases[] = {
        {"flat", {1, 1, 1}, {0, 0, 0}},
        {"the fixture plan", {1, 2, 2, 1, 1}, {0, 1, 1, 0, 0}},
        {"deeper and back two levels", {1, 2, 3, 1, 2}, {0, 1, 2, 0, 4}},
        {"back one level", {1, 2, 3, 2}, {0, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        CDiagramModel model;
        model.SyncJobs(Lines(c.levels));
        EXPECT_EQ(Parents(model, int(c.parents.size())), c.parents) << c.label;
        EXPECT_EQ(model.JobCount(), c.parents.size()) << c.label;
    }
}

TEST(DiagramModel, JobMovedDeeperHangsUnderThePreviousJobWhichBecomesAGroup)
{
    CDiagramModel model;
    model.SyncJobs(Lines({1, 2, 2, 1, 1}));
    // The pointer is held across the second synchronisation, so comparing it afterwards shows that
    // the node itself was kept and not rebuilt with equal values.
    JobNode* kept = model.FindNode(ModelJob(5));
    kept->column = 7;
    kept->placed = true;
    model.SyncJobs(Lines({1, 2, 2, 1, 2}));
    // Depth, subtree height and sibling index are read only after this call, which follows the
    // change of levels.
    model.UpdateHierarchy();
    EXPECT_EQ(Parents(model, 5), (std::vector<int>{0, 1, 1, 0, 4}));
    EXPECT_EQ(model.FindNode(ModelJob(5)), kept) << "the node survives with its cell";
    EXPECT_EQ(kept->column, 7);
    // Height counts the levels below a node: job 4 now holds job 5, so 1. The root has jobs and
    // their members below it, so 2. Depth counts from the root, which puts job 4 at 1 and job 5 at
    // 2.
    EXPECT_EQ(model.FindNode(ModelJob(4))->subtreeHeight, 1);
    EXPECT_EQ(model.FindNode(ModelJob(4))->depth, 1);
    EXPECT_EQ(kept->depth, 2);
    // Sibling indexes start at 0 within the parent, so the second member of job 1 has 1.
    EXPECT_EQ(model.FindNode(ModelJob(3))->siblingIndex, 1);
    EXPECT_EQ(model.RootNode().subtreeHeight, 2);
    EXPECT_EQ(model.RootNode().column, -1);
    EXPECT_TRUE(model.RootNode().expanded && model.RootNode().visible);
}

TEST(DiagramModel, DeletedJobTakesItsMembersEdgesAndReferences)
{
    CDiagramModel model;
    model.SyncJobs(Lines({1, 2, 2, 1, 1}));
    model.SyncLinks({{ModelLinkLine(1), ModelJob(2), ModelJob(4), 0, 0}, {ModelLinkLine(2), ModelJob(4), ModelJob(5), {}, {}}});
    ASSERT_EQ(model.Links().size(), 2u);
    JobNode* group = model.FindNode(ModelJob(1));
    model.selectedJobs.insert(group);
    model.selectedJobs.insert(model.FindNode(ModelJob(5)));
    model.dragAnchor = model.FindNode(ModelJob(2));
    // Selection, drag anchor and link start are plain node pointers kept in the model. They have
    // to be dropped together with the node, or they would point at a job that is gone.
    model.linkStart = group;

    // The group's line is deleted and its members' lines with it.
    std::vector<JobLineInfo> lines = {{ModelJob(4), 1}, {ModelJob(5), 1}};
    model.SyncJobs(lines);
    // The same two link lines come again although job 2 no longer exists. The first finds only one
    // of its ends and makes no edge, the second still joins jobs 4 and 5.
    model.SyncLinks({{ModelLinkLine(1), ModelJob(2), ModelJob(4), 0, 0}, {ModelLinkLine(2), ModelJob(4), ModelJob(5), {}, {}}});
    EXPECT_EQ(model.JobCount(), 2u);
    EXPECT_EQ(model.FindNode(ModelJob(1)), nullptr);
    EXPECT_EQ(model.FindNode(ModelJob(2)), nullptr);
    // Two jobs and the root, which has a vertex of its own.
    EXPECT_EQ(boost::num_vertices(model.Graph()), 3u);
    EXPECT_EQ(model.dragAnchor, nullptr);
    EXPECT_EQ(model.linkStart, nullptr);
    // Jobs 1 and 5 were selected, and only job 5 still has a line.
    EXPECT_EQ(model.selectedJobs.size(), 1u);
    ASSERT_EQ(model.Links().size(), 1u) << "a link to a job outside the view makes no edge";
    EXPECT_TRUE(model.HasLinks());
}

TEST(DiagramModel, LinksTakeTheirTypeAndCriticalFlagOrTheDefaults)
{
    CDiagramModel model;
    model.SyncJobs(Lines({1, 1, 1}));
    model.SyncLinks({{ModelLinkLine(1), ModelJob(1), ModelJob(2), LT_BB, 1},
                     {ModelLinkLine(2), ModelJob(1), ModelJob(2), {}, {}},
                     {ModelLinkLine(3), ModelJob(2), ModelJob(3), LT_EE, 0},
                     {ModelLinkLine(4), ModelJob(9), ModelJob(3), LT_EE, 0},
                     {ModelLinkLine(5), ModelJob(3), GUID{}, LT_EE, 0}});
    const std::vector<DiagramEdge*> links = model.Links();
    ASSERT_EQ(links.size(), 3u) << "two lines between one pair give two edges";
    struct Expected {
        int line;
        int32_t type;
        bool critical;
    };
    const Expected expected[] = {{1, LT_BB, true}, {2, LT_EB, false}, {3, LT_EE, false}};
    for (const Expected& e : expected) {
        // Edges are looked up by line id, so the test does not depend on the order in which Links
        // returns them.
        auto it = std::find_if(links.begin(), links.end(),
                               [&](const DiagramEdge* d) { return d->lineID == ModelLinkLine(e.line); });
        ASSERT_NE(it, links.end()) << e.line;
        EXPECT_EQ((*it)->linkType, e.type) << e.line;
        EXPECT_EQ((*it)->critical, e.critical) << e.line;
        EXPECT_EQ((*it)->kind, EdgeKind::Link) << e.line;
    }
    // Jobs synchronised again drop every link edge until the links follow.
    model.SyncJobs(Lines({1, 1, 1}));
    EXPECT_TRUE(model.Links().empty());
    model.SyncLinks({});
    EXPECT_FALSE(model.HasLinks());
    EXPECT_EQ(model.Members(model.Root()).size(), 3u) << "hierarchy edges stay";
}

TEST(DiagramModel, BoxTextsAreFilledFromWhatTheViewReadAndSurviveASynchronisation)
{
    CDiagramModel model;
    model.SyncJobs(Lines({1, 2, 1}));
    // Job 1 gets three texts, job 2 two, job 3 is left out, and job 9 is unknown and must not
    // bring a node into being.
    model.SetTexts({{ModelJob(1), {u"1", u"Коробка", u""}, u"1"},
                    {ModelJob(2), {u"2", u"Кладка стен"}, u"2"},
                    {ModelJob(9), {u"not in the model"}, u"9"}});
    const JobNode& group = *model.FindNode(ModelJob(1));
    const std::u16string texts[] = {u"1", u"Коробка", u""};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(group.CellText(i), texts[i]) << i;
    EXPECT_EQ(group.CellText(3), u"") << "beyond the texts";
    EXPECT_EQ(group.number, u"1");
    EXPECT_EQ(group.cellClipped, std::vector<bool>(3, false));
    EXPECT_TRUE(model.FindNode(ModelJob(3))->cellTexts.empty()) << "a job not named keeps its (no) texts";
    EXPECT_EQ(model.FindNode(ModelJob(9)), nullptr);

    // Drawing sets the clip flags; new texts keep them until it draws again,
    // and a cell more starts clear.
    JobNode& member = *model.FindNode(ModelJob(2));
    // The reference stays good over the next SyncJobs because job 2 keeps its line there.
    member.cellClipped[1] = true;
    model.SyncJobs(Lines({1, 2, 1}));
    EXPECT_EQ(member.CellText(1), u"Кладка стен") << "a kept job keeps its texts";
    model.SetTexts({{ModelJob(2), {u"2", u"Кладка стен и перегородок", u"4дн"}, u"2а"}});
    EXPECT_EQ(member.CellText(1), u"Кладка стен и перегородок");
    EXPECT_EQ(member.CellText(2), u"4дн");
    EXPECT_EQ(member.number, u"2а");
    // Job 2 grows from two cells to three: the flags false, true stay as they were and the new
    // third one is false.
    EXPECT_EQ(member.cellClipped, (std::vector<bool>{false, true, false}));
}

TEST(DiagramModel, JobIndexOrdersLineIDsByTheirBytes)
{
    // Data1 little-endian: 0x00000100 has the bytes 00 01 00 00 and comes
    // before 0x00000002 (02 00 00 00) in byte order.
    const GUID a{0x00000100, 0, 0, {}}, b{0x00000002, 0, 0, {}};
    EXPECT_TRUE(GuidBytesLess{}(a, b));
    EXPECT_FALSE(GuidBytesLess{}(b, a));
    // The ids differ only in the first byte of Data4. Compared as signed characters, 0xFF would be
    // -1 and come before 0x01.
    const GUID high{0, 0, 0, {0xFF}}, low{0, 0, 0, {0x01}};
    EXPECT_TRUE(GuidBytesLess{}(low, high)) << "bytes compare unsigned";
}

}  // namespace
}  // namespace nodrel::test
