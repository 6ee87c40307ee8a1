// A generated plan of jobs with two machines and three materials each, drawn
// from 50 machine kinds and 200 material kinds, every sub-line linked to its
// resource line as the processors link it on insertion. Measured:
//
//   BM_FullPass            every machine and material queued (a new time
//                          basis), then the full pass and the finish step
//   BM_MaterialRateEdit    one material "Rate" typed anew: the change steps,
//                          the full pass and the finish step; the argument is
//                          the number of earlier edits (the sets that only grow)
#include "PlanFixture.h"

#include "processors/resource/ResourceProcessors.h"

#include "recalc/CellAccess.h"
#include "PlanRecalcEnginePeer.h"
#include "recalc/PlanRecalcEngine.h"

#include <benchmark/benchmark.h>
#include <kvcom/text.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace recalctest;
namespace rp = osgard::resproc;

namespace {

constexpr int kMachineKinds = 50, kMaterialKinds = 200;

// The job count can be set through the environment. Text that does not begin with a number reads
// as 0 and is raised to 1, so the plan has at least one job.
int JobCount()
{
    const char* env = std::getenv("KV_RESPROC_JOBS");
    return env ? std::max(1, std::atoi(env)) : 10000;
}

// The plan together with the engine and the two processors that work on it. The processors are
// given the engine's address, so the object must stay where it was built; Plan keeps it on the
// heap. They are declared after the engine and so are destroyed before it.
struct Bench {
    CPlan plan;
    kv::ComPtr<CEngineSite> site;
    osgard::CPlanRecalcEngine engine;
    rp::CMachineLineProc machines;
    rp::CMaterialLineProc materials;
    std::vector<kv::ComPtr<ILine>> materialLines;
    bool ok = false;

    // Creates the line through its job and fills in the cells. If the insertion hands no line
    // back, the empty pointer is returned before any cell is written.
    kv::ComPtr<ILine> AddResource(ILine* job, const char16_t* type, const std::u16string& name, double price,
                                  double rate)
    {
        kv::ComPtr<ILine> line;
        INSERT_SUBLINE_STRUCT s{};
        s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_LINE;
        s.clsid = CLSID_QMLine;
        s.pwcLineTypeName = type;
        s.pTypeMgr = plan.types.Get();
        s.iPos = ISP_LAST;
        s.ppRetLine = line.GetAddressOf();
        job->InsertSubLine(&s);
        if (!line)
            return line;
        osgard::PutCellText(line, u"Code", name);
        osgard::PutCellText(line, u"Name", name);
        osgard::PutCellText(line, u"Unit", u"шт");
        osgard::PutCellDouble(line, u"Price", price);
        osgard::PutCellDouble(line, u"Rate", rate);
        return line;
    }

    // Describes one edit to the engine, which has to happen before a processor's Prepare. Fields
    // not set here keep their values from the previous change, and without a line the id is all
    // zeros. Both engine flags are cleared as well, so a caller that wants regrouping must set its
    // flag afterwards.
    void Change(int kind, osgard::DataSet dataSet, osgard::LineKind lineKind, ILine* line, int cell = 0)
    {
        osgard::SChange edited = engine.Change();
        edited.kind = kind;
        edited.dataSet = dataSet;
        edited.lineKind = lineKind;
        edited.line = GUID{};
        if (line)
            line->GetID(&edited.line);
        edited.cell = cell;
        engine.SetChange(edited);
        osgard::CPlanRecalcEnginePeer::m_bRegroup(engine) = osgard::CPlanRecalcEnginePeer::m_bStartDateRead(engine) = 0;
    }

