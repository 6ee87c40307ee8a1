// The network view's edits of the plan: a new link line between two jobs
// (one link per pair of jobs), the removal of the selected job and link
// lines. The model follows through the plan's change items.
#include "NetFormView.h"

#include "NetCellAccess.h"
#include "NetViewLines.h"
#include "NetViewState.h"

namespace nodrel {

namespace {

// Adds and removes lines in the plan's job set and link set. The diagram's nodes and edges serve
// only as a source of line IDs; none of these methods changes the model itself. CreateLink asks
// LinkExists before it inserts, and DeleteSelection gathers its IDs before it removes anything.
// Most failures are thrown as CNetViewError for the caller to handle, whereas DeleteAllLinks
// simply stops.
constexpr const char16_t* kDoubleLinkText =
    u"Двойная связь задачи-предшественника с одной задачей-последователем не допускается";
constexpr const char16_t* kWarningCaption = u"Предупреждение";

}  // namespace

// Direction does not count: once A to B exists, a link from B to A is found as well and CreateLink
// refuses it.
bool CNetFormView::LinkExists(const GUID& a, const GUID& b)
{
    const CLinkNetViewTypeData* type = LinkType();
    kv::ComPtr<ILine> links;
    // Throws instead of answering false, because false would let CreateLink insert a link that was
    // never checked.
    if (!type || FAILED(GetLinkSetLine(&links)) || !links)
        throw CNetViewError(E_FAIL, "link set line unreachable");
    bool found = false;
    // The walk has no early exit, so it visits the remaining lines after a match. For that reason
    // found is only ever set to true, never back to false.
    ForEachSubLine(links.Get(), type->dataLineTypeID, false, [&](ILine* line) {
        // The rule reads the plan's own link cells by name, whatever cells
        // the link view type names.
        GUID start{}, finish{};
        GetCellGuidByName(line, u"StartJobID", &start);
        GetCellGuidByName(line, u"FinishJobID", &finish);
        if ((start == a && finish == b) || (start == b && finish == a))
            found = true;
    });
    return found;
}

// The predecessor goes into the link's begin cell and the successor into its end cell, so swapped
// arguments reverse the link.
void CNetFormView::CreateLink(JobNode* predecessor, JobNode* successor, int linkType)
{
    if (!predecessor || !successor)
        throw CNetViewError(E_FAIL, "no job");
    const CLinkNetViewTypeData* type = LinkType();
    kv::ComPtr<ILine> links;
    kv::ComPtr<ITypeManager2> types;
    if (!type || FAILED(GetLinkSetLine(&links)) || !links || FAILED(GetTypeManagers(&types, nullptr)) || !types)
        throw CNetViewError(E_FAIL, "link set line unreachable");
    if (LinkExists(predecessor->lineID, successor->lineID)) {
        // A second link is a refusal the user can understand, so it gets a message and a normal
        // return, not an exception.
        MessageBoxW(m_window.m_hWnd, kDoubleLinkText, kWarningCaption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT insert{};
    insert.iFlags = 435;
    insert.guidLineTypeID = type->dataLineTypeID;
    insert.pTypeMgr = types.Get();
    insert.iPos = ISP_LAST;
    // InsertSubLine hands the new line back through this pointer, and the cells below can be
    // filled only once it is there.
    insert.ppRetLine = &line;
    if (FAILED(links->InsertSubLine(&insert)) || !line)
        throw CNetViewError(E_FAIL, "link line not inserted");
    SetCellGuid(line.Get(), type->beginCellID, predecessor->lineID);
    SetCellGuid(line.Get(), type->endCellID, successor->lineID);
    SetCellInt(line.Get(), type->linkTypeCellID, linkType);
}

void CNetFormView::DeleteJobLine(JobNode* node)
{
    kv::ComPtr<ILine> jobs;
    // The order of the tests matters: the node and the job set are checked before either is used.
    if (!node || FAILED(GetJobSetLine(&jobs)) || !jobs || FAILED(jobs->RemoveSubLine(node->lineID, nullptr)))
        throw CNetViewError(E_FAIL, "job line not removed");
}

void CNetFormView::DeleteLinkLine(DiagramEdge* edge)
{
    kv::ComPtr<ILine> links;
    if (!edge || FAILED(GetLinkSetLine(&links)) || !links || FAILED(links->RemoveSubLine(edge->lineID, nullptr)))
        throw CNetViewError(E_FAIL, "link line not removed");
}

void CNetFormView::DeleteSelection()
{
    if (m_readOnly)
        return;
    CDiagramModel& model = m_state->model;
    // Copies: the removals may reach the model before the pass ends.
    const std::vector<JobNode*> jobs(model.selectedJobs.begin(), model.selectedJobs.end());
    // The IDs are copied because removing a job may already take edges out of the model, and their
    // pointers could not be read after that.
    std::vector<GUID> linkIDs;
    for (DiagramEdge* edge : model.selectedLinks)
        linkIDs.push_back(edge->lineID);
    std::vector<GUID> jobIDs;
    for (JobNode* node : jobs)
        jobIDs.push_back(node->lineID);
    kv::ComPtr<ILine> jobSet, linkSet;
    // The job set is fetched only when jobs are selected, so a selection of links alone does not
    // depend on it.
    if (!jobIDs.empty()) {
        if (FAILED(GetJobSetLine(&jobSet)) || !jobSet)
            throw CNetViewError(E_FAIL, "job set line unreachable");
        // The first failure ends the pass and nothing is put back. If the second of three jobs
        // fails, the first is gone, while the third and the selected links have not been touched.
        for (const GUID& id : jobIDs)
            if (FAILED(jobSet->RemoveSubLine(id, nullptr)))
                throw CNetViewError(E_FAIL, "job line not removed");
    }
    if (!linkIDs.empty()) {
        if (FAILED(GetLinkSetLine(&linkSet)) || !linkSet)
            throw CNetViewError(E_FAIL, "link set line unreachable");
        for (const GUID& id : linkIDs)
            if (FAILED(linkSet->RemoveSubLine(id, nullptr)))
                throw CNetViewError(E_FAIL, "link line not removed");
    }
}

void CNetFormView::DeleteAllLinks()
{
    if (MessageBoxW(m_window.m_hWnd, u"Вы действительно хотите удалить все связи?", u"Подтверждение",
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const CLinkNetViewTypeData* type = LinkType();
    kv::ComPtr<ILine> links;
    if (!type || FAILED(GetLinkSetLine(&links)) || !links)
        return;
    CAUUID ids{};
    if (FAILED(links->GetSubLineIDs(type->dataLineTypeID, &ids, FALSE)))
        return;
    // If the array pointer is null the count is taken as 0, which gives an empty list. The copy
    // lets the array be freed at once, before any line is removed.
    const std::vector<GUID> list(ids.pElems, ids.pElems + (ids.pElems ? ids.cElems : 0));
    CoTaskMemFree(ids.pElems);
    for (const GUID& id : list)
        if (FAILED(links->RemoveSubLine(id, nullptr)))
            return;
}

}  // namespace nodrel
