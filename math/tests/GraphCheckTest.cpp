// The cycle check: which graphs can be scheduled, and how the check meets a
// schedule run in progress.
#include "GraphFixture.h"

namespace mathtest {
namespace {

// Builds small graphs through the form interface and asks the check interface whether they hold a
// cycle: S_OK for none, S_FALSE for one. Groups are tied to their children, so a cycle can close
// through a group as well as through links alone. The later tests mix checks with schedule runs,
// where order matters: a run in progress blocks the check, a change of the graph abandons the run,
// and a failed check bars the next run.
class GraphCheck : public GraphFixture {};

struct CycleCase {
    const char* what;
    std::vector<DGNode> nodes;
    std::vector<DGLink> links;
    HRESULT expected;
};

TEST_F(GraphCheck, FindsCyclesThroughLinksAndGroups)
{
    // Groups 10 and 20 hold jobs 11 and 21; 1, 2 and 3 are top-level jobs.
    const std::vector<DGNode> plan = {Job(1), Job(2), Job(3), Group(10), Job(11, 10), Group(20), Job(21, 20)};
    // The last two cases differ in whether the path returns. With 10->20 and 21->11, job 21 waits
    // for group 20, which waits for the end of group 10, which waits for its child 11, which waits
    // for 21: a circle. With 10->21 and 20->2 the path goes from 10 through 21 and the end of 20
    // to job 2 and stops there.
    const CycleCase cases[] = {
        {"root alone", {}, {}, S_OK},
        {"a chain", plan, {Link(1, 2), Link(2, 3)}, S_OK},
        {"two jobs linked both ways", plan, {Link(1, 2), Link(2, 1)}, S_FALSE},
        {"a loop over three jobs", plan, {Link(1, 2), Link(2, 3), Link(3, 1, LT_BB)}, S_FALSE},
        {"both ways through a delayed link", plan, {Link(1, 2), Link(2, 1, LT_EB, true)}, S_FALSE},
        {"start-to-start both ways", plan, {Link(1, 2, LT_BB), Link(2, 1, LT_BB)}, S_FALSE},
        {"a link onto the job itself is ignored", plan, {Link(1, 1)}, S_OK},
        {"group begin to its own child", plan, {Link(10, 11, LT_BB)}, S_FALSE},
        {"group end to its own child", plan, {Link(10, 11, LT_EB)}, S_FALSE},
        {"child to its own group's begin", plan, {Link(11, 10, LT_EB)}, S_FALSE},
        {"child's begin to its own group's begin", plan, {Link(11, 10, LT_BB)}, S_FALSE},
        {"one target of two group begins", plan, {Link(10, 1, LT_BB), Link(20, 1, LT_BB)}, S_OK},
        {"group to group and back through children", plan, {Link(10, 20), Link(21, 11)}, S_FALSE},
        {"group to another group's child", plan, {Link(10, 21), Link(20, 2)}, S_OK},
    };
    for (const CycleCase& c : cases) {
        // Several cases use the same link, such as 1->2, so the link keys of the case before must
        // be gone or AddLink would answer S_FALSE.
        ASSERT_EQ(form->RemoveAll(), S_OK);
        for (DGNode n : c.nodes)
            ASSERT_EQ(form->AddNode(&n), S_OK) << c.what;
        for (DGLink l : c.links)
            ASSERT_EQ(form->AddLink(&l), S_OK) << c.what;
        EXPECT_EQ(check->CheckCorrectness(), c.expected) << c.what;
    }
}

TEST_F(GraphCheck, DeletingOneLinkOfACycleMakesTheGraphUsable)
{
    AddNodes({Job(1), Job(2)});
    AddLinks({Link(1, 2), Link(2, 1)});
    EXPECT_EQ(check->CheckCorrectness(), S_FALSE);
    // Asking again without a change must repeat the failure, not report the graph as usable.
    EXPECT_EQ(check->CheckCorrectness(), S_FALSE);
    DGLink l = Link(2, 1);
    ASSERT_EQ(form->DelLink(&l), S_OK);
    EXPECT_EQ(check->CheckCorrectness(), S_OK);
}

TEST_F(GraphCheck, DeletingADelayedLinkBreaksItsCycle)
{
    AddNodes({Job(1), Job(2)});
    AddLinks({Link(1, 2), Link(2, 1, LT_EB, true, 50)});
    ASSERT_EQ(check->CheckCorrectness(), S_FALSE);
    DGLink l = Link(2, 1);  // as the recalculation names it: no link GUID
    ASSERT_EQ(form->DelLink(&l), S_OK);
    EXPECT_EQ(check->CheckCorrectness(), S_OK);
    caller.durations = {{1, 2}, {2, 3}};
    EXPECT_EQ(caller.Run(weight), S_FALSE);
    // Only 1->2 is left: job 1 takes 0 to 2 and job 2 takes 2 to 5.
    EXPECT_EQ(Len(), 5);
}

TEST_F(GraphCheck, AnsweredOnceAndDuringARun)
{
    AddNodes({Job(1)});
    EXPECT_EQ(check->CheckCorrectness(), S_OK);
    EXPECT_EQ(check->CheckCorrectness(), S_OK);
    EXPECT_EQ(State(), 1);

    GUID id;
    LONG isLink, conflict;
    int position;
    ASSERT_EQ(weight->GetRequest(&id, &isLink, &position, &conflict), S_OK);
    EXPECT_EQ(check->CheckCorrectness(), E_UNEXPECTED);
    // The first request is for the root, which is answered (-1, -1) like a group; the next one is
    // for job 1, so the check is tried at two points of the run.
    ASSERT_EQ(weight->AnsRequest(-1, -1), S_OK);
    ASSERT_EQ(weight->GetRequest(&id, &isLink, &position, &conflict), S_OK);
    EXPECT_EQ(check->CheckCorrectness(), E_UNEXPECTED);

    // A change of the graph abandons the run; the next check prepares anew.
    AddNodes({Job(2)});
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(weight->AnsRequest(0, 0), E_UNEXPECTED);
    EXPECT_EQ(check->CheckCorrectness(), S_OK);
}

TEST_F(GraphCheck, ARunAfterAFailedCheckIsRefused)
{
    AddNodes({Job(1), Job(2)});
    AddLinks({Link(1, 2), Link(2, 1)});
    ASSERT_EQ(check->CheckCorrectness(), S_FALSE);
    GUID id;
    LONG isLink, conflict;
    int position;
    EXPECT_EQ(weight->GetRequest(&id, &isLink, &position, &conflict), E_UNEXPECTED);
    EXPECT_EQ(weight->AnsRequest(0, 0), E_UNEXPECTED);
}

TEST_F(GraphCheck, ARunOnAnUntestedCyclicGraphEndsAtOnce)
{
    AddNodes({Job(1), Job(2)});
    caller.durations = {{1, 4}, {2, 6}};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    // Without links both jobs begin at 0, so the longer one sets the length: max(4, 6) = 6.
    ASSERT_EQ(Len(), 6);

    AddLinks({Link(1, 2), Link(2, 1)});
    // No check comes first here, so the run itself meets the cycle. It ends with the same S_FALSE
    // as a complete run; the empty request list tells the two apart.
    EXPECT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_TRUE(caller.requests.empty());
    EXPECT_EQ(Len(), 6);  // the results of the last complete run stay
    GUID id;
    LONG isLink, conflict;
    int position;
    EXPECT_EQ(weight->GetRequest(&id, &isLink, &position, &conflict), E_UNEXPECTED);
}

}  // namespace
}  // namespace mathtest
