// Plans that korvelt builds by itself: the sample plan of a small building
// project, and large generated plans for trying the engine at scale.
#pragma once

#include <kvcom/types.h>

#include <cstdint>

namespace korvelt {

class PlanSession;
class Progress;

// About 25 jobs in six groups, finish-to-start and start-to-start links with
// lags, a few constraints, and labour, machines and materials on the jobs.
// The plan must be new (CreateNew); it is left recalculated.
void BuildDemoPlan(PlanSession& plan, const SYSTEMTIME& start);

// jobs leaf jobs in groups of 100, each linked to one or two of the 20 jobs
// before it; the same seed always gives the same plan.
void GeneratePlan(PlanSession& plan, long jobs, uint32_t seed, Progress* progress);

// The date a number of calendar days after t.
SYSTEMTIME AddDays(const SYSTEMTIME& t, int days);

}  // namespace korvelt
