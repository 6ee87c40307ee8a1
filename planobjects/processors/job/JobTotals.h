// The job processor's totals: the jobs and groups marked since the last
// finish step, the cost totals of the marked jobs (their resource lines'
// costs summed into "Cost" and its parts), the sums of the marked groups from
// their direct members, deeper groups first, and the shares of the contract
// price that follow the costs.
#pragma once

#include "processors/job/JobContext.h"

struct IForm;

namespace osgard::jobproc {

// The sum of "Cost" over the first-level jobs of every master of the form.
HRESULT SumFirstLevelJobCost(IForm* form, double* total);
// Each job's "ContractPriceShare": its cost in percent of the first-level
// sum; nothing is written while that sum is not above 0.
HRESULT UpdateContractPriceShares(IForm* form);

class CJobCosts;
class CJobRollUp;
class CJobEarnedValue;
class CJobPerformance;

class CJobTotals {
public:
    CJobTotals(SJobContext& context, CJobCosts& costs, CJobRollUp& rollUp, CJobEarnedValue& earnedValue,
               CJobPerformance& performance)
        : m_Ctx(context), m_Costs(costs), m_RollUp(rollUp), m_EarnedValue(earnedValue), m_Performance(performance)
    {
    }
    CJobTotals(const CJobTotals&) = delete;
    CJobTotals& operator=(const CJobTotals&) = delete;

    // Mark the jobs of the current change for the finish step's cost totals and group sums.
    void MarkForCostTotals();
    void MarkOwnerGroups();
    // The group that holds the job, as MarkOwnerGroups marks it for an edited job.
    void MarkOwnerGroupsOf(ILine* job);
    void AddCostTotalJob(const GUID& job) { m_CostTotalJobs.Add(job); }
    void AddGroupJob(const GUID& group) { m_GroupJobs.Add(group); }
    // Every group is marked while the change's flags (`regrouping`) stand;
    // marked once, the groups stay in the set until the finish step empties
    // it, so one pass serves every change of the call.
    void MarkAllGroups(bool regrouping);

    int CalcCostTotals();
    int AggregateMarkedGroups();
    HRESULT AggregateGroup(ILine* group);

    // UpdateContractPriceShares after a job came in. While the first-level
    // costs summed to nothing in this step (so no share was written) and no
    // cost was written since, a job of no cost leaves every share as it is.
    void UpdateSharesAfterInsert(IForm* form, IPlanJobLine* job);
    // Forgets that the first-level costs summed to nothing in this step.
    void ForgetIdleShares() noexcept { m_nSharesIdleStep = 0; }
    // The shares written as lines came in were worked out from the costs
    // known then: once the costs are summed anew, so are the shares.
    void UpdateSharesIfCostsChanged();

    const COrderedGuidSet& CostTotalJobs() const noexcept { return m_CostTotalJobs; }
    const COrderedGuidSet& GroupJobs() const noexcept { return m_GroupJobs; }

private:
    SJobContext& m_Ctx;
    CJobCosts& m_Costs;
    CJobRollUp& m_RollUp;
    CJobEarnedValue& m_EarnedValue;
    CJobPerformance& m_Performance;
    COrderedGuidSet m_CostTotalJobs;
    COrderedGuidSet m_GroupJobs;
    bool m_bAllGroupsMarked = false;
    // The step (CCalendarDayScope::StepSerial) whose first-level costs summed
    // to nothing at the last share update; 0 when unknown.
    unsigned long long m_nSharesIdleStep = 0;
    // A job's "Cost" took a new value in the cost totals since the shares of
    // the contract price were last worked out.
    bool m_bCostsChanged = false;
};

}  // namespace osgard::jobproc
