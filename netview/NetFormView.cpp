// The network view object: its contract slots, the types it draws with, its
// access to the plan's job and link lines, the change items with the deferred
// refresh, and its window with the keyboard, the accelerator commands, the
// zoom and the scroll extent.
#include "NetFormView.h"

#include "NetCellAccess.h"
#include "NetViewGuarded.h"
#include "NetViewLines.h"
#include "NetViewState.h"
#include "Nodrel.h"
#include "Resources.h"

#include "idl/QMDocumentLibrary.h"
#include "idl/QMJobLineLibrary.h"
#include "kit/ViewUtilities.h"

#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>

#include <algorithm>

namespace nodrel {

// ---- the window -------------------------------------------------------------------

CNetViewWindow::~CNetViewWindow()
{
    // The handle may be stale, for the system destroys child windows along with their parent;
    // IsWindow sorts that case out.
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
}

// The view is asked first, and what it declines goes to the scroll handling. The repaint comes
// after that handling, so that it draws at the new scroll offset.
bool CNetViewWindow::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    if (m_view.OnWindowMessage(hWnd, msg, wParam, lParam, result))
        return true;
    const bool handled = ProcessScrollMessage(hWnd, msg, wParam, lParam, result);
    // The view does not move its contents: every scroll repaints it whole.
    if (msg == WM_HSCROLL || msg == WM_VSCROLL || msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL)
        m_view.RepaintAll();
    return handled;
}

void CNetViewWindow::OnFinalMessage(HWND) noexcept { m_view.OnWindowGone(); }

// ---- lifetime -----------------------------------------------------------------------

CNetFormView::CNetFormView() : m_window(*this), m_state(std::make_unique<NetViewState>()) {}

CNetFormView::~CNetFormView()
{
    if (m_boxFont)
        DeleteObject(m_boxFont);
}

HRESULT CNetFormView::FinalConstruct() noexcept
{
    const HRESULT hr = Base::FinalConstruct();
    if (hr != S_OK)
        return hr;
    // Without the host's print engine the view still shows and edits its
    // diagram; only printing is gone.
    CoCreateInstance(CLSID_PrintEngine, nullptr, CLSCTX_ALL, IPrintEngine::iid, m_printEngine.PutVoid());
    return S_OK;
}

// Takes the view down in a fixed order. The timer stops while its window still exists, then the
// successor list and the tooltip go, then the window they were created for. The print engine was
// given this view as its site in CreateWnd, so the site is cleared before the engine is released.
void CNetFormView::FinalRelease() noexcept
{
    if (m_timer && m_window.m_hWnd)
        KillTimer(m_window.m_hWnd, kAutoScrollTimer);
    m_timer = 0;
    Base::FinalRelease();
    if (m_successorList.m_hWnd && IsWindow(m_successorList.m_hWnd))
        DestroyWindow(m_successorList.m_hWnd);
    if (m_toolTip && IsWindow(m_toolTip))
        DestroyWindow(m_toolTip);
    m_toolTip = nullptr;
    if (m_window.m_hWnd && IsWindow(m_window.m_hWnd))
        DestroyWindow(m_window.m_hWnd);
    if (m_printEngine)
        m_printEngine->SetSite(nullptr);
    m_printEngine = nullptr;
}

CDiagramModel& CNetFormView::Model() noexcept { return m_state->model; }
CGroupHierarchy& CNetFormView::Groups() noexcept { return m_state->groups; }
const CGridGeometry& CNetFormView::Geometry() const noexcept { return m_state->geometry; }

// ---- the contract's slots -------------------------------------------------------------

HRESULT CNetFormView::CreateWnd(HWND parent) noexcept
{
    // One window for each view: a second call fails and leaves the first window as it is.
    if (m_window.m_hWnd)
        return E_FAIL;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS makes the system send WM_LBUTTONDBLCLK, which OnWindowMessage handles; without it
    // a double click arrives as two plain presses.
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.hInstance = ResourceModule();
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kNetViewClassName;
    // WM_CREATE arrives during this call, so OnCreate runs before m_hWnd is set below and has to
    // use m_window.m_hWnd. The window starts with no size; the first real WM_SIZE brings the
    // scroll extent.
    HWND window = m_window.Create(wc, parent, RECT{0, 0, 0, 0}, nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL);
    if (!window)
        return E_FAIL;
    m_hWnd = window;
    m_hMenu = nullptr;
    if (m_printEngine) {
        m_printEngine->Init(1);
        m_printEngine->SetSite(this);
    }
    return S_OK;
}

HRESULT CNetFormView::GetViewTypeName(BSTR* name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    *name = SysAllocString(u"Net View");
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CNetFormView::SetReadOnly(LONG readOnly) noexcept
{
    m_readOnly = readOnly != 0;
    return S_OK;
}

HRESULT CNetFormView::GetPages(CAUUID* pages) noexcept
{
    if (!pages)
        return E_INVALIDARG;
    // The array passes to the caller, who frees it with CoTaskMemFree as COM asks, so it has to
    // come from the task allocator.
    auto* ids = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!ids)
        return E_OUTOFMEMORY;
    ids[0] = CLSID_QMNetFormViewPropertyInfoPage;
    pages->cElems = 1;
    pages->pElems = ids;
    return S_OK;
}

// ---- plan access -------------------------------------------------------------------------

