// A plan of 100,000 jobs and 200,000 finish-to-start links, scheduled through
// the graph library's request passes with a caller that answers from fixed
// durations, against a plain array-based critical-path computation over the
// same network. The ratio counter of BM_PassesAgainstPlainCriticalPath is the
// figure to watch: the passes should stay within five times the plain pass.
#include "DirectionalGraphMath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kJobs = 100000;
constexpr int kLinks = 200000;

// Jobs are indexes into duration, and a link holds the indexes of its begin and end jobs.
struct Network {
    std::vector<int> duration;
    std::vector<std::pair<int, int>> links;  // finish to start
};

// Built on the first call and shared by the benchmarks from then on, so they all work on the same
// network. The callers reach it before their timed loops, which keeps the generation out of the
// figures.
const Network& Plan()
{
    static const Network net = [] {
        Network n;
        // A fixed seed repeats the same plan from run to run, so timings can be compared.
        std::mt19937 rng(20240601);
        std::uniform_int_distribution<int> d(1, 20);
        for (int k = 0; k < kJobs; ++k)
            n.duration.push_back(d(rng));
        std::vector<int> rank(static_cast<size_t>(kJobs));
        std::iota(rank.begin(), rank.end(), 0);
        std::shuffle(rank.begin(), rank.end(), rng);
        // Mostly short hops in rank, as in real plans, with some long ones.
        std::uniform_int_distribution<int> pick(0, kJobs - 1);
        std::geometric_distribution<int> hop(0.05);
        // The inverse of rank: it gives the job that stands at a position. Links are drawn between
        // positions and translated through it, so job numbers say nothing about the order of the
        // network.
        std::vector<int> byRank(static_cast<size_t>(kJobs));
        for (int k = 0; k < kJobs; ++k)
            byRank[size_t(rank[size_t(k)])] = k;
        // Removing duplicates can leave the list short, so drawing goes on until a full list of
        // kLinks different pairs survives.
        for (;;) {
            while (int(n.links.size()) < kLinks) {
                const int r = pick(rng);
                // The end position is at least one past the begin position, so every link points
                // forward and the network has no cycle. The hop averages 19, which makes a mean
                // distance of 20 before the draws that run past the last job are dropped.
                const int r2 = r + 1 + hop(rng);
                if (r2 < kJobs)
                    n.links.emplace_back(byRank[size_t(r)], byRank[size_t(r2)]);
            }
            std::sort(n.links.begin(), n.links.end());
            n.links.erase(std::unique(n.links.begin(), n.links.end()), n.links.end());
            if (int(n.links.size()) >= kLinks)
                break;
        }
        // Undoes the sorting that the duplicate removal needed, so links are not handed over
        // grouped by their begin job.
        std::shuffle(n.links.begin(), n.links.end(), rng);
        n.links.resize(size_t(kLinks));
        return n;
    }();
    return net;
}

GUID JobId(int k)
{
    GUID g{};
    // Numbering from 1 leaves Data1 = 0 free for ids that are not jobs. Run tests for that value
    // and subtracts 1 to get back to the index.
    g.Data1 = uint32_t(k + 1);
    return g;
}

// The graph object filled with the plan.
class LoadedGraph {
public:
    // Keeps three references, one from creation and one from each QueryInterface, which the
    // destructor releases. The graph is filled here, so a benchmark can call Run at once.
    LoadedGraph()
    {
        kv::CreateObject(&m_object);
        m_object->QueryInterface(IID_IDirectionalGraphForm, reinterpret_cast<void**>(&form));
        m_object->QueryInterface(IID_IDirectionalGraphWeight, reinterpret_cast<void**>(&weight));
        Load();
    }
    ~LoadedGraph()
    {
        weight->Release();
        form->Release();
        m_object->Release();
    }

    void Load()
    {
        const Network& net = Plan();
        // Emptying the graph first lets Load be called repeatedly on the same object, as
        // BM_MathLoad does.
        form->RemoveAll();
        for (int k = 0; k < kJobs; ++k) {
            DGNode n{};
            n.guidID = JobId(k);
            n.iSide = JS_EARLY;
            form->AddNode(&n);
        }
        for (const auto& [a, b] : net.links) {
            DGLink l{};
            l.guidBeginNode = JobId(a);
            l.guidEndNode = JobId(b);
            l.iType = LT_EB;
            form->AddLink(&l);
        }
    }

