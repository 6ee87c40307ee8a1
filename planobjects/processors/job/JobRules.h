// The value rules of a job that the job processor applies to its cells: the
// corrections of entered values and the earned-value indicators.
#pragma once

#include <string_view>

namespace osgard::jobproc {

// The "WorkType" text that the milestone and critical flags give.
std::u16string_view WorkTypeFor(int mileStone, int critical) noexcept;

// "CompletionPer" held within 0 ... 100.
double ClampCompletion(double percent) noexcept;

// Indicators are kept to 2 decimals; what rounds to nothing is written as an
// exact 0 (never -0).
double RoundIndicator(double value) noexcept;

// The base-plan comparison of one job. ev: base cost of the work performed,
// pv: base cost of the work planned up to the report date, ac: actual cost,
// bac: the job's whole base cost.
double ScheduleVariance(double ev, double pv) noexcept;
double CostVariance(double ev, double ac) noexcept;
// The quotients are 0, not infinite, when their divisor is nearly 0.
double CostIndex(double ev, double ac) noexcept;
double ScheduleIndex(double ev, double pv) noexcept;
// 0 for an empty base plan; 1 when nothing remains to perform or to spend.
double EfficiencyKoef(double ev, double bac, double ac, bool basePlanHasLines) noexcept;
// The estimate at completion from a rounded cost index; the job's own cost
// when the index is nearly 0.
double EstimateAtCompletion(double ev, double bac, double ac, double costIndex, double jobCost) noexcept;
double DeviationCompletion(double bac, double estimate) noexcept;

}  // namespace osgard::jobproc
