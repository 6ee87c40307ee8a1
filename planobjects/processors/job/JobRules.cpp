/*
 * Stateless arithmetic on the values passed in; the one order to keep is that the cost index comes
 * before the estimate at completion, which takes it. Indicators leave through RoundIndicator,
 * except the fixed 0 or 1 of the special cases.
 */
#include "processors/job/JobRules.h"

#include "helpers/Numeric.h"

namespace osgard::jobproc {

std::u16string_view WorkTypeFor(int mileStone, int critical) noexcept
{
    // Tested first, so a milestone that is also critical stays a milestone.
    if (mileStone != 0)
        return u"Веха";
    if (critical != 0)
        return u"Критическая работа";
    return u"Работа";
}

double ClampCompletion(double percent) noexcept
{
    if (!(percent >= 0))  // a NaN goes to 0 as well
        return 0;
    return percent > 100 ? 100 : percent;
}

double RoundIndicator(double value) noexcept
{
    const double r = RoundTo(value, 2);
    return (r == 0 || IsNearlyEqual(r, 0)) ? 0.0 : r;
}

double ScheduleVariance(double ev, double pv) noexcept { return RoundIndicator(ev - pv); }
double CostVariance(double ev, double ac) noexcept { return RoundIndicator(ev - ac); }

double CostIndex(double ev, double ac) noexcept
{
    // The test rounds ac but the division does not: an ac of 0.004 gives 0 instead of a huge
    // quotient.
    return IsNearlyEqual(RoundTo(ac, 2), 0) || ac == 0 ? 0.0 : RoundIndicator(ev / ac);
}

double ScheduleIndex(double ev, double pv) noexcept
{
    return IsNearlyEqual(RoundTo(pv, 2), 0) || pv == 0 ? 0.0 : RoundIndicator(ev / pv);
}

double EfficiencyKoef(double ev, double bac, double ac, bool basePlanHasLines) noexcept
{
    if (!basePlanHasLines)
        return 0;
    ev = RoundTo(ev, 2);
    bac = RoundTo(bac, 2);
    ac = RoundTo(ac, 2);
    const double spend = bac - ac, perform = bac - ev;
    if (spend == 0 || perform == 0 || IsNearlyEqual(bac, ac) || IsNearlyEqual(bac, ev))
        return 1;
    // bac 100, ev 40, ac 50 give 60 / 50 = 1.2; negative once ac alone exceeds bac.
    return RoundIndicator(perform / spend);
}

double EstimateAtCompletion(double ev, double bac, double ac, double costIndex, double jobCost) noexcept
{
    const double cpi = RoundTo(costIndex, 2);
    if (cpi == 0 || IsNearlyEqual(cpi, 0))
        return RoundIndicator(jobCost);
    // bac 100, ev 40, ac 50, index 0.8: 60 / 0.8 + 50 = 125.
    return RoundIndicator((bac - ev) / cpi + ac);
}

double DeviationCompletion(double bac, double estimate) noexcept { return RoundIndicator(bac - estimate); }

}  // namespace osgard::jobproc
