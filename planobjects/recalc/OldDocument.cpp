// Bringing plans of older versions up to date: the missing cells of the
// resource lines and the conversion of the jobs' duration calculation types.
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/ResourceData.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <algorithm>

namespace osgard {

namespace {

// A failed creation shows as a null pointer, the HRESULT being dropped; UpgradeResourceLines
// therefore tests each number or flag object before it sets a value in it.
kv::ComPtr<_IData> NewData(const CLSID& clsid)
{
    kv::ComPtr<_IData> d;
    CoCreateInstance(clsid, nullptr, CLSCTX_ALL, _IData::iid, d.PutVoid());
    return d;
}

// What the new cells of one job's resource lines start with. The set is made anew for each job
// because the dates and the machine quantity come from that job's cells; within a job one object
// serves several cells, as intZero does for both offsets.
struct InitialValues {
    kv::ComPtr<_IData> price, jobStart, jobFinish, jobMachines, intZero, doubleZero, trueValue, emptyText,
        emptyDistribution;
};

// The cells are created in list order and their results are not looked at, so a cell that cannot
// be created does not keep the following ones from being tried.
void CreateCells(ILine* line, std::initializer_list<std::tuple<int, const char16_t*, CLSID,
                                                                                         kv::ComPtr<_IData>>> cells)
{
    for (const auto& [id, name, type, value] : cells)
        line->CreateCell(id, kv::Bstr(name), type, value.Get(), 1);
}

// Case-insensitive in the Cyrillic alphabet, as the ANSI comparison was.
bool IsMachinistsLabour(const std::u16string& name)
{
    // The whole name has to match, apart from case: a cost line whose name holds these words and
    // anything more is kept and gets its cells like any other.
    return kv::EqualsNoCase(name, u"Трудозатраты машинистов");
}

}  // namespace

// Works job by job and creates the cells on the lines themselves. Failing to list the jobs is the
// one failure reported; a job or line that cannot be read is passed over so that the rest of the
// plan is still brought up to date.
HRESULT CPlanRecalcEngine::UpgradeResourceLines()
{
    std::vector<kv::ComPtr<ILine>> jobs;
    HRESULT hr = ListSubLines(m_pRoots[RT_JOBS], m_guidLineTypes[LT_JOB], 0, jobs);
    if (FAILED(hr))
        return hr;
    for (auto& line : jobs) {
        kv::ComPtr<IPlanJobLine> job = line.As<IPlanJobLine>();
        if (!job)
            continue;
        // Jobs with jobs below them are groups and are passed over, as is a job whose count cannot
        // be read: resource lines are upgraded under leaf jobs alone.
        int subJobs = 0;
        if (FAILED(job->GetSubLineCount(m_guidLineTypes[LT_JOB], &subJobs, 1)) || subJobs > 0)
            continue;
        InitialValues v;
        v.price = NewData(CLSID_DoubleData);
        if (kv::ComPtr<INumberFormat> f = v.price.As<INumberFormat>()) {
            f->SetDisplayDecimals(2);
            f->SetDecimals(2);
        }
        if (v.price)
            v.price->put_Double(0.0);
        // Taken from the job itself, so that its resource lines start out on the job's own dates
        // and its machine lines with the job's machine quantity.
        GetCellDataByID(line, m_JobCells[JC_StartDate], v.jobStart.GetAddressOf());
        GetCellDataByID(line, m_JobCells[JC_FinishDate], v.jobFinish.GetAddressOf());
        GetCellDataByID(line, m_JobCells[JC_MachinesQuantity], v.jobMachines.GetAddressOf());
        v.intZero = NewData(CLSID_IntegerData);
        if (v.intZero)
            v.intZero->put_Int(0);
        v.doubleZero = NewData(CLSID_DoubleData);
        if (v.doubleZero)
            v.doubleZero->put_Double(0.0);
        v.trueValue = NewData(CLSID_BooleanData);
        if (v.trueValue)
            v.trueValue->put_Int(1);
        v.emptyText = NewData(CLSID_StringData);
        v.emptyDistribution = NewData(CLSID_DaysCostDistributionData);

        std::vector<kv::ComPtr<ILine>> costs, machines, materials;
        // The lines are gathered into a vector before the loop, so removing a cost line from the
        // job inside the loop does not disturb the walk.
        ListSubLines(line, m_guidLineTypes[LT_COST], 1, costs);
        for (auto& cost : costs) {
            if (!cost)
                continue;
            std::u16string name;
            if (FAILED(GetCellTextByID(cost, m_CostCells[CC_Name], name)))
                continue;
            // The line is taken out of the job by its ID, and the loop goes on at once: a removed
            // line gets no cells.
            if (IsMachinistsLabour(name)) {
                GUID id{};
                cost->GetID(&id);
                line->RemoveSubLine(id, nullptr);
                continue;
            }
            CreateCells(cost,
                        {{6, u"Comment", CLSID_StringData, v.emptyText},
                         {7, u"CostCharging", CLSID_IntegerData, v.intZero},
                         {8, u"StartDate", CLSID_DateTimeData, v.jobStart},
                         {9, u"FinishDate", CLSID_DateTimeData, v.jobFinish},
                         {10, u"StartOffset", CLSID_IntegerData, v.intZero},
                         {11, u"FinishOffset", CLSID_IntegerData, v.intZero},
                         {12, u"Duration", CLSID_IntegerData, v.intZero},
                         {13, u"TotalPrice", CLSID_DoubleData, v.price},
                         {14, u"TotalAmount", CLSID_IntegerData, v.doubleZero},
                         {15, u"DaysCostDistribution", CLSID_DaysCostDistributionData, v.emptyDistribution},
                         {16, u"DaysSpendingDistribution", CLSID_DaysCostDistributionData, v.emptyDistribution}});
        }
        // The generic sub-line older versions also inserted under each
        // machine and material line was given a line ID as its type; no
        // such sub-line is inserted.
        ListSubLines(line, m_guidLineTypes[LT_MACHINE], 1, machines);
        for (auto& m : machines) {
            if (!m)
                continue;
            // Cells with an entry in m_MachineCells are created under the IDs that Connect looked
            // up, the others under fixed numbers. The engine must be connected before this runs:
            // until then the table holds -1 throughout.
            CreateCells(m,
                        {{9, u"Comment", CLSID_StringData, v.emptyText},
                         {10, u"Visible", CLSID_BooleanData, v.trueValue},
                         {m_MachineCells[HC_StartDate], u"StartDate", CLSID_DateTimeData, v.jobStart},
                         {m_MachineCells[HC_FinishDate], u"FinishDate", CLSID_DateTimeData, v.jobFinish},
                         {13, u"CostCharging", CLSID_IntegerData, v.intZero},
                         {m_MachineCells[HC_StartOffset], u"StartOffset", CLSID_IntegerData, v.intZero},
                         {m_MachineCells[HC_FinishOffset], u"FinishOffset", CLSID_IntegerData, v.intZero},
                         {m_MachineCells[HC_Amount], u"Amount", CLSID_IntegerData, v.jobMachines},
                         {m_MachineCells[HC_TotalPrice], u"TotalPrice", CLSID_DoubleData, v.price},
                         {19, u"DaysCostDistribution", CLSID_DaysCostDistributionData, v.emptyDistribution},
                         {20, u"DaysSpendingDistribution", CLSID_DaysCostDistributionData, v.emptyDistribution}});
        }
        ListSubLines(line, m_guidLineTypes[LT_MATERIAL], 1, materials);
        for (auto& m : materials) {
            if (!m)
                continue;
            // Built like the machine cells, but from m_MaterialCells, and without an Amount cell:
            // the job's machine quantity is given to machine lines alone.
            CreateCells(m,
                        {{9, u"Comment", CLSID_StringData, v.emptyText},
                         {10, u"Visible", CLSID_BooleanData, v.trueValue},
                         {m_MaterialCells[MC_StartDate], u"StartDate", CLSID_DateTimeData, v.jobStart},
                         {13, u"CostCharging", CLSID_IntegerData, v.intZero},
                         {m_MaterialCells[MC_FinishDate], u"FinishDate", CLSID_DateTimeData, v.jobFinish},
                         {m_MaterialCells[MC_StartOffset], u"StartOffset", CLSID_IntegerData, v.intZero},
                         {m_MaterialCells[MC_FinishOffset], u"FinishOffset", CLSID_IntegerData, v.intZero},
                         {16, u"UsesProfile", CLSID_IntegerData, v.intZero},
                         {m_MaterialCells[MC_TotalPrice], u"TotalPrice", CLSID_DoubleData, v.price},
                         {19, u"DaysCostDistribution", CLSID_DaysCostDistributionData, v.emptyDistribution},
                         {20, u"DaysSpendingDistribution", CLSID_DaysCostDistributionData, v.emptyDistribution}});
        }
    }
    return 0;
}

// Index: the job's present type clamped into 0..3.
int ConvertedDurationCalcType(int present, bool begin)
{
    // The two tables are used one after the other. Type 0 becomes 1 at the beginning and 0 again
    // at the end; 1 goes to 3 and back to 1; 3 goes to 0 and back to 3. Type 2 does not return: it
    // goes to 3 and ends as 1. A value out of range takes the nearest entry, so 7 is treated as 3.
    static constexpr int kBegin[4] = {1, 3, 3, 0};
    static constexpr int kEnd[4] = {3, 0, 1, 1};
    const int t = std::clamp(present, 0, 3);
    return begin ? kBegin[t] : kEnd[t];
}

// Runs over the jobs once for each phase, told apart by `begin`. Each job's type is replaced by
// what the phase's table gives for it, so calling the same phase twice converts the types twice.
HRESULT CPlanRecalcEngine::ConvertDurationCalcTypes(bool begin)
{
    std::vector<kv::ComPtr<ILine>> jobs;
    HRESULT hr = ListSubLines(m_pRoots[RT_JOBS], m_guidLineTypes[LT_JOB], 0, jobs);
    if (FAILED(hr))
        return hr;
    for (auto& line : jobs) {
        kv::ComPtr<IPlanJobLine> job = line.As<IPlanJobLine>();
        if (!job)
            continue;
        // Asked for while the job still has its old type; the type is replaced just below.
        if (begin) {
            job->ForceRecalcCell(m_JobCells[JC_Side]);
            job->ForceRecalcCell(m_JobCells[JC_Duration]);
            job->ForceRecalcCell(m_JobCells[JC_StartDate]);
        }
        // Stays 0 when the call leaves it untouched, and is then converted as type 0.
        int t = 0;
        job->GetDurationCalcType(&t);
        job->SetDurationCalcType(ConvertedDurationCalcType(t, begin));
        // The volume is asked for after the final type is in place. The recalculation of the whole
        // job below follows in both phases.
        if (!begin)
            job->ForceRecalcCell(m_JobCells[JC_Volume]);
        job->ForceRecalc();
    }
    return 0;
}

}  // namespace osgard
