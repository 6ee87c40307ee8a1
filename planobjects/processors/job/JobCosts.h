// What a job's sub-lines cost, in all and over a period: a resource line by
// its quantity distribution, a labour line by its "TotalPrice" spread over its
// working time, the additional costs by the way each is charged. The cost
// totals, the performance and the earned value all read costs through it.
#pragma once

#include "processors/job/JobContext.h"

#include "helpers/PlanDate.h"

#include <kvcom/ptr.h>

struct IQuantityDistribution;

namespace osgard::jobproc {

class CJobCosts {
public:
    explicit CJobCosts(SJobContext& context) : m_Ctx(context) {}
    CJobCosts(const CJobCosts&) = delete;
    CJobCosts& operator=(const CJobCosts&) = delete;

    // `knownType`, when given, is the line's type as GetType answered it.
    double GetDistributionCost(ILine* subLine, const GUID* knownType = nullptr);
    double GetDistributionPeriodCost(ILine* subLine, const SYSTEMTIME& from, const SYSTEMTIME& to);
    bool IsLabourLine(ILine* subLine) const;
    double LabourPeriodCost(ILine* line, const SPlanDate& from, const SPlanDate& to);
    // The additional costs of a job that fall into [from, to].
    double GetUsersCostInPeriod(IPlanJobLine* job, const SPlanDate& from, const SPlanDate& to);
    // The sub-line's quantity distribution bound to the form; null when the
    // line has none.
    kv::ComPtr<IQuantityDistribution> DistributionOf(ILine* subLine, const GUID* knownType = nullptr);

private:
    SJobContext& m_Ctx;
    // The line type found without a "QuantityDistribution" cell in the step
    // (CCalendarDayScope::StepSerial, 0 for none).
    struct SNoDistribution {
        unsigned long long step = 0;
        GUID type{};
    };
    SNoDistribution m_NoDistribution;
};

}  // namespace osgard::jobproc