HRESULT CNetFormView::GetSetLine(const GUID& masterTypeID, const GUID& propertyID, ILine** line) noexcept
{
    if (!line)
        return E_INVALIDARG;
    *line = nullptr;
    // Goes from the form to its first master, and from there to the property and its data set
    // line. Only the first master is looked at: if the wanted type stands second, the type test
    // below answers E_FAIL.
    kv::ComPtr<IForm> form;
    HRESULT hr = GetDataForm(&form);
    if (FAILED(hr))
        return hr;
    if (!form)
        return E_FAIL;
    CAUUID ids{};
    hr = form->GetMasterIDs(&ids);
    if (FAILED(hr))
        return hr;
    const bool none = ids.cElems == 0 || !ids.pElems;
    // The ID is copied out because the array is freed on the next line, before the ID is used.
    const GUID first = none ? GUID{} : ids.pElems[0];
    CoTaskMemFree(ids.pElems);
    if (none)
        return E_FAIL;
    kv::ComPtr<IMaster> master;
    hr = form->GetMaster(first, &master);
    if (FAILED(hr))
        return hr;
    if (!master)
        return E_FAIL;
    GUID type{};
    hr = master->GetType(&type);
    if (FAILED(hr))
        return hr;
    if (type != masterTypeID)
        return E_FAIL;
    kv::ComPtr<IProperty> property;
    hr = master->GetPropertyByID(propertyID, &property);
    if (FAILED(hr))
        return hr;
    if (!property)
        return E_FAIL;
    // The answer is passed on as it comes, which is why SyncJobs, SyncLinks and ReadBoxTexts test
    // both the code and the pointer.
    return property->GetDataSet(line);
}

HRESULT CNetFormView::GetJobSetLine(ILine** line) noexcept
{
    if (!line)
        return E_INVALIDARG;
    const CObjectNetViewTypeData* type = ObjectType();
    if (!type) {
        *line = nullptr;
        return E_FAIL;
    }
    return GetSetLine(type->dataMasterTypeID, type->objectPropID, line);
}

HRESULT CNetFormView::GetLinkSetLine(ILine** line) noexcept
{
    if (!line)
        return E_INVALIDARG;
    const CLinkNetViewTypeData* type = LinkType();
    if (!type) {
        *line = nullptr;
        return E_FAIL;
    }
    return GetSetLine(type->dataMasterTypeID, type->linkPropID, line);
}

// ---- Init ---------------------------------------------------------------------------------

HRESULT CNetFormView::InitTypes(const GUID& formViewTypeID)
{
    // Copies all that the view draws with out of the type manager. The form type comes first
    // because it names the object type and the link type, which are looked up after it. A step
    // that finds no type ends the method with E_INVALIDARG.
    kv::ComPtr<IFormViewTypeManager> manager;
    if (FAILED(GetTypeManagers(nullptr, &manager)) || !manager)
        return E_INVALIDARG;
    kv::ComPtr<INetFormViewTypeManager> types;
    if (FAILED(manager->QueryInterface(INetFormViewTypeManager::iid, types.PutVoid())) || !types)
        return E_INVALIDARG;
    kv::ComPtr<IFormNetViewTypeInfo> formType;
    if (FAILED(types->GetFormViewTypeInfo(formViewTypeID, &formType)) || !formType)
        return E_INVALIDARG;
    kv::Bstr name;
    formType->GetTypeName(&name);
    m_typeName = name.Str();
    m_title = kv::Bstr(m_typeName);
    formType->GetObjectTypeID(&m_objectTypeID);
    formType->GetLinkTypeID(&m_linkTypeID);

    kv::ComPtr<IObjectNetViewTypeInfo> objectType;
    if (FAILED(types->GetObjectViewTypeInfo(m_objectTypeID, &objectType)) || !objectType)
        return E_INVALIDARG;
    auto object = std::make_shared<CObjectNetViewTypeData>();
    kv::Bstr objectName;
    objectType->GetTypeName(&objectName);
    object->name = objectName.Str();
    objectType->GetDataMasterTypeID(&object->dataMasterTypeID);
    objectType->GetObjectPropID(&object->objectPropID);
    objectType->GetTypeID(&object->typeID);
    objectType->GetDataLineTypeID(&object->dataLineTypeID);
    objectType->GetNameCellID(&object->nameCellID);
    objectType->GetIDCellID(&object->idCellID);
    CAL cellIDs{};
    if (SUCCEEDED(objectType->GetCellViewCellIDs(&cellIDs))) {
        for (ULONG i = 0; i < cellIDs.cElems && cellIDs.pElems; ++i) {
            kv::ComPtr<IObjectCellNetViewTypeInfo> cellInfo;
            // A cell view that cannot be read is left out, and the rest of the box type is still
            // used.
            if (FAILED(objectType->GetCellViewCellInfo(cellIDs.pElems[i], &cellInfo)) || !cellInfo)
                continue;
            auto cell = std::make_shared<CObjectCellNetViewTypeData>();
            cellInfo->GetDataCellID(&cell->dataCellID);
            cellInfo->GetViewCellID(&cell->viewCellID);
            ULONG back = 0, text = 0;
            cellInfo->GetColors(&back, &text);
            cell->backColor = back;
            cell->textColor = text;
            cellInfo->GetCoords(&cell->x, &cell->y, &cell->w, &cell->h);
            cellInfo->GetTextAlign(&cell->textAlign);
            cellInfo->GetFont(cell->font.data());
            object->cells.push_back(cell);
        }
        CoTaskMemFree(cellIDs.pElems);
    }
    m_objectTypes.push_back(object);

    kv::ComPtr<ILinkNetViewTypeInfo> linkType;
    if (FAILED(types->GetLinkViewTypeInfo(m_linkTypeID, &linkType)) || !linkType)
        return E_INVALIDARG;
    auto link = std::make_shared<CLinkNetViewTypeData>();
    linkType->GetDataMasterTypeID(&link->dataMasterTypeID);
    linkType->GetObjectPropID(&link->linkPropID);
    linkType->GetTypeID(&link->typeID);
    kv::Bstr linkName;
    linkType->GetTypeName(&linkName);
    link->name = linkName.Str();
    linkType->GetDataLineTypeID(&link->dataLineTypeID);
    linkType->GetBeginCellID(&link->beginCellID);
    linkType->GetEndCellID(&link->endCellID);
    // A link needs two different cells for its ends. Cells 5 and 6 are accepted; 5 and 5, or -1
    // and 6, refuse the whole type.
    if (link->beginCellID < 0 || link->endCellID < 0 || link->beginCellID == link->endCellID)
        return E_INVALIDARG;
    m_linkTypes.push_back(link);
    return S_OK;
}

