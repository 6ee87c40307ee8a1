// The reading of a job's resources for the cost spreading: the job's own
// values and the cells of its labour, material, machine and additional cost
// lines (ReadJobResources), made into the list the distributor spreads
// (ListJobResources, BuildJobResources).
#pragma once

#include "processors/job/CostDistributor.h"
#include "recalc/EngineFaces.h"

#include "common/CellIDsOfType.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <string>
#include <vector>

struct ILine;
struct IPlanJobLine;

namespace osgard::jobproc {

// What the resource list of a job is made from: the job's own values and,
// for each resource line read, in the order read, the cells its entry
// follows. A labour line read last stands for all of the job's labour.
struct SResourceInput {
    enum Kind : uint8_t { Labour, Material, Machine, Extra };
    Kind kind = Labour;
    bool startSet = false, finishSet = false;  // of a material or machine
    int charging = 0;
    int profile = -1;  // of a material, when read
    int amount = 0;    // of a machine whose job's duration follows its resources
    double rate = 0, price = 0, total = 0;
    SPlanDate start, finish;  // a labour line's fall back to the job's
    std::u16string Name, Code, Unit, Price;
    kv::ComPtr<IDaysCostDistribution> costTarget, spendingTarget;
};

struct SJobResourceInputs {
    SPlanDate start, finish;
    double volume = 0, wage = 0;
    int calcType = 0, brigades = 0;
    std::vector<SResourceInput> lines;
    size_t count = 0;  // the first `count` of `lines` are the job's; the others keep storage
    // The job's labour lines and its material, machine and additional cost
    // lines while they are read (the storage kept from job to job).
    std::vector<kv::ComPtr<ILine>> costLines;
    std::vector<kv::ComPtr<ILine>> resourceLines[3];
};

// The IDs of the cells read of material, machine and additional cost lines,
// looked up by name on the first line of each type met and then read by ID
// (by name again where the ID gives nothing).
struct SResourceCellIDs {
    enum Cell { Price, Rate, CostCharging, StartDate, FinishDate, UsesProfile, CostDays, SpendingDays, CostTotal,
                kCells };
    using SType = common::SCellIDsOfType<kCells>;
    SType material, machine, extra;
};

// Reads what BuildJobResources lists the job's resources from, taking the
// lines' distributions as it describes; `ids` (optional) keeps the cell IDs
// from one call to the next.
HRESULT ReadJobResources(const SRecalcFaces& engine, IPlanJobLine* job, SJobResourceInputs& in, bool distributing,
                         std::vector<kv::ComPtr<IDaysCostDistribution>>* taken, bool texts,
                         SResourceCellIDs* ids = nullptr);
// Appends the resources of what was read, as BuildJobResources does.
void ListJobResources(SJobResourceInputs& in, ICalendarSettings* calendar, const GUID& job,
                      DistribResourceList& list, bool distributing);

// Appends the job's resources: its labour, then its materials, machines and
// additional costs in turn. `distributing` also takes (and clears) each
// line's distributions; without it the list only serves to cost progress.
// With `taken` the distributions are listed there in the order taken and
// left for the caller to clear. Without `texts` the records' Name, Code, Unit
// and Price stay empty (only the resource map shows them).
HRESULT BuildJobResources(const SRecalcFaces& engine, IPlanJobLine* job, ICalendarSettings* calendar,
                          DistribResourceList& list, bool distributing,
                          std::vector<kv::ComPtr<IDaysCostDistribution>>* taken = nullptr, bool texts = true);

}  // namespace osgard::jobproc
