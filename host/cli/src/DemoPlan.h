// Plans that korvelt builds by itself: the sample plan of a small building
// project, and large generated plans for trying the engine at scale.
#pragma once

#include "Edits.h"

#include <kvcom/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvelt {

class PlanSession;
class Progress;

// About 25 jobs in six groups, finish-to-start and start-to-start links with
// lags, a few constraints, and labour, machines and materials on the jobs.
// The plan must be new (CreateNew); it is left recalculated.
void BuildDemoPlan(PlanSession& plan, const SYSTEMTIME& start);

// What a generated plan holds besides its jobs and links. The jobs, their
// durations and links are the same whatever the shape.
struct GenerateShape {
    long groupsPerSection = 0;  // > 0: the groups stand in sections of this many groups
    bool resources = false;     // a material, a machine and labour on every job
};

// A generated plan before it is built: its jobs and groups in the data set's
// order, each group before its members, and its links in the order they are
// added (the links of a job right after the job).
struct GeneratedNode {
    int parent = -1;  // index of the group; -1 at the top level
    bool group = false;
    int days = 0;     // a job's duration in working days
    std::string number, name;
};
struct GeneratedLink {
    int from = 0;  // node indices
    int to = 0;
    LinkKind kind = LinkKind::FinishStart;
    int lagDays = 0;
};
struct GeneratedNetwork {
    std::vector<GeneratedNode> nodes;
    std::vector<GeneratedLink> links;
};

// jobs leaf jobs in groups of 100, each linked to one or two of the 20 jobs
// before it; the same seed always gives the same plan.
GeneratedNetwork GenerateNetwork(long jobs, uint32_t seed, const GenerateShape& shape = {});
// Builds the generated network into a new plan and recalculates it.
void GeneratePlan(PlanSession& plan, long jobs, uint32_t seed, Progress* progress,
                  const GenerateShape& shape = {});

// The date a number of calendar days after t.
SYSTEMTIME AddDays(const SYSTEMTIME& t, int days);

}  // namespace korvelt