HRESULT CNetFormView::Init(GUID viewTypeManagerID, GUID formViewTypeID) noexcept
{
    m_plan.viewTypeManagerID = viewTypeManagerID;
    m_formViewTypeID = formViewTypeID;
    return NetViewGuarded([&] {
        HRESULT hr = InitTypes(formViewTypeID);
        if (FAILED(hr))
            return hr;
        kv::ComPtr<IForm> form;
        if (FAILED(GetDataForm(&form)) || !form)
            return E_FAIL;
        CAUUID masters{};
        if (FAILED(form->GetMasterIDs(&masters)))
            return E_FAIL;
        const bool none = masters.cElems == 0 || !masters.pElems;
        const GUID first = none ? GUID{} : masters.pElems[0];
        CoTaskMemFree(masters.pElems);
        kv::ComPtr<IMaster> master;
        if (none || FAILED(form->GetMaster(first, &master)) || !master)
            return E_FAIL;
        // The IDs themselves are not used. The call shows whether the master can list its
        // properties, and its error goes back to the caller unchanged.
        CAUUID properties{};
        hr = master->GetPropertyIDs(&properties);
        if (FAILED(hr))
            return hr;
        CoTaskMemFree(properties.pElems);
        kv::ComPtr<IProperty> property;
        kv::ComPtr<ILine> jobSet;
        if (FAILED(master->GetPropertyByID(ObjectType()->objectPropID, &property)) || !property ||
            FAILED(property->GetDataSet(&jobSet)) || !jobSet)
            return E_FAIL;
        jobSet->GetID(&m_jobSetLineID);

        HINSTANCE module = ResourceModule();
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDR_NET_PROFILE), u"XMLDATA");
        tavrin::kit::TextKeepList keep;
        if (const char16_t* text = resource ? tavrin::kit::LoadTextResource(resource, module, keep) : nullptr)
            m_profile = text;

        // A cycle or an unreachable line set answers its error; the model
        // keeps what the synchronisation made of the plan.
        SyncJobs();
        // The order is fixed: the hierarchy is built from the synchronised jobs, the links join
        // jobs that must already be there, and the placement needs both.
        m_state->model.UpdateHierarchy();
        SyncLinks();
        AutoPlace();
        // Last, because the scroll extent it computes depends on the rows and columns the
        // placement has set. Passing the stored zoom leaves the settings unmodified.
        SetZoom(m_settings.zoom);
        return S_OK;
    });
}

// ---- synchronisation ---------------------------------------------------------------------

namespace {

// What a job's box shows, read from its line: the data cell of each cell
// view in the type's order (empty when unreadable) and the job's number.
// The line's own reads (ICellValues) answer where it offers them, so that
// reading every box makes no data object per cell.
JobTexts ReadJobTexts(ILine* line, const GUID& id, const CObjectNetViewTypeData& type)
{
    kv::ComPtr<ICellValues> values;
    // Any answer but S_OK counts as not offered; with null, ReadCellText goes straight to the data
    // object.
    if (line->QueryInterface(IID_ICellValues, values.PutVoid()) != S_OK)
        values = nullptr;
    JobTexts texts;
    texts.id = id;
    texts.cells.reserve(type.cells.size());
    for (const CellViewPtr& cell : type.cells) {
        std::u16string text;
        // A null cell still adds an empty text, so that texts.cells[i] keeps belonging to
        // type.cells[i].
        if (cell)
            ReadCellText(line, values.Get(), cell->dataCellID, text);
        texts.cells.push_back(std::move(text));
    }
    ReadCellText(line, values.Get(), JC_Number, texts.number);
    return texts;
}

}  // namespace