    // Each resource is announced and processed right after its insertion, so the links grow line
    // by line as in editing. An early return leaves ok false, which the benchmarks test before
    // they use the plan.
    void Build(int jobs)
    {
        if (!plan.Create().empty())
            return;
        kv::CreateObject(site.GetAddressOf(), plan.master.Get());
        engine.SetSite(site.Get(), 0);
        if (engine.BeginRecalc() != S_OK)
            return;
        engine.ReadRoundSettings();
        machines.Attach(&engine);
        materials.Attach(&engine);
        // The fixed seed gives the same choice of resources for a given job count.
        std::mt19937 rng(20270301u);
        std::uniform_int_distribution<int> machineKind(0, kMachineKinds - 1), materialKind(0, kMaterialKinds - 1);
        for (int j = 0; j < jobs; ++j) {
            auto job = plan.AddJob(u"J", u"5");
            job->SetVolume(10 + j % 7);
            job->SetStartDate(Date(2027, 3, 1, 8));
            job->SetFinishDate(Date(2027, 3, 5, 17));
            for (int m = 0; m < 2; ++m) {
                const int k = machineKind(rng);
                auto sub = AddResource(job, u"Машина", u"M" + kv::FromUtf8(std::to_string(k)), 100 + k, 2);
                Change(EK_LINE_INSERTED, osgard::DataSet::Jobs, osgard::LineKind::Machine, sub);
                // Process runs only when Prepare returns 0.
                if (machines.Prepare() == 0)
                    machines.Process();
            }
            for (int m = 0; m < 3; ++m) {
                const int k = materialKind(rng);
                auto sub = AddResource(job, u"Материал", u"S" + kv::FromUtf8(std::to_string(k)), 5 + k, 1.5);
                Change(EK_LINE_INSERTED, osgard::DataSet::Jobs, osgard::LineKind::Material, sub);
                if (materials.Prepare() == 0)
                    materials.Process();
                materialLines.push_back(sub);
            }
        }
        // A full pass over both kinds settles the totals before the first measurement.
        machines.RecalcAll();
        materials.RecalcAll();
        ok = true;
    }

    // Replays one edit in order: the cell is written, the change announced, the processor steps
    // run, then the full pass and the finish step. The index wraps around the list, so any random
    // number will do; the list must not be empty.
    void EditRate(size_t index, double rate)
    {
        ILine* sub = materialLines[index % materialLines.size()].Get();
        osgard::PutCellDouble(sub, u"Rate", rate);
        Change(EK_CELL_CHANGED, osgard::DataSet::Jobs, osgard::LineKind::Material, sub, engine.MaterialCells()[osgard::MC_Rate]);
        if (materials.Prepare() == 0)
            materials.Process();
        materials.RecalcAll();
        materials.Finish();
    }
};

// Built on first use and shared by all benchmarks here, so edits made by one remain in the plan
// for the next.
Bench& Plan()
{
    static std::unique_ptr<Bench> bench = [] {
        auto b = std::make_unique<Bench>();
        b->Build(JobCount());
        return b;
    }();
    return *bench;
}

void BM_FullPass(benchmark::State& state)
{
    Bench& b = Plan();
    if (!b.ok) {
        state.SkipWithError("the plan could not be built");
        return;
    }
    for (auto _ : state) {
        b.Change(EK_FORM_PROPERTY, osgard::DataSet::None, osgard::LineKind::None, nullptr);
        // Set after Change, which clears it, and held just for the two Prepare calls; the passes
        // below run with it off again.
        osgard::CPlanRecalcEnginePeer::m_bRegroup(b.engine) = 1;
        b.machines.Prepare();
        b.materials.Prepare();
        osgard::CPlanRecalcEnginePeer::m_bRegroup(b.engine) = 0;
        b.machines.RecalcAll();
        b.materials.RecalcAll();
        b.machines.Finish();
        b.materials.Finish();
    }
    state.counters["jobs"] = double(JobCount());
}
BENCHMARK(BM_FullPass)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MaterialRateEdit(benchmark::State& state)
{
    Bench& b = Plan();
    if (!b.ok) {
        state.SkipWithError("the plan could not be built");
        return;
    }
    // Static, so the earlier edits are counted across repetitions and arguments. With the argument
    // 1000 the first repetition makes 1,000 edits and the later ones make none; the measured edits
    // are not counted.
    static size_t done = 0;
    std::mt19937 rng(7u);
    // Earlier edits fill the sets that only grow before the measured ones.
    for (; done < size_t(state.range(0)); ++done)
        b.EditRate(rng(), 1 + double(done % 5));
    size_t i = 0;
    // Rates cycle through 2, 3 and 4; with a single iteration the value is 2.
    for (auto _ : state)
        b.EditRate(rng(), 2 + double(i++ % 3));
}
// One edit per repetition; the aggregates give the median edit.
BENCHMARK(BM_MaterialRateEdit)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    // Set before any benchmark builds the plan. The last argument 0 keeps a value already present
    // in the environment. This extra step is why main is written out instead of using
    // BENCHMARK_MAIN.
    setenv("KORVELT_REGISTRY", KV_BUILD_REGISTRY, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
