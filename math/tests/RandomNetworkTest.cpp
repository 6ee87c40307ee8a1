// Random acyclic networks with fixed durations: the library's early and late
// dates, project length and critical flags must equal those of a textbook
// critical-path computation written here on its own.
#include "GraphFixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <numeric>
#include <random>

namespace mathtest {
namespace {

struct RandomLink {
    int from, to;  // job numbers
    LinkType type;
    int lag;  // > 0: a delayed link with this lag
};

struct RandomNetwork {
    std::vector<int> durations;  // job k has GUID number k + 1
    std::vector<RandomLink> links;
};

// Links only run forward in a random permutation of the jobs, so the network
// has no cycle; the pairs are distinct.
RandomNetwork MakeNetwork(unsigned seed, int jobs, int links, bool mixedTypes)
{
    std::mt19937 rng(seed);
    RandomNetwork net;
    std::uniform_int_distribution<int> duration(0, 20);
    for (int k = 0; k < jobs; ++k)
        net.durations.push_back(duration(rng));
    std::vector<int> rank(static_cast<size_t>(jobs));
    std::iota(rank.begin(), rank.end(), 0);
    std::shuffle(rank.begin(), rank.end(), rng);
    std::uniform_int_distribution<int> pick(0, jobs - 1);
    std::uniform_int_distribution<int> type(0, 3);
    std::uniform_int_distribution<int> lag(0, 3);
    std::vector<std::pair<int, int>> used;
    while (int(net.links.size()) < links) {
        int a = pick(rng), b = pick(rng);
        if (a == b)
            continue;
        if (rank[size_t(a)] > rank[size_t(b)])
            std::swap(a, b);
        if (std::find(used.begin(), used.end(), std::make_pair(a, b)) != used.end())
            continue;
        used.emplace_back(a, b);
        RandomLink l{a, b, LT_EB, 0};
        if (mixedTypes) {
            l.type = LinkType(type(rng));
            l.lag = lag(rng) == 3 ? 1 + lag(rng) : 0;
        }
        net.links.push_back(l);
    }
    return net;
}

// The textbook forward and backward passes over activities with SS/SF/FS/FF
// relations and lags, in a topological order found here by depth-first search.
struct Schedule {
    std::vector<int> es, ef, ls, lf;
    int length = 0;
};

Schedule CriticalPath(const RandomNetwork& net)
{
    const int n = int(net.durations.size());
    std::vector<std::vector<const RandomLink*>> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    for (const RandomLink& l : net.links) {
        out[size_t(l.from)].push_back(&l);
        in[size_t(l.to)].push_back(&l);
    }
    std::vector<int> order;
    std::vector<int> mark(size_t(n), 0);
    std::function<void(int)> visit = [&](int k) {
        if (mark[size_t(k)])
            return;
        mark[size_t(k)] = 1;
        for (const RandomLink* l : out[size_t(k)])
            visit(l->to);
        order.push_back(k);
    };
    for (int k = 0; k < n; ++k)
        visit(k);
    std::reverse(order.begin(), order.end());

    Schedule s;
    s.es.assign(size_t(n), 0);
    s.ef.assign(size_t(n), 0);
    s.ls.assign(size_t(n), 0);
    s.lf.assign(size_t(n), 0);
    const auto& d = net.durations;
    for (int j : order) {
        int start = 0;
        for (const RandomLink* l : in[size_t(j)]) {
            const int i = l->from;
            const int src = ((l->type & 2) ? s.ef[size_t(i)] : s.es[size_t(i)]) + l->lag;
            start = std::max(start, (l->type & 1) ? src - d[size_t(j)] : src);
        }
        s.es[size_t(j)] = start;
        s.ef[size_t(j)] = start + d[size_t(j)];
        s.length = std::max(s.length, s.ef[size_t(j)]);
    }
    for (const RandomLink& l : net.links)
        if (l.lag > 0)
            s.length = std::max(s.length, ((l.type & 2) ? s.ef[size_t(l.from)] : s.es[size_t(l.from)]) + l.lag);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int i = *it;
        int finish = s.length;
        for (const RandomLink* l : out[size_t(i)]) {
            const int j = l->to;
            const int dst = ((l->type & 1) ? s.lf[size_t(j)] : s.ls[size_t(j)]) - l->lag;
            finish = std::min(finish, (l->type & 2) ? dst : dst + d[size_t(i)]);
        }
        s.lf[size_t(i)] = finish;
        s.ls[size_t(i)] = finish - d[size_t(i)];
    }
    return s;
}

class RandomNetworks : public GraphFixture, public ::testing::WithParamInterface<std::tuple<unsigned, bool>> {};

TEST_P(RandomNetworks, MatchTheTextbookCriticalPath)
{
    const auto [seed, mixed] = GetParam();
    const int jobs = 150;
    const RandomNetwork net = MakeNetwork(seed, jobs, 300, mixed);
    for (int k = 0; k < jobs; ++k) {
        DGNode n = Job(uint32_t(k + 1));
        ASSERT_EQ(form->AddNode(&n), S_OK);
        caller.durations[uint32_t(k + 1)] = net.durations[size_t(k)];
    }
    uint32_t linkId = 10000;
    for (const RandomLink& l : net.links) {
        DGLink link = Link(uint32_t(l.from + 1), uint32_t(l.to + 1), l.type, l.lag > 0, ++linkId);
        ASSERT_EQ(form->AddLink(&link), S_OK);
        if (l.lag > 0)
            caller.durations[linkId] = l.lag;
    }
    ASSERT_EQ(check->CheckCorrectness(), S_OK);
    ASSERT_EQ(caller.Run(weight), S_FALSE);

    const Schedule expected = CriticalPath(net);
    EXPECT_EQ(Len(), expected.length);
    std::vector<bool> critical(static_cast<size_t>(jobs));
    for (int k = 0; k < jobs; ++k) {
        const DGNodeWeight w = Node(uint32_t(k + 1));
        const size_t i = size_t(k);
        critical[i] = expected.es[i] == expected.ls[i];
        EXPECT_EQ((std::vector<int>{w.iBeginEarly, w.iEndEarly, w.iBeginLate, w.iEndLate, w.iBegin, w.iEnd}),
                  (std::vector<int>{expected.es[i], expected.ef[i], expected.ls[i], expected.lf[i], expected.es[i],
                                    expected.ef[i]}))
            << "job " << k + 1;
        EXPECT_EQ(w.iCritPath, critical[i] ? 1 : 0) << "job " << k + 1;
    }
    for (const RandomLink& l : net.links) {
        if (l.lag > 0)
            continue;  // a delayed link is critical by its own float, checked through its vertex below
        EXPECT_EQ(LinkCritical(uint32_t(l.from + 1), uint32_t(l.to + 1), l.type),
                  critical[size_t(l.from)] && critical[size_t(l.to)] ? 1 : 0)
            << l.from + 1 << "->" << l.to + 1;
    }
    // A delayed link is an activity of its own from its source side to its
    // target side: critical when it has no float.
    for (const RandomLink& l : net.links) {
        if (l.lag == 0)
            continue;
        const size_t a = size_t(l.from), b = size_t(l.to);
        const int earlyStart = (l.type & 2) ? expected.ef[a] : expected.es[a];
        const int lateFinish =
            std::min(expected.length, (l.type & 1) ? expected.lf[b] : expected.ls[b]);
        EXPECT_EQ(LinkCritical(uint32_t(l.from + 1), uint32_t(l.to + 1), l.type),
                  earlyStart == lateFinish - l.lag ? 1 : 0)
            << "delayed " << l.from + 1 << "->" << l.to + 1;
    }
    // The links read again in their order with some left out (as a reader of
    // the links of a few jobs does), and backwards: the same marks.
    std::vector<int> marks;
    for (const RandomLink& l : net.links)
        marks.push_back(LinkCritical(uint32_t(l.from + 1), uint32_t(l.to + 1), l.type));
    for (size_t step : {2u, 3u, 7u, 20u, 40u})
        for (size_t i = step - 1; i < net.links.size(); i += step) {
            const RandomLink& l = net.links[i];
            EXPECT_EQ(LinkCritical(uint32_t(l.from + 1), uint32_t(l.to + 1), l.type), marks[i]) << "every " << step;
        }
    for (size_t i = net.links.size(); i-- > 0;) {
        const RandomLink& l = net.links[i];
        EXPECT_EQ(LinkCritical(uint32_t(l.from + 1), uint32_t(l.to + 1), l.type), marks[i]) << "backwards";
    }
}

INSTANTIATE_TEST_SUITE_P(FinishToStart, RandomNetworks,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 5u, 6u), ::testing::Values(false)));
INSTANTIATE_TEST_SUITE_P(AllTypesAndLags, RandomNetworks,
                         ::testing::Combine(::testing::Values(11u, 12u, 13u, 14u, 15u, 16u), ::testing::Values(true)));