// Brings the model's jobs in line with the plan in one walk that collects each line's ID, level
// and texts. It throws CNetViewError when the type or the set line is missing, so a caller needs a
// handler around it, as Init and OnEvents have with NetViewGuarded.
void CNetFormView::SyncJobs()
{
    m_state->cache.Forget();
    m_state->groups.ClearIndex();
    const CObjectNetViewTypeData* type = ObjectType();
    if (!type)
        throw CNetViewError(E_FAIL, "no box view type");
    kv::ComPtr<ILine> jobSet;
    if (FAILED(GetJobSetLine(&jobSet)) || !jobSet) {
        // The model keeps its jobs without edges; the next refresh that
        // reaches the lines rebuilds them.
        CDiagramModel& model = m_state->model;
        // Selected links and the remembered nodes are let go before the edges are removed, so none
        // of them refers to something that is gone.
        model.selectedLinks.clear();
        model.dragAnchor = model.linkStart = model.successorListNode = nullptr;
        // The vertices are collected first and stripped afterwards, so that the graph does not
        // change under the iteration.
        std::vector<DiagramVertex> all;
        for (auto [v, end] = boost::vertices(model.Graph()); v != end; ++v)
            all.push_back(*v);
        for (DiagramVertex v : all)
            model.RemoveVertexEdges(v);
        throw CNetViewError(E_FAIL, "job set line unreachable");
    }
    std::vector<JobLineInfo> lines;
    std::vector<JobTexts> texts;
    ForEachSubLine(jobSet.Get(), type->dataLineTypeID, false, [&](ILine* line) {
        JobLineInfo info;
        line->GetID(&info.id);
        line->GetLevel(&info.level);
        lines.push_back(info);
        texts.push_back(ReadJobTexts(line, info.id, *type));
    });
    // The texts carry only a job ID, so the jobs have to be in the model before SetTexts can match
    // them.
    m_state->model.SyncJobs(lines);
    m_state->model.SetTexts(texts);
    ++m_counts.synchronisations;
}

// Reads box texts again without touching jobs or links. A null list means every job; otherwise the
// list must be sorted by GuidBytesLess, the order the binary search uses. If the type or the set
// line is missing, the boxes keep the texts they have.
void CNetFormView::ReadBoxTexts(const std::vector<GUID>* lines)
{
    const CObjectNetViewTypeData* type = ObjectType();
    kv::ComPtr<ILine> jobSet;
    if (!type || FAILED(GetJobSetLine(&jobSet)) || !jobSet)
        return;
    std::vector<JobTexts> texts;
    // One walk over the job lines either way: a line's own lookup by ID
    // walks them too.
    ForEachSubLine(jobSet.Get(), type->dataLineTypeID, false, [&](ILine* line) {
        GUID id{};
        line->GetID(&id);
        if (!lines || std::binary_search(lines->begin(), lines->end(), id, GuidBytesLess{}))
            texts.push_back(ReadJobTexts(line, id, *type));
    });
    m_state->model.SetTexts(texts);
}

// Collects the link lines and hands them to the model in one call at the end, so a throw before
// that leaves the model's links as they were. It belongs after SyncJobs, since each link names its
// two ends by GUID.
void CNetFormView::SyncLinks()
{
    const CLinkNetViewTypeData* type = LinkType();
    if (!type)
        throw CNetViewError(E_FAIL, "no link view type");
    kv::ComPtr<ILine> linkSet;
    if (FAILED(GetLinkSetLine(&linkSet)) || !linkSet)
        throw CNetViewError(E_FAIL, "link set line unreachable");
    std::vector<LinkLineInfo> lines;
    ForEachSubLine(linkSet.Get(), type->dataLineTypeID, true, [&](ILine* line) {
        LinkLineInfo info;
        line->GetID(&info.id);
        GetCellGuid(line, type->beginCellID, &info.begin);
        GetCellGuid(line, type->endCellID, &info.end);
        // Shared by both reads below and used only after a success; a cell that cannot be read
        // leaves the default of LinkLineInfo.
        int value = 0;
        if (SUCCEEDED(GetCellInt(line, type->linkTypeCellID, &value)))
            info.type = value;
        if (SUCCEEDED(GetCellInt(line, type->flagCellID, &value)))
            info.critical = value;
        lines.push_back(info);
    });
    m_state->model.SyncLinks(lines);
}

void CNetFormView::AutoPlace()
{
    // The qualified name is needed: a plain AutoPlace would find this member, which takes no
    // argument.
    nodrel::AutoPlace(m_state->model);
    ++m_counts.placements;
}

// ---- change items ------------------------------------------------------------------------

