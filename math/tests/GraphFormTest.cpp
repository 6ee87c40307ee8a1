// Building the graph: nodes under their groups, links and their refusals,
// deleting links and emptying the graph.
#include "GraphFixture.h"

namespace mathtest {
namespace {

// Builds graphs through the form interface and reads the outcome back through its return codes,
// the weight interface and scripted runs. In these tests S_FALSE marks a link that is refused
// because its key is taken or because it ends at a group's end, while E_INVALIDARG marks a null
// pointer or something the graph cannot find. The case tables run from top to bottom on one graph,
// so a case may depend on those above it and their order must be kept.
class GraphForm : public GraphFixture {};

TEST_F(GraphForm, NewObjectHoldsOnlyTheRoot)
{
    DGNodeWeight root{};
    // Preset to a value the root never has here, so the 0 expected below must come from the call.
    root.iCritPath = -1;
    ASSERT_EQ(weight->GetNode(&root), S_OK);
    EXPECT_EQ(root.guidID, GUID_NULL);
    EXPECT_EQ(root.guidParentID, GUID_NULL);
    EXPECT_EQ(root.bGroup, 1);
    EXPECT_EQ(root.iSide, JS_FIXED);
    EXPECT_EQ(root.iEndEarly, 0);
    EXPECT_EQ(root.iCritPath, 0);
    EXPECT_EQ(Len(), 0);

    // The root is the only vertex: one request per pass.
    EXPECT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_EQ(caller.requests.size(), 3u);
}

TEST_F(GraphForm, NodesFindTheirParents)
{
    struct Case {
        const char* what;
        DGNode node;
        HRESULT expected;
    };
    // A parent has to be in the graph before its child: job 3 is accepted because group 2 was
    // added one case earlier, while nothing ever adds 99. The second job 1 is stored as a vertex
    // of its own, inside group 2.
    const Case cases[] = {
        {"top-level job under the all-zero parent", Job(1), S_OK},
        {"group at the top level", Group(2), S_OK},
        {"job inside the group", Job(3, 2), S_OK},
        {"parent that names no vertex", Job(4, 99), E_INVALIDARG},
        {"second node with an existing GUID", Job(1, 2), S_OK},
    };
    for (const Case& c : cases) {
        DGNode n = c.node;
        EXPECT_EQ(form->AddNode(&n), c.expected) << c.what;
    }
    EXPECT_EQ(form->AddNode(nullptr), E_INVALIDARG);

    // Lookups find the first node of a GUID: job 1 stays at the top level,
    // also when read right after job 3, the vertex before its copy.
    EXPECT_EQ(Node(1).guidParentID, GUID_NULL);
    // The root is vertex 0, job 1 is 1, group 2 is 2, job 3 is 3 and the copy of job 1 is 4.
    // Finding job 3 leaves the store's lookup hint at 4, where the GUID matches but is not the
    // first of its kind, so the next read must still reach vertex 1.
    EXPECT_EQ(Node(3).guidParentID, Id(2));
    EXPECT_EQ(Node(1).guidParentID, GUID_NULL);
    DGNodeWeight missing{};
    missing.guidID = Id(4);
    EXPECT_EQ(weight->GetNode(&missing), E_INVALIDARG);
}

TEST_F(GraphForm, LinksAreAcceptedOrRefused)
{
    AddNodes({Job(1), Job(2), Group(3), Job(4, 3)});
    struct Case {
        const char* what;
        DGLink link;
        HRESULT expected;
    };
    // A key is made of begin job, end job and type; the delay is no part of it, so a delayed 1->2
    // collides with the plain one. The key of 1->78 stays taken although that link was refused for
    // its missing job, which is why the second try gives S_FALSE instead of E_INVALIDARG.
    const Case cases[] = {
        {"finish to start", Link(1, 2, LT_EB), S_OK},
        {"the same link again", Link(1, 2, LT_EB), S_FALSE},
        {"same jobs, another type", Link(1, 2, LT_BB), S_OK},
        {"same jobs, delayed: still the same key", Link(1, 2, LT_EB, true), S_FALSE},
        {"begin to begin into a group", Link(1, 3, LT_BB), S_OK},
        {"end to begin into a group", Link(1, 3, LT_EB), S_OK},
        {"begin to end into a group", Link(2, 3, LT_BE), S_FALSE},
        {"end to end into a group", Link(2, 3, LT_EE), S_FALSE},
        {"delayed end to end into a group", Link(4, 3, LT_EE, true), S_FALSE},
        {"unknown begin job", Link(77, 1, LT_EB), E_INVALIDARG},
        {"unknown end job", Link(1, 78, LT_EB), E_INVALIDARG},
        {"unknown end job again: its key is taken", Link(1, 78, LT_EB), S_FALSE},
    };
    for (const Case& c : cases) {
        DGLink l = c.link;
        EXPECT_EQ(form->AddLink(&l), c.expected) << c.what;
    }
    EXPECT_EQ(form->AddLink(nullptr), E_INVALIDARG);
}

TEST_F(GraphForm, DeletingLinks)
{
    AddNodes({Job(1), Job(2), Job(3)});
    AddLinks({Link(1, 2, LT_EB), Link(1, 2, LT_BB), Link(2, 3, LT_EB, true, 50)});
    struct Case {
        const char* what;
        DGLink link;
        HRESULT expected;
    };
    // The link 2->3 was added as delayed with GUID 50 but is deleted by a record with neither:
    // jobs and type are enough to find it.
    const Case cases[] = {
        {"an existing link", Link(1, 2, LT_EB), S_OK},
        {"the same link once more", Link(1, 2, LT_EB), E_INVALIDARG},
        {"a type that was never added", Link(1, 2, LT_EE), E_INVALIDARG},
        {"unknown begin job", Link(70, 2, LT_EB), E_INVALIDARG},
        {"unknown end job", Link(1, 71, LT_EB), E_INVALIDARG},
        {"a delayed link", Link(2, 3, LT_EB), S_OK},
        {"the delayed link once more", Link(2, 3, LT_EB), E_INVALIDARG},
    };
    for (const Case& c : cases) {
        DGLink l = c.link;
        EXPECT_EQ(form->DelLink(&l), c.expected) << c.what;
    }
    EXPECT_EQ(form->DelLink(nullptr), E_INVALIDARG);

    // A deleted link frees its key; the other type of the same pair stays.
    DGLink again = Link(1, 2, LT_EB);
    EXPECT_EQ(form->AddLink(&again), S_OK);
    DGLink other = Link(1, 2, LT_BB);
    EXPECT_EQ(form->AddLink(&other), S_FALSE);
}

TEST_F(GraphForm, LinksAddedAfterLookupsAreFound)
{
    AddNodes({Job(1), Job(2), Job(3), Job(4)});
    AddLinks({Link(1, 2, LT_EB), Link(2, 3, LT_EB)});
    // Read out of their order, so that the lookups go through the index.
    LinkCritical(2, 3);
    LinkCritical(1, 2);
    // The reads above have already built the edge index, so these new edges are found only if
    // adding them brings the index up to date or marks it stale.
    AddLinks({Link(3, 4, LT_EB), Link(1, 3, LT_BB), Link(1, 2, LT_EE)});
    struct Case {
        uint32_t from, to;
        LinkType type;
    };
    const Case cases[] = {{1, 3, LT_BB}, {3, 4, LT_EB}, {1, 2, LT_EE}, {2, 3, LT_EB}};
    // The returned value is not needed; the EXPECT inside LinkCritical fails when the edge is not
    // found.
    for (const Case& c : cases)
        LinkCritical(c.from, c.to, c.type);
    // Each deletion takes an edge out of the list, and the links of the later cases must still be
    // found at their new places. Afterwards 1->2 of type LT_EB is the one link left.
    for (const Case& c : cases) {
        DGLink l = Link(c.from, c.to, c.type);
        EXPECT_EQ(form->DelLink(&l), S_OK) << c.from << "->" << c.to;
    }
    DGLink again = Link(3, 4, LT_EB);
    EXPECT_EQ(form->AddLink(&again), S_OK);
    LinkCritical(1, 2);
    LinkCritical(3, 4);
}

TEST_F(GraphForm, DeletingALinkToAMissingJobFreesItsKey)
{
    AddNodes({Job(1)});
    DGLink l = Link(1, 2);
    EXPECT_EQ(form->AddLink(&l), E_INVALIDARG);
    EXPECT_EQ(form->AddLink(&l), S_FALSE);
    // The call reports that job 2 is unknown, yet it releases the key that the refused AddLink had
    // left taken. Without that, the last AddLink would give S_FALSE even with job 2 present.
    EXPECT_EQ(form->DelLink(&l), E_INVALIDARG);
    AddNodes({Job(2)});
    EXPECT_EQ(form->AddLink(&l), S_OK);
}

TEST_F(GraphForm, DelayedLinkIsAskedAsAJobOfItsOwn)
{
    AddNodes({Job(1), Job(2)});
    AddLinks({Link(1, 2, LT_EB, true, 50)});
    caller.durations = {{1, 3}, {2, 4}, {50, 2}};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    // The graph has four vertices, the root, two jobs and the link, so the first four requests
    // make up the forward pass.
    const std::vector<Request> forward(caller.requests.begin(), caller.requests.begin() + 4);
    // Job 1 takes 0 to 3, the link is asked at 3 and takes 2, and job 2 is asked at 5 and ends at
    // 9. The link vertex was added last but is asked between its two jobs: requests follow the
    // dependencies, not the order of adding.
    EXPECT_EQ(forward, (std::vector<Request>{{0, 0, 0, 0}, {1, 0, 0, 0}, {50, 1, 3, 0}, {2, 0, 5, 0}}));
    EXPECT_EQ(Len(), 9);
    EXPECT_EQ(LinkCritical(1, 2), 1);

    // Deleting it takes the link vertex out of the following runs.
    DGLink l = Link(1, 2, LT_EB);
    ASSERT_EQ(form->DelLink(&l), S_OK);
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    for (const Request& r : caller.requests)
        EXPECT_EQ(r.isLink, 0) << r;
    // With nothing between them both jobs begin at 0, and the longer one gives max(3, 4) = 4.
    EXPECT_EQ(Len(), 4);
}

TEST_F(GraphForm, RemoveAllLeavesTheRootAlone)
{
    AddNodes({Group(1), Job(2, 1)});
    // A link from a child to its own group closes a cycle, so the S_OK of the check further down
    // also shows that RemoveAll took the link away.
    AddLinks({Link(2, 1, LT_EB)});
    ASSERT_EQ(form->RemoveAll(), S_OK);
    DGNodeWeight gone{};
    gone.guidID = Id(2);
    EXPECT_EQ(weight->GetNode(&gone), E_INVALIDARG);
    EXPECT_EQ(check->CheckCorrectness(), S_OK);
    // Keys went with the links: the same link can be added again.
    AddNodes({Job(2), Job(3)});
    DGLink l = Link(2, 3);
    EXPECT_EQ(form->AddLink(&l), S_OK);
}

}  // namespace
}  // namespace mathtest