    // The trivial caller: fixed durations, groups and the root left as computed.
    int Run()
    {
        // Answers requests until GetRequest returns something other than S_OK, and returns how
        // many there were.
        const std::vector<int>& duration = Plan().duration;
        GUID id;
        LONG isLink, conflict;
        int position;
        int requests = 0;
        while (weight->GetRequest(&id, &isLink, &position, &conflict) == S_OK) {
            ++requests;
            if (id.Data1 == 0) {
                weight->AnsRequest(-1, -1);
                continue;
            }
            const int d = duration[id.Data1 - 1];
            // The sign tells which end is fixed. A position of zero or more is the start, and the
            // finish is d later. A negative one is the negated finish: position -12 with d = 5 is
            // answered with 7 and 12.
            if (position >= 0)
                weight->AnsRequest(position, position + d);
            else
                weight->AnsRequest(-position - d, -position);
        }
        return requests;
    }

    IDirectionalGraphForm* form = nullptr;
    IDirectionalGraphWeight* weight = nullptr;

private:
    math::CDirectionalGraphMath* m_object = nullptr;
};

// The plain computation: adjacency arrays, Kahn's order, forward and backward
// passes and the critical flags.
struct PlainResult {
    std::vector<int> es, ef, ls, lf;
    std::vector<char> critical;
    int length = 0;
};

void PlainCriticalPath(const Network& net, PlainResult& r)
{
    const int n = kJobs;
    // Counts are stored one slot to the right, so the running sum turns them into range starts:
    // the neighbours of k lie from start[k] up to, but not including, start[k + 1]. Out-degrees 2,
    // 0, 1 become 0, 2, 0, 1 and then 0, 2, 2, 3.
    std::vector<int> succStart(size_t(n) + 1, 0), predStart(size_t(n) + 1, 0);
    for (const auto& [a, b] : net.links) {
        ++succStart[size_t(a) + 1];
        ++predStart[size_t(b) + 1];
    }
    for (int k = 0; k < n; ++k) {
        succStart[size_t(k) + 1] += succStart[size_t(k)];
        predStart[size_t(k) + 1] += predStart[size_t(k)];
    }
    std::vector<int> succ(net.links.size()), pred(net.links.size());
    {
        // Separate write cursors, advanced as the slots fill, leave the range starts intact for
        // the passes below.
        std::vector<int> sp(succStart.begin(), succStart.end() - 1), pp(predStart.begin(), predStart.end() - 1);
        for (const auto& [a, b] : net.links) {
            succ[size_t(sp[size_t(a)]++)] = b;
            pred[size_t(pp[size_t(b)]++)] = a;
        }
    }
    std::vector<int> indegree(static_cast<size_t>(n)), order;
    order.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        indegree[size_t(k)] = predStart[size_t(k) + 1] - predStart[size_t(k)];
        if (indegree[size_t(k)] == 0)
            order.push_back(k);
    }
    // The order vector is also the queue: jobs are appended while it is being read, so its size is
    // tested anew each time. A job enters when its last predecessor has been handled. Jobs on a
    // cycle would not enter at all, so the function relies on a network without one.
    for (size_t i = 0; i < order.size(); ++i)
        for (int e = succStart[size_t(order[i])]; e < succStart[size_t(order[i]) + 1]; ++e)
            if (--indegree[size_t(succ[size_t(e)])] == 0)
                order.push_back(succ[size_t(e)]);

    r.es.assign(size_t(n), 0);
    r.ef.assign(size_t(n), 0);
    r.ls.assign(size_t(n), 0);
    r.lf.assign(size_t(n), 0);
    r.critical.assign(size_t(n), 0);
    r.length = 0;
    for (int j : order) {
        // A job without predecessors starts at 0. For the others the order guarantees that the
        // finishes of all predecessors are already known.
        int es = 0;
        for (int e = predStart[size_t(j)]; e < predStart[size_t(j) + 1]; ++e)
            es = std::max(es, r.ef[size_t(pred[size_t(e)])]);
        r.es[size_t(j)] = es;
        r.ef[size_t(j)] = es + net.duration[size_t(j)];
        r.length = std::max(r.length, r.ef[size_t(j)]);
    }
    // Walking the order backwards means the late starts of all successors are ready. A job without
    // successors may finish as late as the project does.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int i = *it;
        int lf = r.length;
        for (int e = succStart[size_t(i)]; e < succStart[size_t(i) + 1]; ++e)
            lf = std::min(lf, r.ls[size_t(succ[size_t(e)])]);
        r.lf[size_t(i)] = lf;
        r.ls[size_t(i)] = lf - net.duration[size_t(i)];
        // Critical means no slack. If jobs of 3 and 2 both precede one of 5, the length is 8; the
        // job of 2 has early start 0 but late start 1, so it is not critical.
        r.critical[size_t(i)] = r.ls[size_t(i)] == r.es[size_t(i)];
    }
}