HRESULT CNetFormView::OnEvents(IChangeContext* events) noexcept
{
    if (!events)
        return S_OK;
    return NetViewGuarded([&] {
        // Cell and line items only leave notes in flags and in the list of changed lines; the work
        // is done at EK_VIEWS_REFRESH. A hundred cell changes followed by one refresh thus cost
        // one pass over the plan.
        for (;;) {
            kv::ComPtr<IEventItem> item;
            if (events->Next(&item) != S_OK)
                break;
            if (!item)
                continue;
            int kind = 0;
            item->GetKind(&kind);
            if (kind == EK_VIEWS_REFRESH) {
                RefreshFromPlan();
                continue;
            }
            if (kind != EK_CELL_CHANGED && kind != EK_LINE_INSERTED && kind != EK_LINE_REMOVED &&
                kind != EK_LINE_CHANGED)
                continue;
            GUID form{}, property{};
            item->GetFormID(&form);
            // Changes in other forms do not concern this view.
            if (form != m_plan.dataFormID)
                continue;
            item->GetPropertyID(&property);
            if (kind == EK_LINE_REMOVED) {
                LPOLESTR payload = nullptr;
                if (FAILED(item->GetText(&payload)) || !payload)
                    continue;
            }
            const CObjectNetViewTypeData* jobs = ObjectType();
            const CLinkNetViewTypeData* links = LinkType();
            const bool ofJobs = jobs && property == jobs->objectPropID;
            const bool ofLinks = links && property == links->linkPropID;
            if (kind == EK_CELL_CHANGED) {
                if (ofJobs) {
                    GUID line{};
                    // A line that cannot be named becomes the null GUID, which NoteJobCellChange
                    // takes to mean every job.
                    if (FAILED(item->GetObjectID(&line)))
                        line = GUID{};
                    NoteJobCellChange(line);
                }
                if (ofLinks)
                    m_linksChanged = true;
            } else if (kind == EK_LINE_CHANGED) {
                // A changed line matters for jobs only; the links' flag is set by cell changes,
                // insertions and removals.
                if (ofJobs)
                    m_jobsChanged = true;
            } else {
                if (ofJobs)
                    m_jobsChanged = true;
                if (ofLinks)
                    m_linksChanged = true;
            }
        }
        return S_OK;
    }, E_FAIL);
}

namespace {

// The job lines named by change items, sorted by GuidBytesLess, each once.
void SortUniqueLines(std::vector<GUID>& lines)
{
    // The sort must come first, because std::unique drops only equal neighbours. ReadBoxTexts
    // needs the sorted order too.
    std::sort(lines.begin(), lines.end(), GuidBytesLess{});
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
}

}  // namespace

// Keeps either a list of changed lines or the flag for all jobs, and the list is empty while the
// flag stands. When the line is unknown or the list cannot grow, the flag is set: that costs more
// reading but loses no change.
void CNetFormView::NoteJobCellChange(const GUID& line) noexcept
{
    if (m_allJobTexts)
        return;
    if (line == GUID{}) {
        m_allJobTexts = true;
        m_changedJobLines.clear();
        return;
    }
    try {
        std::vector<GUID>& lines = m_changedJobLines;
        // Many cells of a line, or most lines changed: the list stays within
        // the job count, beyond it every job's texts are read.
        if (lines.size() >= m_state->model.JobCount() + 64) {
            // With 100 jobs this first happens at 164 entries. If 100 or more different lines
            // remain, the flag takes over; if 99 remain, 65 more can be added before the next
            // sort. The margin of 64 keeps the sort from running at every change.
            SortUniqueLines(lines);
            if (lines.size() >= m_state->model.JobCount()) {
                m_allJobTexts = true;
                lines.clear();
                return;
            }
        }
        lines.push_back(line);
    } catch (...) {
        m_allJobTexts = true;
        m_changedJobLines.clear();
    }
}

// Does the work that OnEvents has noted. Changed texts alone are read again into their boxes;
// changed links are synchronised; changed jobs bring the full round of jobs, hierarchy and links.
// The repaint at the end happens in each case, even when nothing was noted.
void CNetFormView::RefreshFromPlan()
{
    if (m_allJobTexts || !m_changedJobLines.empty()) {
        // The jobs' synchronisation below reads the texts with the lines;
        // else only the lines the items named are read again.
        if (!m_jobsChanged) {
            SortUniqueLines(m_changedJobLines);
            ReadBoxTexts(m_allJobTexts ? nullptr : &m_changedJobLines);
        }
        // These notes can go before the synchronisation: if that throws, m_jobsChanged is still
        // set, and the next SyncJobs reads every text anyway.
        m_allJobTexts = false;
        m_changedJobLines.clear();
    }
    if (m_linksChanged || m_jobsChanged) {
        CGroupHierarchy& groups = m_state->groups;
        if (m_jobsChanged) {
            // In manual mode this has to come before SyncJobs, while the hierarchy is still the
            // one the user arranged.
            if (!m_autoPlacement)
                groups.SyncRelativePositions(m_state->model.Root());
            SyncJobs();
            m_state->model.UpdateHierarchy();
        }
        // Runs for changed jobs too, because links join jobs by ID and the set of jobs may be a
        // new one.
        SyncLinks();
        if (m_autoPlacement) {
            AutoPlace();
        } else {
            groups.RefreshManual();
            ++m_counts.placements;
        }
        // Raised in this class wherever boxes are placed again, the level changes or the zoom is
        // set; a new operation that moves boxes has to raise it as well.
        ++m_routeGeneration;
        UpdateScrollSizes();
        // Cleared only now, so that an exception from the synchronisation leaves both flags set
        // and the next refresh tries again.
        m_jobsChanged = m_linksChanged = false;
        SetModified();
    }
    RepaintAll();
    ++m_counts.repaints;
    if (m_window.m_hWnd)
        UpdateWindow(m_window.m_hWnd);
}

