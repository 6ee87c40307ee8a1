// The request passes: the order and positions of the requests, the answers
// that make a job be asked again, the stored results and the protocol errors.
#include "GraphFixture.h"

#include <climits>

namespace mathtest {
namespace {

class GraphWeight : public GraphFixture {};

using Requests = std::vector<Request>;
constexpr uint32_t kRoot = 0;
constexpr uint32_t A = 1, B = 2, C = 3, D = 4;

TEST_F(GraphWeight, RootAloneIsAskedOncePerPass)
{
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_EQ(caller.requests, (Requests{{kRoot, 0, 0, 0}, {kRoot, 0, 0, 0}, {kRoot, 0, 0, 1}}));
    EXPECT_EQ(Len(), 0);
}

TEST_F(GraphWeight, RootLengthIgnoresWhatTheCallerAnswersForIt)
{
    caller.special = [](const Request& r, Placement& p) {
        p = {5, 50};
        return r.id == kRoot;
    };
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_EQ(Len(), 0);
}

TEST_F(GraphWeight, FinishToStartChain)
{
    AddNodes({Job(A), Job(B)});
    AddLinks({Link(A, B, LT_EB)});
    caller.durations = {{A, 10}, {B, 5}};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_EQ(caller.requests, (Requests{
                                   {kRoot, 0, 0, 0}, {A, 0, 0, 0}, {B, 0, 10, 0},        // early
                                   {kRoot, 0, -15, 0}, {B, 0, -15, 0}, {A, 0, -10, 0},   // late
                                   {kRoot, 0, 0, 1}, {A, 0, 0, 1}, {B, 0, 10, 1},        // final
                               }));
    EXPECT_EQ(Len(), 15);
    const DGNodeWeight b = Node(B);
    EXPECT_EQ(b.guidID, Id(B));
    EXPECT_EQ(b.iSide, JS_EARLY);
    EXPECT_EQ((std::vector<int>{b.iBegin, b.iEnd, b.iBeginEarly, b.iEndEarly, b.iBeginLate, b.iEndLate,
                                b.iCritPath}),
              (std::vector<int>{10, 15, 10, 15, 10, 15, 1}));
}

TEST_F(GraphWeight, WhereEachLinkTypeAsksTheSecondJob)
{
    // A is placed at (3, 10): begin 3 from a start-to-start predecessor P.
    struct Case {
        LinkType type;
        int firstPosition;   // where B is asked first
        int secondPosition;  // where B is asked again; 0 when it is not
        int bBegin, bEnd;    // B's early dates (duration 4)
    };
    const Case cases[] = {
        {LT_EB, 10, 0, 10, 14},
        {LT_BB, 3, 0, 3, 7},
        {LT_EE, 0, -10, 6, 10},
        {LT_BE, 0, 0, 0, 4},  // must end after 3: ending at 4 already does
    };
    for (const Case& c : cases) {
        ASSERT_EQ(form->RemoveAll(), S_OK);
        AddNodes({Job(A), Job(B), Job(C)});
        AddLinks({Link(C, A, LT_BB), Link(A, B, c.type)});
        caller.durations = {{A, 7}, {B, 4}, {C, 1}};
        caller.special = [](const Request& r, Placement& p) {
            p = {3, 10};
            return r.id == A && r.position >= 0;
        };
        ASSERT_EQ(caller.Run(weight), S_FALSE) << c.type;
        Requests early;
        for (const Request& r : caller.requests) {
            if (r.id == B && r.checkConflict == 0 && (early.empty() || early.back().position >= 0))
                early.push_back(r);
        }
        ASSERT_FALSE(early.empty()) << c.type;
        EXPECT_EQ(early[0].position, c.firstPosition) << c.type;
        if (c.secondPosition != 0) {
            ASSERT_GE(early.size(), 2u) << c.type;
            EXPECT_EQ(early[1].position, c.secondPosition) << c.type;
        }
        const DGNodeWeight b = Node(B);
        EXPECT_EQ(b.iBeginEarly, c.bBegin) << c.type;
        EXPECT_EQ(b.iEndEarly, c.bEnd) << c.type;
    }
}

TEST_F(GraphWeight, EndToEndAsksAgainFromTheRequiredEnd)
{
    AddNodes({Job(A), Job(B)});
    AddLinks({Link(A, B, LT_EE)});
    caller.durations = {{A, 10}, {B, 4}};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_EQ(caller.requests, (Requests{
                                   {kRoot, 0, 0, 0}, {A, 0, 0, 0}, {B, 0, 0, 0}, {B, 0, -10, 0},
                                   {kRoot, 0, -10, 0}, {B, 0, -10, 0}, {A, 0, -10, 0},
                                   {kRoot, 0, 0, 1}, {A, 0, 0, 1}, {B, 0, 0, 1}, {B, 0, -10, 1},
                               }));
    const DGNodeWeight b = Node(B);
    EXPECT_EQ((std::vector<int>{b.iBegin, b.iEnd, b.iBeginEarly, b.iEndEarly}), (std::vector<int>{6, 10, 6, 10}));
}

TEST_F(GraphWeight, LateBeginLaterThanSuccessorsAllowIsAskedAgainForward)
{
    // B must not begin before A begins; A's late begin is bound by B's.
    AddNodes({Job(A), Job(B)});
    AddLinks({Link(A, B, LT_BB)});
    caller.durations = {{A, 2}, {B, 10}};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    const Requests late(caller.requests.begin() + 3, caller.requests.begin() + 7);
    EXPECT_EQ(late, (Requests{{kRoot, 0, -10, 0}, {B, 0, -10, 0}, {A, 0, -10, 0}, {A, 0, 0, 0}}));
    const DGNodeWeight a = Node(A);
    EXPECT_EQ((std::vector<int>{a.iBeginLate, a.iEndLate, a.iCritPath}), (std::vector<int>{0, 2, 1}));
}

TEST_F(GraphWeight, MinusOneLeavesTheComputedDates)
{
    AddNodes({Job(A), Job(B)});
    AddLinks({Link(A, B)});
    caller.durations = {{A, 10}, {B, 5}};
    caller.special = [](const Request& r, Placement& p) {
        p = {-1, -1};
        return r.id == B;
    };
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    // Forward: begin from A's end, end from the rule (= begin); backward:
    // both ends from the project end.
    const DGNodeWeight b = Node(B);
    EXPECT_EQ((std::vector<int>{b.iBegin, b.iEnd, b.iBeginEarly, b.iEndEarly, b.iBeginLate, b.iEndLate}),
              (std::vector<int>{10, 10, 10, 10, 10, 10}));
    EXPECT_EQ(Len(), 10);
}

TEST_F(GraphWeight, LaterJobTakesItsLateDatesWithoutAFinalRequest)
{
    AddNodes({Job(A), Job(B, 0, JS_LATER), Job(C)});
    AddLinks({Link(A, C), Link(B, C)});
    caller.durations = {{A, 5}, {B, 2}, {C, 1}};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    for (const Request& r : caller.requests)
        EXPECT_FALSE(r.id == B && r.checkConflict) << r;
    const DGNodeWeight b = Node(B);
    EXPECT_EQ((std::vector<int>{b.iBegin, b.iEnd, b.iBeginEarly, b.iEndEarly, b.iBeginLate, b.iEndLate}),
              (std::vector<int>{3, 5, 0, 2, 3, 5}));
    EXPECT_EQ(Node(C).iBegin, 5);
}

TEST_F(GraphWeight, CriticalFlagsOnADiamond)
{
    //      A(5)
    //  S(2)    F(1)
    //      B(3)
    constexpr uint32_t S = 10, F = 11;
    AddNodes({Job(S), Job(A), Job(B), Job(F)});
    AddLinks({Link(S, A), Link(S, B), Link(A, F), Link(B, F)});
    caller.durations = {{S, 2}, {A, 5}, {B, 3}, {F, 1}};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_EQ(Len(), 8);
    struct Expected {
        uint32_t id;
        int beginEarly, endEarly, beginLate, endLate, critical;
    };
    for (const Expected& e : {Expected{S, 0, 2, 0, 2, 1}, Expected{A, 2, 7, 2, 7, 1}, Expected{B, 2, 5, 4, 7, 0},
                              Expected{F, 7, 8, 7, 8, 1}}) {
        const DGNodeWeight w = Node(e.id);
        EXPECT_EQ((std::vector<int>{w.iBeginEarly, w.iEndEarly, w.iBeginLate, w.iEndLate, w.iCritPath}),
                  (std::vector<int>{e.beginEarly, e.endEarly, e.beginLate, e.endLate, e.critical}))
            << "job " << e.id;
    }
    EXPECT_EQ(LinkCritical(S, A), 1);
    EXPECT_EQ(LinkCritical(A, F), 1);
    EXPECT_EQ(LinkCritical(S, B), 0);
    EXPECT_EQ(LinkCritical(B, F), 0);

    DGLinkWeight unknown{};
    unknown.guidBeginNode = Id(S);
    unknown.guidEndNode = Id(F);
    unknown.iType = LT_EB;
    EXPECT_EQ(weight->GetLink(&unknown), E_INVALIDARG);
    unknown.guidEndNode = Id(99);
    EXPECT_EQ(weight->GetLink(&unknown), E_INVALIDARG);
}

TEST_F(GraphWeight, NegativeSlackCountsAsCritical)
{
    // Asked for its late end, B's caller places it at the project start, so
    // B's late dates fall before its early ones.
    AddNodes({Job(A), Job(B)});
    AddLinks({Link(A, B)});
    caller.durations = {{A, 4}, {B, 6}};
    caller.special = [](const Request& r, Placement& p) {
        p = {0, 4};
        return r.id == B && r.position < 0;
    };
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    const DGNodeWeight b = Node(B);
    EXPECT_EQ((std::vector<int>{b.iBeginEarly, b.iEndEarly, b.iBeginLate, b.iEndLate, b.iCritPath}),
              (std::vector<int>{4, 10, 0, 4, 1}));
}

TEST_F(GraphWeight, GroupsSpanTheirChildren)
{
    // G holds C1 (after P) and C2; X follows the group's end.
    constexpr uint32_t G = 20, C1 = 21, C2 = 22, P = 23, X = 24;
    AddNodes({Job(P), Group(G), Job(C1, G), Job(C2, G), Job(X)});
    AddLinks({Link(P, C1), Link(G, X)});
    caller.durations = {{P, 3}, {C1, 4}, {C2, 2}, {X, 5}};
    caller.groups = {G};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    // The group is asked under its own GUID in all three passes (in the
    // backward pass for its end state, from the end its successors allow).
    Requests asked;
    for (const Request& r : caller.requests)
        if (r.id == G)
            asked.push_back(r);
    EXPECT_EQ(asked, (Requests{{G, 0, 0, 0}, {G, 0, -7, 0}, {G, 0, 0, 1}}));

    // Early and final begins are the earliest of the children (C2 at 0), the
    // late begin the earliest late begin of the children (C1 at 3): the
    // group's begin has float, so the group is not critical.
    const DGNodeWeight g = Node(G);
    EXPECT_EQ((std::vector<int>{g.iBeginEarly, g.iEndEarly, g.iBegin, g.iEnd, g.iBeginLate, g.iEndLate}),
              (std::vector<int>{0, 7, 0, 7, 3, 7}));
    EXPECT_EQ(g.iCritPath, 0);
    EXPECT_EQ(Node(X).iBeginEarly, 7);
    EXPECT_EQ(Len(), 12);
    EXPECT_EQ(Node(C1).iCritPath, 1);
    EXPECT_EQ(Node(C2).iCritPath, 0);
    EXPECT_EQ(LinkCritical(P, C1), 1);
    EXPECT_EQ(LinkCritical(G, X), 0);
}

TEST_F(GraphWeight, LinksFromAGroupBeginHoldBackTheirTargets)
{
    // G's only child C starts after P, so the group begins at 4; a
    // start-to-start link from G lets X begin no earlier than that.
    constexpr uint32_t G = 20, C1 = 21, P = 23, X = 24;
    AddNodes({Group(G), Job(C1, G), Job(P), Job(X)});
    AddLinks({Link(P, C1), Link(G, X, LT_BB)});
    caller.durations = {{P, 4}, {C1, 5}, {X, 2}};
    caller.groups = {G};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    const DGNodeWeight x = Node(X);
    EXPECT_EQ((std::vector<int>{x.iBeginEarly, x.iEndEarly, x.iBegin, x.iEnd, x.iBeginLate, x.iEndLate}),
              (std::vector<int>{4, 6, 4, 6, 7, 9}));
    EXPECT_EQ(Node(G).iBeginEarly, 4);
    EXPECT_EQ(Node(G).iCritPath, 1);
    EXPECT_EQ(LinkCritical(G, X, LT_BB), 0);
    EXPECT_EQ(Len(), 9);
}

TEST_F(GraphWeight, EmptyGroupBeginsAtTheLargestInt)
{
    constexpr uint32_t G = 20;
    AddNodes({Group(G), Job(A)});
    caller.durations = {{A, 3}};
    caller.groups = {G};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_EQ(Node(G).iBeginEarly, 2147483647);
    EXPECT_EQ(Node(kRoot).iBeginEarly, 0);
}

TEST_F(GraphWeight, AnEndAtTheSmallestIntIsAskedBackWithoutOverflow)
{
    AddNodes({Job(A), Job(B)});
    AddLinks({Link(A, B, LT_EE)});
    caller.durations = {{A, 1}, {B, 1}};
    caller.special = [](const Request& r, Placement& p) {
        p = {0, INT_MIN};
        return r.id == B && r.position < 0 && !r.checkConflict;
    };
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    // A must end where B ends: "end at INT_MIN" cannot be negated, so it is
    // sent as the largest position.
    bool asked = false;
    for (const Request& r : caller.requests)
        asked = asked || (r.id == A && r.position == INT_MAX);
    EXPECT_TRUE(asked);
}

TEST_F(GraphWeight, ProtocolErrors)
{
    AddNodes({Job(A)});
    GUID id;
    LONG isLink, conflict;
    int position;
    EXPECT_EQ(weight->AnsRequest(0, 0), E_UNEXPECTED);
    EXPECT_EQ(weight->GetRequest(nullptr, &isLink, &position, &conflict), E_POINTER);
    EXPECT_EQ(weight->GetRequest(&id, nullptr, &position, &conflict), E_POINTER);
    EXPECT_EQ(weight->GetRequest(&id, &isLink, nullptr, &conflict), E_POINTER);
    EXPECT_EQ(weight->GetRequest(&id, &isLink, &position, nullptr), E_POINTER);
    EXPECT_EQ(weight->GetNode(nullptr), E_POINTER);
    EXPECT_EQ(weight->GetLink(nullptr), E_POINTER);
    EXPECT_EQ(weight->GetLen(nullptr), E_POINTER);

    ASSERT_EQ(weight->GetRequest(&id, &isLink, &position, &conflict), S_OK);
    EXPECT_EQ(weight->GetRequest(&id, &isLink, &position, &conflict), E_UNEXPECTED);
    EXPECT_EQ(weight->AnsRequest(-1, -1), S_OK);
    EXPECT_EQ(weight->AnsRequest(-1, -1), E_UNEXPECTED);
    // The run goes on where it was.
    ASSERT_EQ(weight->GetRequest(&id, &isLink, &position, &conflict), S_OK);
    EXPECT_EQ(id, Id(A));
}

TEST_F(GraphWeight, ResultsChangeOnlyWhenARunCompletes)
{
    AddNodes({Job(A)});
    caller.durations = {{A, 8}};
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    ASSERT_EQ(Len(), 8);

    // Half a run with other answers stores nothing.
    GUID id;
    LONG isLink, conflict;
    int position;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(weight->GetRequest(&id, &isLink, &position, &conflict), S_OK);
        ASSERT_EQ(weight->AnsRequest(0, 30), S_OK);
    }
    EXPECT_EQ(Len(), 8);
    EXPECT_EQ(Node(A).iEndEarly, 8);

    // A job added since has zeros until the next run.
    AddNodes({Job(B)});
    EXPECT_EQ(Node(B).iEndEarly, 0);
    caller.durations[B] = 12;
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_EQ(Len(), 12);
    // Another run after the end prepares again and gives the same results.
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    EXPECT_EQ(Len(), 12);
}

}  // namespace
}  // namespace mathtest
