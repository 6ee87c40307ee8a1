// The job processor's finish step: the hierarchical numbers, then each part's
// pass in turn: the cost totals of the marked jobs and the sums of the marked
// groups, the performance of the changed jobs, the roll-up of the marked
// groups, the earned-value indicators as of the report date and the float.
#include "processors/job/JobLineProc.h"

#include "processors/job/JobProcHelpers.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace osgard::jobproc {

int CJobLineProc::RecalcAll()
{
    ChangesDone();
    m_Performance.RestorePerformedFinishDates();
    m_bGroupQuantityGuard = 0;
    m_bMachinesQuantity = 0;
    if (m_Ctx.faces.plan) {
        m_Ctx.faces.posting->SetDurationEdited(false);
        m_Ctx.faces.posting->SetMachineDatesMode(1);
    }
    return 0;
}

int CJobLineProc::Finish()
{
    if (!m_Ctx.faces.plan)
        return 0;
    struct SKeepLines {
        SJobContext::SFinishLines& kept;
        explicit SKeepLines(SJobContext::SFinishLines& k) : kept(k) { kept.active = true; }
        ~SKeepLines()
        {
            kept.active = false;
            kept.Clear();
        }
    } keep{m_Ctx.finishLines};
    ChangesDone();
    // Most of the jobs the passes look up are the cost totals' or the changed
    // jobs: the table of lines is made that large at once.
    try {
        m_Ctx.finishLines.Reserve(
            std::max(m_Totals.CostTotalJobs().size(), m_Ctx.faces.posting->ChangedJobs().size()));
    } catch (const std::bad_alloc&) {
        // Grown as lines come in.
    }
    if (m_Ctx.faces.posting->JobFinishWorkRequested())
        RenumberJobs();
    m_Totals.CalcCostTotals();
    m_Totals.AggregateMarkedGroups();
    m_Totals.UpdateSharesIfCostsChanged();
    m_bDurationsConverted = 0;
    m_Performance.RecalcChangedJobsPerformance();
    m_RollUp.RollUpMarkedGroups();
    m_EarnedValue.CalcReportDateIndicators();
    m_Float.UpdateMarkedFloat();
    m_Ctx.ReleaseJob();
    return 0;
}

void CJobLineProc::RenumberJobs()
{
    const SRecalcFaces& e = m_Ctx.faces;
    const GUID jobType = e.plan->LineType(LT_JOB);
    struct SParent {
        kv::ComPtr<ILine> line;
        std::u16string prefix;
    };
    std::vector<SParent> stack;
    auto numberBelow = [&](ILine* parent, const std::u16string& prefix) {
        long long ordinal = 0;
        for (const auto& sub : SubLines(parent, jobType, 1)) {
            auto job = Query<IPlanJobLine>(sub);
            if (!job)
                continue;
            std::u16string number = prefix + NumberText(++ordinal);
            job->SetNumber(kv::Bstr(number));
            if (SubLineCount(sub, jobType, 1) > 0)
                stack.push_back({sub, std::move(number)});
        }
    };
    numberBelow(e.plan->Root(RT_JOBS), u"");
    while (!stack.empty()) {
        SParent parent = std::move(stack.back());
        stack.pop_back();
        numberBelow(parent.line, parent.prefix + u".");
    }
}

}  // namespace osgard::jobproc