// Switches between automatic and manual placement. Going manual takes the present layout over as
// the starting point and then runs a full refresh; going automatic places all boxes anew and
// repaints. Both ways mark the view as modified.
void CNetFormView::ToggleAutoPlacement()
{
    CGroupHierarchy& groups = m_state->groups;
    CDiagramModel& model = m_state->model;
    groups.ClearIndex();
    if (m_autoPlacement) {
        m_autoPlacement = false;
        groups.SetManual(true);
        DiagramGraph& g = model.Graph();
        for (auto [v, end] = boost::vertices(g); v != end; ++v) {
            if (*v == model.Root())
                continue;
            JobNode* node = g[*v].node;
            // Boxes shown now count as placed and stay where they are; hidden ones have no
            // position to keep yet.
            node->placed = node->visible;
        }
        groups.RebuildCellIndex();
        // Set by hand so that RefreshFromPlan takes its full branch; with neither flag set it
        // would not rebuild anything.
        m_jobsChanged = m_linksChanged = true;
        RefreshFromPlan();
    } else {
        m_autoPlacement = true;
        groups.SetManual(false);
        AutoPlace();
        ++m_routeGeneration;
        UpdateScrollSizes();
        RepaintAll();
    }
    SetModified();
}

// Two switches end in the mode they started from, with one automatic placement on the way. From
// manual mode, the fresh automatic layout becomes the new manual one.
void CNetFormView::RePlace()
{
    ToggleAutoPlacement();
    ToggleAutoPlacement();
}

// ---- geometry ------------------------------------------------------------------------------

SIZE CNetFormView::GetCellSize() const noexcept
{
    // A cell is the box with a margin on both sides, all scaled. A box of 100 by 40 with margin 10
    // at scale 1.5 gives 150 + 30 = 180 by 60 + 30 = 90.
    const CGridGeometry& g = m_state->geometry;
    return SIZE{int(g.NodeWidth() * m_scaleX + 2 * g.Margin() * m_scaleX),
                int(g.NodeHeight() * m_scaleY + 2 * g.Margin() * m_scaleY)};
}

RECT CNetFormView::GetBoxRect(int row, int column) const noexcept
{
    // Starts from the cell size already cut to whole pixels, so that boxes and scroll extent use
    // the same grid. With cells of 120 by 60, margin 10 and scale 1, row 1 and column 2 give left
    // 250, top 70, right 350 and bottom 110.
    const SIZE cell = GetCellSize();
    const int m = m_state->geometry.Margin();
    return RECT{int(column * cell.cx + m * m_scaleX), int(row * cell.cy + m * m_scaleY),
                int((column + 1) * cell.cx - m * m_scaleX), int((row + 1) * cell.cy - m * m_scaleY)};
}

// Makes the box font for the zoom and the screen's resolution, and derives the box sizes from that
// font's height and the type's cells. Finally it updates the scroll extent. It does not repaint;
// ZoomIn and ZoomOut do that themselves.
void CNetFormView::SetZoom(int percent)
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    LOGFONTA zoomed = m_settings.font;
    zoomed.lfHeight = ZoomedFontHeight(m_settings.font.lfHeight, dpi, percent);
    if (HFONT font = CreateFontIndirectA(&zoomed)) {
        // The new font replaces the old one in the memory device context before the old one is
        // deleted, as GDI requires. If no font could be made, the old one stays in use.
        if (m_memDC)
            SelectObject(m_memDC->GetDC(), font);
        if (m_boxFont)
            DeleteObject(m_boxFont);
        m_boxFont = font;
    }
    std::vector<std::pair<int, int>> cells;
    if (const CObjectNetViewTypeData* type = ObjectType())
        for (const CellViewPtr& cell : type->cells)
            cells.emplace_back(cell->y, cell->h);
    m_state->geometry.SetSizes(zoomed.lfHeight, cells);
    // Init passes the stored zoom, and that must not mark the settings as modified; only a
    // different value does.
    if (percent != m_settings.zoom) {
        m_settings.zoom = percent;
        m_settings.modified = true;
    }
    ++m_routeGeneration;
    UpdateScrollSizes();
}

void CNetFormView::ZoomIn()
{
    SetZoom(ZoomedIn(m_settings.zoom));
    RepaintAll();
}

void CNetFormView::ZoomOut()
{
    SetZoom(ZoomedOut(m_settings.zoom));
    RepaintAll();
}

void CNetFormView::LevelUp()
{
    m_state->groups.LevelUp();
    // The level decides which boxes are shown, so the automatic layout is computed again; in
    // manual mode it is left to the groups.
    if (m_autoPlacement)
        AutoPlace();
    ++m_routeGeneration;
    UpdateScrollSizes();
    RepaintAll();
}

void CNetFormView::LevelDown()
{
    m_state->groups.LevelDown();
    if (m_autoPlacement)
        AutoPlace();
    ++m_routeGeneration;
    UpdateScrollSizes();
    RepaintAll();
}

