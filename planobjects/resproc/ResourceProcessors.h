// The recalculation's processors of machines, materials, labour, links and
// additional costs. The engine drives each one through CMasterObject.
#pragma once

#include "resproc/ResourceLines.h"

#include "helpers/PlanDate.h"

#include <map>
#include <vector>

namespace osgard::resproc {

// Machines: sub-lines "Машина" of the jobs and one resource line per kind in "Машины".
class CMachineLineProc final : public CMasterObject {
public:
    CMachineLineProc();
    virtual ~CMachineLineProc();
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override;
    int Finish() override;

    // The number of machines a sub-line needs for its job's volume in its period.
    int ComputeMachineAmount(ILine* subLine, IPlanJobLine* job);
    // Where a sub-line's work ends from its job's start, and its working days
    // (0 when it cannot be computed).
    bool ComputeMachineFinish(IPlanJobLine* job, ILine* subLine, SYSTEMTIME& finish, int& days);
    void FitResourceDateToWorkingDay(IPlanJobLine* job, SYSTEMTIME& date, ILine* subLine, const char16_t* cell);

private:
    SResourceSide Side() const;
    void SyncHelper();
    void UpdateAmount(ILine* subLine, IPlanJobLine* job);
    void AddToSets(ILine* line, std::initializer_list<int> sets);
    int ProcessInsertedSubLine();
    int ProcessSubLineCell();
    int ProcessResourceCell();

    CPlanRecalcEngine* m_pEngine = nullptr;
    CGuidSet m_Redistribute;
    CGuidSet m_Redate;
    std::vector<SResourceRecord> m_Records;
    CResourceHelper* m_pHelper = nullptr;
    std::map<int, CGuidSet> m_ResourceSets;
};

// Materials: sub-lines "Материал" of the jobs and one resource line per kind in "Материалы".
class CMaterialLineProc final : public CMasterObject {
public:
    CMaterialLineProc();
    virtual ~CMaterialLineProc();
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override;
    int Finish() override;

    // Writes the working days of the sub-line's period into its "Duration".
    int CountResourceWorkingDays(IPlanJobLine* job, ILine* subLine);

private:
    SResourceSide Side() const;
    void SyncHelper();
    void AddToSets(ILine* line, std::initializer_list<int> sets);
    int ProcessInsertedSubLine();
    int ProcessSubLineCell();
    void PrepareDate(bool start);

    CPlanRecalcEngine* m_pEngine = nullptr;
    CGuidSet m_Changed;
    std::vector<SResourceRecord> m_Touched;
    CResourceHelper* m_pHelper = nullptr;
    std::map<int, CGuidSet> m_Sets;
};

// Labour lines of the jobs: brigades, totals and the labour period.
class CLabourLineProc final : public CMasterObject {
public:
    CLabourLineProc() = default;
    virtual ~CLabourLineProc() = default;
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return 0; }
    int Finish() override;

    // 2 for the machine operators' line ("Code" reads exactly "2"), else 1 (workers).
    int GetLabourKind(ILine* line) const;
    void CalcTotalPrice(IPlanJobLine* job, ILine* line) const;
    void CalcTotalAmount(IPlanJobLine* job, ILine* line) const;
    int CalcBrigades(ILine* line, IPlanJobLine* job) const;
    // The labour period's end from the job's start and its working days; false
    // (end and days untouched) when it cannot be computed.
    bool CalcLabourFinish(IPlanJobLine* job, ILine* line, SPlanDate& end, int& days) const;

private:
    void SetBrigadesOfJob(IPlanJobLine* job);
    void NormaliseDates(ILine* line, IPlanJobLine* job);

    CPlanRecalcEngine* m_pEngine = nullptr;
    CGuidSet m_Remembered;
};

// Link lines of "Связи": asks for a new schedule when the network changes.
class CLinkLineProc final : public CMasterObject {
public:
    virtual ~CLinkLineProc() = default;
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return 0; }
    int Finish() override { return 0; }

private:
    CPlanRecalcEngine* m_pEngine = nullptr;
};

// Additional costs "Доп_затраты" of the jobs: "CostTotal" from "Cost", "LinkVolume" and the job's "Volume".
class CUsersCostLineProc final : public CMasterObject {
public:
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return 0; }
    int Finish() override { return 0; }

    int UpdateCostTotals(bool wholeJob);

private:
    CPlanRecalcEngine* m_pEngine = nullptr;
};

}  // namespace osgard::resproc
