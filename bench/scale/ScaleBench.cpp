// The main road at scale: generated plans (groups of 100 jobs in sections of
// ten groups, about 1.5 links per job, a material, a machine and labour on
// every job) recalculated, edited, saved and loaded through the engine and
// every processor, and the graph library's passes alone; each case beside a
// bare array critical-path pass over the same network in the same run, and
// the growth exponent from the smallest size to the largest.
//
//   bench_scale [--jobs=1000,10000,100000] [--iterations=3] [benchmark flags]
//
// KORVELT_BENCH_JOBS stands for --jobs. CI runs every case once at a few
// hundred jobs (--jobs=200 --iterations=1) as a smoke run. Times are the
// thread's CPU time (the "manual time" of each benchmark).
//
// The plan of each size is built in memory and the engine cases run on it;
// the cases that need its file (Save, Load, GsfRead, PeakMemory and the
// `korvelt` commands) are skipped at a size the plan file cannot hold, with
// the reason in the summary.
#include "BarePass.h"
#include "CommandRun.h"
#include "GraphDriver.h"
#include "GrowthTable.h"
#include "GsfReference.h"
#include "PeakMemory.h"
#include "StorageReference.h"
#include "ThreadClock.h"

#include "ComTools.h"
#include "DemoPlan.h"
#include "Edits.h"
#include "PlanSession.h"

#include "idl/QMJobLineLibrary.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scalebench {

namespace {

constexpr korvelt::GenerateShape kShape{10, true};
constexpr uint32_t kSeed = 1;

SYSTEMTIME Monday(int day)
{
    SYSTEMTIME t{};
    t.wYear = 2027;
    t.wMonth = 3;
    t.wDay = WORD(day);
    t.wDayOfWeek = 1;
    return t;
}

// The generated plan of the size, built into a new session and recalculated.
void BuildPlan(korvelt::PlanSession& plan, long jobs)
{
    plan.CreateNew(Monday(1));
    korvelt::GeneratePlan(plan, jobs, kSeed, nullptr, kShape);
}

std::string TempPath(const char* what, long jobs)
{
    return (std::filesystem::temp_directory_path() /
            ("korvelt-scale-" + std::to_string(::getpid()) + "-" + what + "-" + std::to_string(jobs) + ".kvt"))
        .string();
}

// The network of one size, and its plan built through the engine when a case
// first needs it. One size is held at a time: the next size frees the last.
struct SizedPlan {
    long jobs = 0;
    korvelt::GeneratedNetwork network;
    double bareSeconds = 0;
    std::unique_ptr<korvelt::PlanSession> plan;
    std::vector<kv::ComPtr<ILine>> lines;  // in the network's node order
    std::string path;                      // the plan saved once after generation
    std::string unsaved;                   // why it could not be saved (then path is empty)
    double generateSeconds = 0;
    int linksAdded = 0;

    ~SizedPlan()
    {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }

    // A job in the middle of the plan.
    size_t MiddleJob() const
    {
        size_t n = network.nodes.size() / 2;
        while (network.nodes[n].group)
            ++n;
        return n;
    }
};

SizedPlan& Network(long jobs)
{
    static std::unique_ptr<SizedPlan> current;
    if (!current || current->jobs != jobs) {
        current.reset();
        current = std::make_unique<SizedPlan>();
        current->jobs = jobs;
        current->network = korvelt::GenerateNetwork(jobs, kSeed, kShape);
        CBarePass bare(current->network);
        current->bareSeconds = bare.Seconds();
    }
    return *current;
}

SizedPlan& Plan(long jobs)
{
    SizedPlan& s = Network(jobs);
    if (s.plan)
        return s;
    // The plan is kept only when it is whole: a case after a failed build
    // builds it again rather than run on half a plan.
    const double t0 = ThreadSeconds();
    auto plan = std::make_unique<korvelt::PlanSession>();
    BuildPlan(*plan, jobs);
    const double seconds = ThreadSeconds() - t0;
    auto lines = plan->JobLines();
    if (lines.size() != s.network.nodes.size())
        throw std::runtime_error("the plan holds other jobs than its network");
    const size_t middle = s.MiddleJob();
    if (korvelt::CellText(lines[middle].Get(), u"Number") != s.network.nodes[middle].number)
        throw std::runtime_error("the plan's jobs are not in the network's order");
    s.plan = std::move(plan);
    s.lines = std::move(lines);
    s.generateSeconds = seconds;
    Growth().Record("Generate", jobs, s.generateSeconds, s.bareSeconds);
    // The file keeps a limited number of lines per data set: a plan above it
    // is refused before anything is written, and only the cases that need
    // the file go without it.
    const std::string path = TempPath("plan", jobs);
    try {
        s.plan->Save(path);
        s.path = path;
    } catch (const std::exception& e) {
        s.unsaved = e.what();
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return s;
}

// The plan of the size, or null after the case is skipped with the reason.
SizedPlan* PlanOrSkip(benchmark::State& state, long jobs)
{
    try {
        return &Plan(jobs);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

// The same for a case that needs the plan's file: at a size the file cannot
// hold, the reason goes into the summary in place of the case's figure.
SizedPlan* SavedPlanOrSkip(benchmark::State& state, const std::string& caseName, long jobs)
{
    SizedPlan* s = PlanOrSkip(state, jobs);
    if (s && s->path.empty()) {
        const std::string reason = "not measured, the plan was not saved: " + s->unsaved;
        Growth().Note(caseName, jobs, reason);
        state.SkipWithError(reason.c_str());
        return nullptr;
    }
    return s;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times `step` once per iteration, after `untimed` (when given) has run
// outside the timer, then records and reports the median.
void Measure(benchmark::State& state, const std::string& caseName, long jobs,
             const std::function<void(int iteration)>& step, const std::function<void()>& untimed = {})
{
    std::vector<double> seconds;
    try {
        int iteration = 0;
        for (auto _ : state) {
            if (untimed)
                untimed();
            const double t0 = ThreadSeconds();
            step(iteration++);
            const double s = ThreadSeconds() - t0;
            state.SetIterationTime(s);
            seconds.push_back(s);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double bare = Network(jobs).bareSeconds;
    const double median = Median(seconds);
    Growth().Record(caseName, jobs, median, bare);
    state.counters["median_ms"] = median * 1e3;
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["ratio"] = bare > 0 ? median / bare : 0;
    state.counters["exponent"] = Growth().Exponent(caseName, jobs);
    state.counters["jobs"] = double(jobs);
    state.counters["links"] = double(Network(jobs).network.links.size());
}

// ---------------------------------------------------------------------------
// The graph library alone

void GraphPasses(benchmark::State& state, long jobs)
{
    SizedPlan& s = Network(jobs);
    CGraphDriver graph(s.network);
    graph.Load();
    int requests = 0;
    Measure(state, "GraphPasses", jobs, [&](int) { requests = graph.Run(); });
    CBarePass bare(s.network);
    if (graph.Length() != bare.Run())
        state.SkipWithError("the graph library and the bare pass disagree on the project length");
    state.counters["requests"] = requests;
}

void GraphLoad(benchmark::State& state, long jobs)
{
    SizedPlan& s = Network(jobs);
    CGraphDriver graph(s.network);
    Measure(state, "GraphLoad", jobs, [&](int) { graph.Load(); });
}

// Every node's dates and every link's flag read back, as the write-back does.
void GraphResults(benchmark::State& state, long jobs)
{
    SizedPlan& s = Network(jobs);
    CGraphDriver graph(s.network);
    graph.Load();
    graph.Run();
    int critical = 0;
    Measure(state, "GraphResults", jobs, [&](int) { critical = graph.ReadResults(); });
    state.counters["critical"] = critical;
}

// ---------------------------------------------------------------------------
// Through the engine and every processor

void FullRecalculation(benchmark::State& state, long jobs)
{
    SizedPlan* plan = PlanOrSkip(state, jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    auto start = s.plan->FormProperty(u"StartDate");
    kv::ComPtr<IDateTimeData> date;
    if (!start || FAILED(start.As(&date)) || !date) {
        state.SkipWithError("the plan has no start date");
        return;
    }
    // A new project start a week later or back again: every job moves.
    Measure(state, "FullRecalculation", jobs, [&](int i) {
        SYSTEMTIME t = Monday(i % 2 == 0 ? 8 : 1);
        date->SetValue(t);
        s.plan->Recalculate();
    });
}

void DurationEdit(benchmark::State& state, long jobs)
{
    SizedPlan* plan = PlanOrSkip(state, jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    ILine* job = s.lines[s.MiddleJob()].Get();
    Measure(state, "DurationEdit", jobs, [&](int i) {
        korvelt::SetCell(job, "Duration", i % 2 == 0 ? "12дн" : "3дн");
        s.plan->Recalculate();
    });
}

void LinkAdded(benchmark::State& state, long jobs)
{
    SizedPlan* plan = PlanOrSkip(state, jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    // Jobs 25 apart: the generator links jobs at most 20 apart, so each link
    // is new, and it runs forward, so it closes no cycle.
    constexpr size_t kApart = 25;
    std::vector<size_t> leaves;
    for (size_t n = 0; n < s.network.nodes.size(); ++n)
        if (!s.network.nodes[n].group)
            leaves.push_back(n);
    if (leaves.size() <= 2 * kApart) {
        state.SkipWithError("the plan is too small to add a link");
        return;
    }
    Measure(state, "LinkAdded", jobs, [&](int) {
        const size_t from = (leaves.size() / 2 + size_t(s.linksAdded++)) % (leaves.size() - kApart);
        korvelt::InsertLink(*s.plan, s.lines[leaves[from]].Get(), s.lines[leaves[from + kApart]].Get(),
                            korvelt::LinkKind::FinishStart, 0);
        s.plan->Recalculate();
    });
}

void MaterialRateEdit(benchmark::State& state, long jobs)
{
    SizedPlan* plan = PlanOrSkip(state, jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    GUID materialType{};
    kv::ComPtr<ILineTypeInfo> info;
    if (SUCCEEDED(s.plan->Types()->GetLineTypeInfoByName(u"Материал", &info)) && info)
        info->GetTypeID(&materialType);
    const auto materials = korvelt::SubLines(s.lines[s.MiddleJob()].Get(), materialType, true);
    kv::ComPtr<ILine> material = materials.empty() || materialType == GUID_NULL ? nullptr : materials.front();
    if (!material) {
        state.SkipWithError("the job has no material");
        return;
    }
    Measure(state, "MaterialRateEdit", jobs, [&](int i) {
        korvelt::SetCell(material.Get(), "Rate", i % 2 == 0 ? "1.5" : "2.75");
        s.plan->Recalculate();
    });
}

// The file's size and rate beside libgsf's reading the same file, read once
// before each iteration outside the clock: `of_gsf` is the case's rate over
// libgsf's median rate in the same run.
class CGsfBeside {
public:
    explicit CGsfBeside(const std::string& path) : m_path(path) {}
    void Read() { m_seconds.push_back(GsfReadSeconds(m_path)); }
    void Report(benchmark::State& state) const
    {
        std::error_code ec;
        const double mb = double(std::filesystem::file_size(m_path, ec)) / 1e6;
        const double seconds = state.counters["median_ms"] / 1e3;
        const double gsf = Median(m_seconds);
        state.counters["MB"] = mb;
        state.counters["MB_per_s"] = seconds > 0 ? mb / seconds : 0;
        state.counters["of_gsf"] = seconds > 0 ? gsf / seconds : 0;
    }

private:
    std::string m_path;
    std::vector<double> m_seconds;
};

void Save(benchmark::State& state, long jobs)
{
    SizedPlan* plan = SavedPlanOrSkip(state, "Save", jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    const std::string path = TempPath("save", jobs);
    CGsfBeside gsf(s.path);
    Measure(
        state, "Save", jobs, [&](int) { s.plan->Save(path); }, [&] { gsf.Read(); });
    gsf.Report(state);
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The storage layer's part of a save: every stream of the plan file written
// into a new compound file in memory and its image laid out.
void StorageWrite(benchmark::State& state, long jobs)
{
    SizedPlan* plan = SavedPlanOrSkip(state, "StorageWrite", jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    std::unique_ptr<StorageTree> tree;
    try {
        tree = ReadStorageTree(s.path);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::unique_ptr<StorageImage> image;
    CGsfBeside gsf(s.path);
    Measure(
        state, "StorageWrite", jobs, [&](int) { image = WriteStorageImage(*tree); },
        [&] {
            image.reset();  // the last iteration's image goes before the clock runs
            gsf.Read();
        });
    gsf.Report(state);
}

// The floor of a save: the plan file's bytes (read once, outside the clock)
// written into a new file in the folder Save writes to, with nothing to
// build. Its `of_gsf` is the most a save can reach against libgsf's read.
void FileWrite(benchmark::State& state, long jobs)
{
    SizedPlan* plan = SavedPlanOrSkip(state, "FileWrite", jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadFileBytes(s.path);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const std::string path = TempPath("filewrite", jobs);
    CGsfBeside gsf(s.path);
    std::error_code ec;
    Measure(
        state, "FileWrite", jobs, [&](int) { WriteFileBytes(path, bytes); },
        [&] {
            std::filesystem::remove(path, ec);  // the last file's blocks freed before the clock runs
            gsf.Read();
        });
    gsf.Report(state);
    std::filesystem::remove(path, ec);
}

void Load(benchmark::State& state, long jobs)
{
    SizedPlan* plan = SavedPlanOrSkip(state, "Load", jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    std::unique_ptr<korvelt::PlanSession> loaded;
    CGsfBeside gsf(s.path);
    Measure(
        state, "Load", jobs,
        [&](int) {
            loaded = std::make_unique<korvelt::PlanSession>();
            loaded->Open(s.path);
        },
        [&] {
            loaded.reset();  // the last iteration's plan goes before the clock runs
            gsf.Read();
        });
    loaded.reset();
    gsf.Report(state);
}

// The storage layer's part of a load: the plan file opened where it lies and
// every stream of it read whole.
void StorageRead(benchmark::State& state, long jobs)
{
    SizedPlan* plan = SavedPlanOrSkip(state, "StorageRead", jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    CGsfBeside gsf(s.path);
    Measure(
        state, "StorageRead", jobs, [&](int) { StorageReadAll(s.path); }, [&] { gsf.Read(); });
    gsf.Report(state);
}

// libgsf reading every stream of the same file in this process, the
// yardstick of Load and Save.
void GsfRead(benchmark::State& state, long jobs)
{
    SizedPlan* plan = SavedPlanOrSkip(state, "GsfRead", jobs);
    if (!plan)
        return;
    SizedPlan& s = *plan;
    std::vector<double> seconds;
    try {
        for (auto _ : state) {
            seconds.push_back(GsfReadSeconds(s.path));
            state.SetIterationTime(seconds.back());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double median = Median(seconds);
    Growth().Record("GsfRead", jobs, median, Network(jobs).bareSeconds);
    std::error_code ec;
    state.counters["median_ms"] = median * 1e3;
    state.counters["MB"] = double(std::filesystem::file_size(s.path, ec)) / 1e6;
    state.counters["MB_per_s"] = median > 0 ? state.counters["MB"] / median : 0;
}

// A child's peak over an empty plan, per job, recorded as `row`.
void MeasurePeak(benchmark::State& state, const std::string& row, long jobs, const std::function<double()>& growthKb)
{
    double kb = 0;
    try {
        for (auto _ : state) {
            kb = growthKb();
            state.SetIterationTime(1);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double perJob = kb / double(jobs);
    Growth().Record(row, jobs, perJob, 0);
    state.counters["KB_per_job"] = perJob;
    state.counters["MB_over_empty"] = kb / 1024;
}

// A child opens the plan file.
void PeakMemory(benchmark::State& state, long jobs)
{
    SizedPlan* plan = SavedPlanOrSkip(state, "PeakMemoryLoaded", jobs);
    if (!plan)
        return;
    const std::string path = plan->path;
    MeasurePeak(state, "PeakMemoryLoaded", jobs, [&] { return LoadedPlanGrowthKb(path); });
}

// A child builds the generated plan in memory and recalculates it, as this
// program does: at every size, the file's limit aside.
void PeakMemoryBuilt(benchmark::State& state, long jobs)
{
    MeasurePeak(state, "PeakMemoryBuilt", jobs, [&] { return BuiltPlanGrowthKb(jobs); });
}


// ---------------------------------------------------------------------------
// Commands of the `korvelt` program on the plan's file, each a child process:
// its CPU time (user and system, all of its threads).

void MeasureCommand(benchmark::State& state, const std::string& caseName, long jobs,
                    const std::vector<std::string>& arguments, const char* outputExtension)
{
    SizedPlan* plan = SavedPlanOrSkip(state, caseName, jobs);
    if (!plan)
        return;
    std::string output = TempPath(caseName.c_str(), jobs);
    output.replace(output.size() - 4, 4, outputExtension);
    std::vector<std::string> words = arguments;
    for (std::string& w : words)
        w = w == "PLAN" ? plan->path : w == "OUT" ? output : w;
    std::vector<double> seconds;
    for (auto _ : state) {
        const CommandFigures figures = RunCommand(KV_KORVELT_PROGRAM, words);
        if (figures.exitCode != 0) {
            const std::string reason = "the command ended with exit code " + std::to_string(figures.exitCode);
            Growth().Note(caseName, jobs, reason);
            state.SkipWithError(reason.c_str());
            break;
        }
        seconds.push_back(figures.cpuSeconds);
        state.SetIterationTime(figures.cpuSeconds);
    }
    std::error_code ec;
    std::filesystem::remove(output, ec);
    if (seconds.empty())
        return;
    const double median = Median(seconds);
    Growth().Record(caseName, jobs, median, Network(jobs).bareSeconds);
    state.counters["median_ms"] = median * 1e3;
    state.counters["exponent"] = Growth().Exponent(caseName, jobs);
}

// The whole network diagram as a picture (no --size).
void ViewNetworkPng(benchmark::State& state, long jobs)
{
    MeasureCommand(state, "ViewNetworkPng", jobs, {"view", "PLAN", "--kind", "network", "--png", "OUT"}, ".png");
}

void ViewTablePng(benchmark::State& state, long jobs)
{
    MeasureCommand(state, "ViewTablePng", jobs, {"view", "PLAN", "--kind", "table", "--png", "OUT"}, ".png");
}

void ExportCsv(benchmark::State& state, long jobs)
{
    MeasureCommand(state, "ExportCsv", jobs, {"export", "PLAN", "OUT"}, ".csv");
}

// The MS Project file.
void ExportXml(benchmark::State& state, long jobs)
{
    MeasureCommand(state, "ExportXml", jobs, {"export", "PLAN", "OUT"}, ".xml");
}

// One duration typed anew by `korvelt set` on a fresh copy of the plan file
// (copied outside the clock, without an undo history): open, the edit's
// recalculation, the save of the plan and of its undo history, and the
// process's start and end; the job in the middle of the plan. Beside the CPU
// time, the wall time (`wall_median_ms`): the command syncs its files and
// works on more than one thread.
void SetCommand(benchmark::State& state, long jobs)
{
    SizedPlan* plan = SavedPlanOrSkip(state, "SetCommand", jobs);
    if (!plan)
        return;
    const std::string copy = TempPath("SetCommand", jobs);
    const std::string job = plan->network.nodes[plan->MiddleJob()].number;
    std::vector<double> seconds, wall;
    std::error_code ec;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(copy + ".undo", ec);
        std::filesystem::copy_file(plan->path, copy, std::filesystem::copy_options::overwrite_existing, ec);
        state.ResumeTiming();
        const CommandFigures figures =
            ec ? CommandFigures{} : RunCommand(KV_KORVELT_PROGRAM, {"set", copy, job, "Duration", "7дн"});
        if (figures.exitCode != 0) {
            const std::string reason = "the command ended with exit code " + std::to_string(figures.exitCode);
            Growth().Note("SetCommand", jobs, reason);
            state.SkipWithError(reason.c_str());
            break;
        }
        seconds.push_back(figures.cpuSeconds);
        wall.push_back(figures.wallSeconds);
        state.SetIterationTime(figures.cpuSeconds);
    }
    for (const std::string& path : {copy, copy + ".undo"})
        std::filesystem::remove(path, ec);
    if (seconds.empty())
        return;
    const double median = Median(seconds);
    Growth().Record("SetCommand", jobs, median, Network(jobs).bareSeconds);
    state.counters["median_ms"] = median * 1e3;
    state.counters["wall_median_ms"] = Median(wall) * 1e3;
    state.counters["exponent"] = Growth().Exponent("SetCommand", jobs);
}

// ---------------------------------------------------------------------------

std::vector<long> ParseSizes(const std::string& text)
{
    std::vector<long> sizes;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const long jobs = std::atol(text.substr(at, end - at).c_str());
        if (jobs > 0)
            sizes.push_back(jobs);
        at = end + 1;
    }
    return sizes;
}

void RegisterAll(const std::vector<long>& sizes, int iterations)
{
    using Case = void (*)(benchmark::State&, long);
    const std::pair<const char*, Case> cases[] = {
        {"GraphPasses", GraphPasses},
        {"GraphLoad", GraphLoad},
        {"GraphResults", GraphResults},
        {"FullRecalculation", FullRecalculation},
        {"DurationEdit", DurationEdit},
        {"LinkAdded", LinkAdded},
        {"MaterialRateEdit", MaterialRateEdit},
        {"Save", Save},
        {"StorageWrite", StorageWrite},
        {"FileWrite", FileWrite},
        {"Load", Load},
        {"StorageRead", StorageRead},
        {"GsfRead", GsfRead},
        {"PeakMemory", PeakMemory},
        {"PeakMemoryBuilt", PeakMemoryBuilt},
        {"ViewNetworkPng", ViewNetworkPng},
        {"ViewTablePng", ViewTablePng},
        {"ExportCsv", ExportCsv},
        {"ExportXml", ExportXml},
        {"SetCommand", SetCommand},
    };
    for (long jobs : sizes) {
        for (const auto& [name, fn] : cases) {
            const std::string title = std::string(name) + "/" + std::to_string(jobs);
            benchmark::RegisterBenchmark(title.c_str(), [fn = fn, jobs](benchmark::State& st) { fn(st, jobs); })
                ->UseManualTime()
                ->Iterations(std::string(name).rfind("PeakMemory", 0) == 0 ? 1 : iterations)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

}  // namespace scalebench

int main(int argc, char** argv)
{
    // The components come from this build's registry unless told otherwise.
    ::setenv("KORVELT_REGISTRY", KV_BUILD_REGISTRY, 0);
    std::string jobs = std::getenv("KORVELT_BENCH_JOBS") ? std::getenv("KORVELT_BENCH_JOBS") : "1000,10000,100000";
    int iterations = 3;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(scalebench::kPeakChildArgument, 0) == 0) {
            const std::string path = arg.substr(std::strlen(scalebench::kPeakChildArgument));
            return scalebench::RunPeakChild([&](korvelt::PlanSession& plan) { plan.Open(path); });
        }
        if (arg.rfind(scalebench::kPeakBuiltChildArgument, 0) == 0) {
            const long built = std::atol(arg.c_str() + std::strlen(scalebench::kPeakBuiltChildArgument));
            if (built <= 0)
                return 2;
            return scalebench::RunPeakChild([&](korvelt::PlanSession& plan) { scalebench::BuildPlan(plan, built); });
        }
        if (arg.rfind("--jobs=", 0) == 0)
            jobs = arg.substr(7);
        else if (arg.rfind("--iterations=", 0) == 0)
            iterations = std::max(1, std::atoi(arg.c_str() + 13));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    const std::vector<long> sizes = scalebench::ParseSizes(jobs);
    if (sizes.empty()) {
        std::fprintf(stderr, "no plan size given: --jobs=1000,10000\n");
        return 1;
    }
    scalebench::RegisterAll(sizes, iterations);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scalebench::Growth().Print(stdout);
    return 0;
}