// Sets the scroll extent from the farthest visible box, leaving out the root and hidden jobs.
// Without a window or a client area it does nothing, and OnSize makes up for that once the window
// has a size.
void CNetFormView::UpdateScrollSizes() noexcept
{
    HWND window = m_window.m_hWnd;
    if (!window)
        return;
    RECT client{};
    GetClientRect(window, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    int columns = 0, rows = 0;
    const CDiagramModel& model = m_state->model;
    const DiagramGraph& g = model.Graph();
    for (auto [v, end] = boost::vertices(g); v != end; ++v) {
        const JobNode* node = g[*v].node;
        if (*v == model.Root() || !node || !node->visible)
            continue;
        columns = std::max(columns, node->column);
        rows = std::max(rows, node->row);
    }
    const SIZE cell = GetCellSize();
    // Rows and columns count from 0, hence the + 1. A last column of 4 and a last row of 2 with
    // cells of 120 by 60 give 600 by 180; with no visible box, one cell remains.
    const int width = cell.cx * (columns + 1), height = cell.cy * (rows + 1);
    m_window.SetScrollSize(width, height, false);
    m_window.SetScrollLine(cell.cx / 2, cell.cy / 2);
    const SIZE shown = m_window.ClientSize();
    m_window.SetScrollPage(shown.cx, shown.cy);
}

void CNetFormView::RepaintAll() noexcept
{
    // Done even without a window, so that nothing cached from an older state is left for the first
    // paint.
    m_state->cache.Forget();
    if (m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
}

void CNetFormView::SetScrollOffset(int x, int y, bool redraw) noexcept
{
    m_window.SetScrollOffset(x, y, redraw);
    if (redraw)
        RepaintAll();
}

// ---- window messages -----------------------------------------------------------------------

void CNetFormView::OnCreate() noexcept
{
    HINSTANCE module = ResourceModule();
    LoadViewAccelerators(module, IDR_NET_ACCELERATORS);
    try {
        m_memDC = std::make_unique<common::CDynBmpMemDC>();
    } catch (...) {
        m_memDC.reset();
    }
    if (m_memDC) {
        SetMapMode(m_memDC->GetDC(), MM_TEXT);
        // Init may have run before the window existed, and SetZoom then had no device context to
        // select the font into. In the other order SetZoom does it.
        if (m_boxFont)
            SelectObject(m_memDC->GetDC(), m_boxFont);
    }
    m_successorList.Create(m_window.m_hWnd);
    // This ID is how the WM_NOTIFY branch of OnWindowMessage recognises the list's notifications.
    if (m_successorList.m_hWnd)
        SetWindowLongPtrW(m_successorList.m_hWnd, GWLP_ID, kSuccessorListId);
    m_toolTip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, m_window.m_hWnd, nullptr, module, nullptr);
    if (m_toolTip) {
        SendMessageW(m_toolTip, TTM_SETDELAYTIME, TTDT_INITIAL, 2500);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // A tracking tip does not appear by itself when the mouse rests: the program shows it and
        // sets its exact position by messages.
        tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        tool.hwnd = m_window.m_hWnd;
        tool.uId = kToolTipId;
        tool.hinst = module;
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void CNetFormView::OnSize() noexcept
{
    const SIZE cell = GetCellSize();
    const SIZE content = m_window.ScrollSize();
    const SIZE client = m_window.ClientSize();
    // With an extent already known only the scroll steps and the page depend on the new size, so
    // the walk over all jobs is saved.
    if (content.cx > 0 && content.cy > 0) {
        m_window.SetScrollLine(cell.cx / 2, cell.cy / 2);
        m_window.SetScrollPage(client.cx, client.cy);
    } else {
        // Initialised before it had a size: the extent comes now.
        UpdateScrollSizes();
    }
    // The off-screen surface takes the client's width now and grows in
    // height when a paint needs it (DrawDiagram): a window sized to a whole
    // diagram is painted in strips of rows.
    if (m_memDC)
        m_memDC->EnsureSize(client.cx, 1);
    RepaintAll();
}

// Turns arrow and page keys into scroll messages, so that the keyboard takes the same path as the
// scroll bars. With Ctrl the page keys change the level, and plus and minus on the number pad
// change the zoom. Only the arrow keys reach the repaint at the end; the other branches return
// before it.
void CNetFormView::OnKeyDown(UINT key) noexcept
{
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    HWND window = m_window.m_hWnd;
    switch (key) {
    case VK_LEFT:
        SendMessageW(window, WM_HSCROLL, SB_LINEUP, 0);
        break;
    case VK_RIGHT:
        SendMessageW(window, WM_HSCROLL, SB_LINEDOWN, 0);
        break;
    case VK_UP:
        SendMessageW(window, WM_VSCROLL, SB_LINEUP, 0);
        break;
    case VK_DOWN:
        SendMessageW(window, WM_VSCROLL, SB_LINEDOWN, 0);
        break;
    case VK_PRIOR:
        if (ctrl)
            LevelUp();
        else
            SendMessageW(window, WM_VSCROLL, SB_PAGEUP, 0);
        return;
    case VK_NEXT:
        if (ctrl)
            LevelDown();
        else
            SendMessageW(window, WM_VSCROLL, SB_PAGEDOWN, 0);
        return;
    case VK_ADD:
        if (ctrl)
            ZoomIn();
        return;
    case VK_SUBTRACT:
        if (ctrl)
            ZoomOut();
        return;
    default:
        return;
    }
    RepaintAll();
}

// Carries out the accelerator commands. False for an unknown ID lets OnWindowMessage pass the
// WM_COMMAND on.
bool CNetFormView::OnCommand(UINT id) noexcept
{
    const POINT offset = m_window.ScrollOffset();
    const SIZE client = m_window.ClientSize();
    switch (id) {
    case ID_NET_PAGE_UP:
        // The top is the limit: from offset 100 with a client height of 300 the sum is -200, and
        // the view goes to 0.
        SetScrollOffset(offset.x, std::max(0, int(offset.y - client.cy)), true);
        return true;
    case ID_NET_PAGE_DOWN:
        // A page down, as Page Up scrolls a page up.
        SetScrollOffset(offset.x, offset.y + client.cy, true);
        return true;
    case ID_NET_NOTHING:
        return true;
    case ID_NET_HOME:
        SetScrollOffset(0, 0, true);
        return true;
    case ID_NET_LEVEL_UP:
        LevelUp();
        return true;
    case ID_NET_LEVEL_DOWN:
        LevelDown();
        return true;
    case ID_NET_ZOOM_IN:
        ZoomIn();
        return true;
    case ID_NET_ZOOM_OUT:
        ZoomOut();
        return true;
    default:
        return false;
    }
}

// Paints into the device context that came in the message's wParam, if there is one, and otherwise
// into one from BeginPaint.
void CNetFormView::OnPaint(HWND hWnd, HDC given) noexcept
{
    const POINT offset = m_window.ScrollOffset();
    PAINTSTRUCT ps{};
    HDC dc = given ? given : BeginPaint(hWnd, &ps);
    if (dc) {
        POINT old{};
        // Moves the origin so that DrawDiagram can work in diagram coordinates: scrolled down by
        // 200, a box at y 250 appears at 50.
        SetViewportOrgEx(dc, -offset.x, -offset.y, &old);
        try {
            DrawDiagram(dc, nullptr);
        } catch (...) {
            // An unreachable line ends the pass: nothing more is drawn.
        }
        // Outside the try, so that a given device context gets its origin back even when the
        // drawing broke off.
        SetViewportOrgEx(dc, old.x, old.y, nullptr);
    }
    // Every BeginPaint needs its EndPaint, also after a failed drawing.
    if (!given)
        EndPaint(hWnd, &ps);
}

// Handles the view's messages before the scroll window sees them. True means that result is the
// final answer; false hands the message on. The point is taken from lParam for every message but
// has a meaning only for the mouse messages and the context menu.
bool CNetFormView::OnWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    try {
        switch (msg) {
        case WM_CREATE:
            // Create has not returned yet, and OnCreate needs the handle as the parent of the list
            // and the tooltip.
            m_window.m_hWnd = hWnd;
            OnCreate();
            result = 0;
            return false;  // the scroll window reads its settings too
        case WM_ERASEBKGND:
            result = 0;
            return true;
        case WM_SIZE:
            // Called by hand, because returning true keeps the message from the scroll handling.
            // It goes first, so that OnSize finds the new client size.
            m_window.ProcessScrollMessage(hWnd, msg, wParam, lParam, result);
            OnSize();
            result = 0;
            return true;
        case WM_PAINT:
            OnPaint(hWnd, reinterpret_cast<HDC>(wParam));
            result = 0;
            return true;
        case WM_MOUSEMOVE:
            result = OnMouseMove(point);
            return true;
        case WM_LBUTTONDOWN:
            result = OnLButtonDown(point);
            return true;
        case WM_LBUTTONUP:
            result = OnLButtonUp(point);
            return true;
        case WM_LBUTTONDBLCLK:
            result = OnLButtonDblClk(point);
            return true;
        case WM_RBUTTONDOWN:
            // A right click runs the left button's press and release on the same point. During a
            // drag the press is left out, so that only the release reaches it.
            if (!InBoxDrag() && !InLinkDrag())
                OnLButtonDown(point);
            OnLButtonUp(point);
            result = 0;
            return true;
        case WM_KEYDOWN:
            OnKeyDown(UINT(wParam));
            result = 0;
            return true;
        case WM_GETDLGCODE:
            // In a dialog the arrow keys would otherwise move the focus between controls and not
            // reach OnKeyDown.
            result = DLGC_WANTARROWS;
            return true;
        case WM_TIMER:
            if (wParam == kAutoScrollTimer)
                OnAutoScrollTimer();
            result = 0;
            return true;
        case WM_SETFOCUS:
            // While the successor list is open it keeps the keyboard, so focus given to the view
            // goes on to it.
            if (m_successorList.m_hWnd && IsWindowVisible(m_successorList.m_hWnd))
                SetFocus(m_successorList.m_hWnd);
            result = 0;
            return true;
        case WM_CONTEXTMENU:
            result = OnContextMenu(point);
            return true;
        case WM_INITMENUPOPUP:
            result = 0;
            return true;
        case WM_SYSCOLORCHANGE:
            InvalidateRect(hWnd, nullptr, TRUE);
            result = 0;
            return true;
        case WM_COMMAND:
            if (!OnCommand(LOWORD(wParam)))
                return false;
            result = 0;
            return true;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->idFrom != UINT_PTR(kSuccessorListId))
                return false;
            if (header->code == 0x2011) {
                // The node is cleared after its use, so a repeated notification finds null and
                // chooses nothing.
                if (m_state->model.successorListNode)
                    OnSuccessorChosen();
                m_state->model.successorListNode = nullptr;
            } else if (header->code == 0x2012) {
                OnSuccessorListResized();
            }
            result = 0;
            return true;
        }
        case WM_DESTROY:
            // Covers a window destroyed from outside. FinalRelease stops the timer itself and sets
            // m_timer to 0, so nothing is left to stop here.
            if (m_timer)
                KillTimer(hWnd, kAutoScrollTimer);
            m_timer = 0;
            return false;
        default:
            return false;
        }
    } catch (...) {
        // Nothing escapes a window message.
        result = 0;
        return true;
    }
}

}  // namespace nodrel