void BM_MathPasses(benchmark::State& state)
{
    LoadedGraph graph;
    int requests = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(requests = graph.Run());
    // Read after timing; the counter should match the one BM_PlainCriticalPath reports.
    int len = 0;
    graph.weight->GetLen(&len);
    state.counters["requests"] = requests;
    state.counters["length"] = len;
}
BENCHMARK(BM_MathPasses)->Unit(benchmark::kMillisecond);

void BM_PlainCriticalPath(benchmark::State& state)
{
    const Network& net = Plan();
    // Kept outside the loop so the result arrays reuse their memory after the first iteration.
    PlainResult r;
    for (auto _ : state) {
        PlainCriticalPath(net, r);
        benchmark::DoNotOptimize(r.length);
    }
    state.counters["length"] = r.length;
}
BENCHMARK(BM_PlainCriticalPath)->Unit(benchmark::kMillisecond);

// Both computations timed in the same iteration; "ratio" is passes / plain.
void BM_PassesAgainstPlainCriticalPath(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    LoadedGraph graph;
    const Network& net = Plan();
    PlainResult r;
    double mathSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        graph.Run();
        // One reading ends the first interval and begins the second, so the two computations are
        // timed back to back.
        const auto t1 = Clock::now();
        PlainCriticalPath(net, r);
        const auto t2 = Clock::now();
        mathSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    int len = 0;
    graph.weight->GetLen(&len);
    // A ratio means little unless both computations solve the same problem, so differing lengths
    // mark the run as failed.
    if (len != r.length)
        state.SkipWithError("the two computations disagree on the project length");
    const double iterations = double(state.iterations());
    state.counters["passes_ms"] = 1000 * mathSeconds / iterations;
    state.counters["plain_ms"] = 1000 * plainSeconds / iterations;
    state.counters["ratio"] = plainSeconds > 0 ? mathSeconds / plainSeconds : 0;
}
BENCHMARK(BM_PassesAgainstPlainCriticalPath)->Unit(benchmark::kMillisecond);

// Filling the graph as the recalculation does, and reading every result back.
void BM_MathLoad(benchmark::State& state)
{
    // The constructor has already generated the plan and loaded it once, so each iteration times
    // emptying a full graph and filling it again.
    LoadedGraph graph;
    for (auto _ : state)
        graph.Load();
}
BENCHMARK(BM_MathLoad)->Unit(benchmark::kMillisecond);

void BM_MathReadResults(benchmark::State& state)
{
    LoadedGraph graph;
    // The passes run once before timing, so the loop reads computed results.
    graph.Run();
    const Network& net = Plan();
    for (auto _ : state) {
        int critical = 0;
        for (int k = 0; k < kJobs; ++k) {
            DGNodeWeight w{};
            w.guidID = JobId(k);
            graph.weight->GetNode(&w);
            // Summing the flags gives the optimiser a value that depends on every read.
            critical += w.iCritPath;
        }
        for (const auto& [a, b] : net.links) {
            DGLinkWeight w{};
            w.guidBeginNode = JobId(a);
            w.guidEndNode = JobId(b);
            w.iType = LT_EB;
            graph.weight->GetLink(&w);
            critical += w.iCritPath;
        }
        benchmark::DoNotOptimize(critical);
    }
}
BENCHMARK(BM_MathReadResults)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