// ---------------------------------------------------------------------------
// Nested groups, links from and to groups, delayed links, late jobs and links
// that close cycles (checked and taken out again, as the recalculation does):
// every request the caller sees, in order, and every result read back are
// folded into one fingerprint per plan. The fingerprints were taken from the
// library when its answers were last known good; a change of the order of
// requests, of a position asked or of a result changes them.

namespace fingerprint {

struct Hash {
    uint64_t h = 14695981039346656037ull;
    void Add(int64_t v)
    {
        for (int b = 0; b < 8; ++b) {
            h ^= uint64_t(v >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
};

struct Plan {
    std::vector<DGNode> nodes;
    std::vector<DGLink> links;
    std::map<uint32_t, int> durations;
    std::vector<uint32_t> groups;
};

// Node k has GUID number k + 1 and its parent among the groups before it, so
// some groups stay empty; link k has GUID number 5000 + k. With groupLinks
// false every link joins two jobs.
Plan MakePlan(unsigned seed, int nodes, int links, bool groupLinks)
{
    std::mt19937 rng(seed);
    Plan p;
    std::vector<uint32_t> groups{0};
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> duration(0, 12);
    for (int k = 0; k < nodes; ++k) {
        const uint32_t id = uint32_t(k + 1);
        const uint32_t parent = groups[std::uniform_int_distribution<size_t>(0, groups.size() - 1)(rng)];
        if (percent(rng) < 20) {
            p.nodes.push_back(Group(id, parent));
            groups.push_back(id);
            p.groups.push_back(id);
        } else {
            p.nodes.push_back(Job(id, parent, percent(rng) < 10 ? JS_LATER : JS_EARLY));
            p.durations[id] = duration(rng);
        }
    }
    std::uniform_int_distribution<uint32_t> pick(1, uint32_t(nodes));
    for (int k = 0; k < links; ++k) {
        uint32_t a = pick(rng), b = pick(rng);
        if (!groupLinks && (p.durations.count(a) == 0 || p.durations.count(b) == 0)) {
            --k;
            continue;
        }
        // Mostly forward in number, so that most links stay in the network.
        if (a > b && percent(rng) < 85)
            std::swap(a, b);
        const bool delayed = percent(rng) < 25;
        const uint32_t id = uint32_t(5000 + k);
        p.links.push_back(Link(a, b, LinkType(percent(rng) % 4), delayed, id));
        if (delayed)
            p.durations[id] = 1 + percent(rng) % 5;
    }
    return p;
}

}  // namespace fingerprint

TEST_F(GraphFixture, RandomPlansWithGroupsKeepTheirRequestsAndResults)
{
    struct Case {
        unsigned seed;
        int nodes, links;
        uint64_t expected;
        bool groupLinks = true;
    };
    const Case cases[] = {
        {1, 12, 10, 8081997963265481774ull},    {2, 25, 30, 3698476202438042695ull},
        {3, 40, 60, 197809057077595981ull},     {4, 60, 90, 15048454821610507684ull},
        {5, 80, 100, 11912474675057691266ull},  {6, 80, 140, 10009676139630584977ull},
        {7, 120, 160, 10054912703592107127ull}, {8, 200, 300, 8747348440678138688ull},
        {9, 60, 90, 9949596525108915332ull, false}, {10, 200, 300, 15532505538214623410ull, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        const fingerprint::Plan plan = fingerprint::MakePlan(c.seed, c.nodes, c.links, c.groupLinks);
        ASSERT_EQ(form->RemoveAll(), S_OK);
        fingerprint::Hash h;
        for (DGNode n : plan.nodes)
            ASSERT_EQ(form->AddNode(&n), S_OK);
        std::vector<DGLink> kept;
        for (DGLink l : plan.links) {
            const HRESULT added = form->AddLink(&l);
            h.Add(added);
            if (added != S_OK)
                continue;
            const HRESULT checked = check->CheckCorrectness();
            h.Add(checked);
            if (checked == S_FALSE)
                ASSERT_EQ(form->DelLink(&l), S_OK);
            else
                kept.push_back(l);
        }
        ASSERT_EQ(check->CheckCorrectness(), S_OK);
        caller.durations = plan.durations;
        caller.groups = plan.groups;
        ASSERT_EQ(caller.Run(weight), S_FALSE);
        // A second run over the same graph asks the same again.
        const std::vector<Request> first = caller.requests;
        ASSERT_EQ(caller.Run(weight), S_FALSE);
        EXPECT_EQ(caller.requests, first);
        for (const Request& r : first) {
            h.Add(r.id);
            h.Add(r.isLink);
            h.Add(r.position);
            h.Add(r.checkConflict);
        }
        for (const DGNode& n : plan.nodes) {
            const DGNodeWeight w = Node(n.guidID.Data1);
            for (int v : {w.iBeginEarly, w.iEndEarly, w.iBeginLate, w.iEndLate, w.iBegin, w.iEnd, int(w.iCritPath)})
                h.Add(v);
        }
        for (const DGLink& l : kept)
            h.Add(LinkCritical(l.guidBeginNode.Data1, l.guidEndNode.Data1, l.iType));
        h.Add(Len());
        EXPECT_EQ(h.h, c.expected) << "requests " << first.size() << ", links kept " << kept.size();
    }
}

// Answers kept from run to run: after each random edit of durations, with
// the edited jobs named, the results equal those of a graph that asks every
// vertex, the moved vertices are those whose results changed, and fewer
// requests are issued. A link added forgets every answer.
TEST_F(GraphFixture, KeptAnswersGiveTheResultsOfAFullRun)
{
    struct Case {
        unsigned seed;
        int nodes, links;
        bool groupLinks;
    };
    const Case cases[] = {{11, 40, 60, true}, {12, 120, 160, true}, {13, 200, 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        fingerprint::Plan plan = fingerprint::MakePlan(c.seed, c.nodes, c.links, c.groupLinks);
        kv::ComPtr<IDirectionalGraphAnswers> answers;
        ASSERT_EQ(weight->QueryInterface(IID_IDirectionalGraphAnswers, answers.PutVoid()), S_OK);
        math::CDirectionalGraphMath* plainObject = nullptr;
        ASSERT_EQ(kv::CreateObject(&plainObject), S_OK);
        kv::ComPtr<IDirectionalGraphForm> plainForm;
        kv::ComPtr<IDirectionalGraphWeight> plain;
        ASSERT_EQ(plainObject->QueryInterface(IID_IDirectionalGraphForm, plainForm.PutVoid()), S_OK);
        ASSERT_EQ(plainObject->QueryInterface(IID_IDirectionalGraphWeight, plain.PutVoid()), S_OK);
        plainObject->Release();
        ASSERT_EQ(form->RemoveAll(), S_OK);
        for (IDirectionalGraphForm* f : {form.Get(), plainForm.Get()})
            for (DGNode n : plan.nodes)
                ASSERT_EQ(f->AddNode(&n), S_OK);
        for (DGLink l : plan.links) {
            if (form->AddLink(&l) != S_OK)
                continue;
            if (check->CheckCorrectness() == S_FALSE)
                ASSERT_EQ(form->DelLink(&l), S_OK);
            else
                ASSERT_EQ(plainForm->AddLink(&l), S_OK);
        }
        ASSERT_EQ(answers->KeepAnswers(1), S_OK);
        EXPECT_EQ(answers->AnswersKept(), S_FALSE);
        caller.durations = plan.durations;
        caller.groups = plan.groups;
        ASSERT_EQ(caller.Run(weight), S_FALSE);
        EXPECT_EQ(answers->AnswersKept(), S_OK);
        std::vector<DGNodeWeight> before;
        for (const DGNode& n : plan.nodes)
            before.push_back(Node(n.guidID.Data1));
        std::mt19937 rng(c.seed);
        int askedKept = 0, askedAll = 0;
        for (int edit = 0; edit < 12; ++edit) {
            // One to three jobs take another duration; a kept run hears of them.
            for (int k = 1 + edit % 3; k > 0; --k) {
                const DGNode& n = plan.nodes[std::uniform_int_distribution<size_t>(0, plan.nodes.size() - 1)(rng)];
                if (n.bGroup)
                    continue;
                caller.durations[n.guidID.Data1] = std::uniform_int_distribution<int>(0, 15)(rng);
                ASSERT_EQ(answers->AskAgain(&n.guidID), S_OK);
            }
            ASSERT_EQ(caller.Run(weight), S_FALSE);
            // A job's place is its place among the nodes added (the root's -1).
            for (size_t r = 0; r < caller.requests.size(); ++r) {
                const int place = caller.places[r];
                ASSERT_LT(place, int(plan.nodes.size() + plan.links.size()));
                if (!caller.requests[r].isLink)
                    EXPECT_EQ(place < 0 ? 0u : plan.nodes[size_t(place)].guidID.Data1, caller.requests[r].id);
            }
            int asked = 0;
            ASSERT_EQ(answers->GetAskedCount(&asked), S_OK);
            EXPECT_EQ(size_t(asked), caller.requests.size());
            askedKept += asked;
            ASSERT_EQ(caller.Run(plain), S_FALSE);
            askedAll += int(caller.requests.size());
            std::vector<uint32_t> moved, changed;
            int count = 0;
            ASSERT_EQ(answers->GetMovedCount(&count), S_OK);
            for (int i = 0; i < count; ++i) {
                DGNodeWeight w{};
                int place = -2;
                ASSERT_EQ(answers->GetMovedNode(i, &w), S_OK);
                ASSERT_EQ(answers->GetMovedPlace(i, &place), S_OK);
                ASSERT_LT(place, int(plan.nodes.size()));
                EXPECT_EQ(place < 0 ? 0u : plan.nodes[size_t(place)].guidID.Data1, w.guidID.Data1);
                if (w.guidID.Data1 != 0)  // the root, not among the plan's nodes
                    moved.push_back(w.guidID.Data1);
            }
            for (size_t i = 0; i < plan.nodes.size(); ++i) {
                const DGNodeWeight w = Node(plan.nodes[i].guidID.Data1);
                DGNodeWeight full{};
                full.guidID = w.guidID;
                ASSERT_EQ(plain->GetNode(&full), S_OK);
                ASSERT_EQ(std::memcmp(&w, &full, sizeof w), 0) << "node " << w.guidID.Data1 << " edit " << edit;
                if (std::memcmp(&w, &before[i], sizeof w) != 0)
                    changed.push_back(w.guidID.Data1);
                before[i] = w;
            }
            EXPECT_EQ(moved, changed) << "edit " << edit;
        }
        EXPECT_LT(askedKept, askedAll / 2);
        DGLink extra = Link(plan.nodes.front().guidID.Data1, plan.nodes.back().guidID.Data1, LT_BB, false, 9999);
        if (form->AddLink(&extra) == S_OK) {
            EXPECT_EQ(answers->AnswersKept(), S_FALSE);
        }
        ASSERT_EQ(answers->KeepAnswers(0), S_OK);
    }
}

}  // namespace
}  // namespace mathtest
