// What the engine relies on of each processor: acceptance of the changes it
// serves and the engine members it raises. The processors' own line
// calculations join these classes later.
#include "processors/LineProcessors.h"

#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

namespace osgard {

namespace {

// Whether the engine's master sits in a form. The processors hold no form of
// their own between calls: the form holds the master, the master this engine,
// and a form held here would keep the whole plan alive.
bool HasForm(CPlanRecalcEngine& engine)
{
    // Attach takes over the reference that GetForm hands out, so it is released again when this
    // function returns.
    kv::ComPtr<IForm> form;
    form.Attach(engine.GetForm());
    return form != nullptr;
}

}  // namespace

// --- CUsersCostLineProc
HRESULT CUsersCostLineProc::Attach(CPlanRecalcEngine* engine)
{
    // A null engine gives E_INVALIDARG here, while the other Attach methods below answer E_FAIL.
    if (!engine)
        return E_INVALIDARG;
    m_pEngine = engine;
    return S_OK;
}
int CUsersCostLineProc::Prepare()
{
    if (!m_pEngine)
        return E_FAIL;
    // The form is looked up anew on each call, as none is kept from an earlier one.
    return HasForm(*m_pEngine) ? 0 : E_FAIL;
}
int CUsersCostLineProc::Process()
{
    return m_pEngine ? 0 : E_FAIL;
}

// --- CLinkLineProc
HRESULT CLinkLineProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_pEngine = engine;
    return S_OK;
}
// Returns 0 to take the change and 1 to decline it. Every change of a link line is taken, but a
// job line only when it was removed: an edited job cell gives 1. A regroup is declined before the
// line kind is looked at.
int CLinkLineProc::Prepare()
{
    if (!m_pEngine)
        return E_FAIL;
    const CPlanRecalcEngine& e = *m_pEngine;
    if (e.m_bRegroup)
        return 1;
    if (e.m_nLineKind == LK_LINK || (e.m_nLineKind == LK_JOB && e.m_nChangeKind == EK_LINE_REMOVED))
        return 0;
    return 1;
}
int CLinkLineProc::Process()
{
    // The engine is used without a check, so Attach must have succeeded before this runs.
    CPlanRecalcEngine& e = *m_pEngine;
    if (e.m_nLineKind == LK_LINK) {
        switch (e.m_nChangeKind) {
        case EK_CELL_CHANGED:
            // Only these four cells affect the graph. A cell ID of -1 means the cell is not there;
            // without that test a change that carries -1 itself would match it.
            for (int c : {LC_StartJobID, LC_FinishJobID, LC_Type, LC_Delay})
                if (e.m_LinkCells[c] != -1 && e.m_nChangedCell == e.m_LinkCells[c]) {
                    // One request is enough. The break below leaves the loop only, the next one
                    // the switch.
                    e.RequestGraphRebuild();
                    break;
                }
            break;
        case EK_LINE_INSERTED:
            // The rebuild is requested whether or not there is a calendar, which is optional.
            e.RequestGraphRebuild();
            if (e.m_pCalendar)
                e.m_pCalendar->AddJob(e.m_guidChangedLine);
            break;
        case EK_LINE_REMOVED:
            e.RequestGraphRebuild();
            if (e.m_pCalendar)
                e.m_pCalendar->RemoveJob(e.m_guidChangedLine);
            break;
        }
        return 0;
    }
    // A removed job takes its links with it.
    if (e.m_nChangeKind == EK_LINE_REMOVED && e.m_pRoots[RT_LINKS]) {
        // The links are gathered first and held by reference, so removing one does not disturb the
        // walk over the rest.
        std::vector<kv::ComPtr<ILine>> links;
        ListSubLines(e.m_pRoots[RT_LINKS], e.m_guidLineTypes[LT_LINK], 1, links);
        for (auto& link : links) {
            // Zeroed for each link, so a read that writes nothing leaves a null GUID to compare
            // and not garbage.
            GUID from{}, to{}, id{};
            if (!link)
                continue;
            GetCellGuidByID(link, e.m_LinkCells[LC_StartJobID], &from);
            GetCellGuidByID(link, e.m_LinkCells[LC_FinishJobID], &to);
            // Either end is enough: a link that starts or finishes at the removed job goes.
            if (from == e.m_guidChangedLine || to == e.m_guidChangedLine) {
                link->GetID(&id);
                e.m_pRoots[RT_LINKS]->RemoveSubLine(id, nullptr);
            }
        }
    }
    return 0;
}

// --- CResourceLineProc (machines and materials)
CResourceLineProc::CResourceLineProc(int lineKind, int dataSet)
    : m_pHelper(new CResourceHelper), m_nLineKind(lineKind), m_nOwnDataSet(dataSet)
{
}
CResourceLineProc::~CResourceLineProc()
{
    // The helper is owned by this object, which created it in the constructor.
    delete m_pHelper;
}
HRESULT CResourceLineProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_pEngine = engine;
    // The helper works on the same engine, so both pointers have to change together.
    m_pHelper->m_pEngine = engine;
    return S_OK;
}
int CResourceLineProc::Prepare()
{
    if (!m_pEngine)
        return E_FAIL;
    const CPlanRecalcEngine& e = *m_pEngine;
    // A regroup or a start date read concerns every resource line, so it is taken whatever line
    // changed. Otherwise the line must be of this processor's kind, in the jobs data set or its
    // own: the material processor takes a material line in DS_JOBS or DS_MATERIALS and declines a
    // machine line.
    if (e.m_bRegroup || e.m_bStartDateRead)
        return 0;
    if (e.m_nLineKind == m_nLineKind && (e.m_nDataSet == DS_JOBS || e.m_nDataSet == m_nOwnDataSet))
        return 0;
    return 1;
}
int CResourceLineProc::Process()
{
    // A value of -1 marks a rounding setting not read yet; one such value is enough to read the
    // settings.
    if (m_pEngine->m_nRoundOne == -1 || m_pEngine->m_nRoundRecalc == -1)
        m_pEngine->ReadRoundSettings();
    return 0;
}
int CResourceLineProc::RecalcAll()
{
    return Process();
}
int CResourceLineProc::Finish()
{
    return 0;
}
CMachineLineProc::CMachineLineProc() : CResourceLineProc(LK_MACHINE, DS_MACHINES) {}
CMaterialLineProc::CMaterialLineProc() : CResourceLineProc(LK_MATERIAL, DS_MATERIALS) {}

// --- CLabourLineProc
HRESULT CLabourLineProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_pEngine = engine;
    return S_OK;
}
int CLabourLineProc::Prepare()
{
    if (!m_pEngine)
        return E_FAIL;
    const CPlanRecalcEngine& e = *m_pEngine;
    // Labour is served through cost lines of the jobs data set. Unlike for machines and materials,
    // a regroup or a start date read does not bring this processor in by itself.
    return e.m_nLineKind == LK_COST && e.m_nDataSet == DS_JOBS ? 0 : 1;
}
int CLabourLineProc::Process()
{
    // The settings live in the engine, so whichever processor gets here first reads them for the
    // others too.
    if (m_pEngine->m_nRoundOne == -1 || m_pEngine->m_nRoundRecalc == -1)
        m_pEngine->ReadRoundSettings();
    return 0;
}
int CLabourLineProc::Finish()
{
    return 0;
}

}  // namespace osgard
