#include "Line.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include "common/TypeContents.h"
#include "idl/Host.h"

#include "Collections.h"
#include "SiteObject.h"


namespace ostrel {

namespace {

// Frees a task-allocator array of cell IDs when it goes out of scope.
struct CalHolder {
    tagCAL cal{};
    ~CalHolder() { CoTaskMemFree(cal.pElems); }
};

HRESULT CreateDataObject(const CLSID& clsid, kv::ComPtr<_IData>& data, kv::ComPtr<IPersistUndo>& undo) noexcept
{
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID__IData, data.PutVoid());
    if (FAILED(hr))
        return hr;
    if (!data)
        return E_NOINTERFACE;
    data->QueryInterface(IID_IPersistUndo, undo.PutVoid());
    return S_OK;
}

}  // namespace

CLine::CLine() = default;
CLine::~CLine() = default;

HRESULT CLine::FinalConstruct() noexcept
{
    try {
        return kv::CreateObject(m_pSiteObject.ReleaseAndGetAddressOf(), this);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void CLine::FinalRelease() noexcept
{
    DetachCells();
    std::vector<SSubLine> subs = m_SubLines.Replace({});
    for (SSubLine& s : subs)
        if (s.line)
            s.line->SetSite(nullptr, 0);
    if (m_pSiteObject)
        m_pSiteObject->Detach();
    subs.clear();
    m_Cells.clear();
    m_pLineSite = nullptr;
}

HRESULT CreateLine(ILine** ppLine) noexcept
{
    return kv::CreateInstance<CLine>(IID_ILine, reinterpret_cast<void**>(ppLine));
}

std::span<const kv::DispMember> CLine::DispTable()
{
    static const kv::DispMember t[] = {
        kv::DispGet<CLine, &CLine::get_Cells>(DISPID_ILINE_CELLS, u"Cells"),
        kv::DispGet<CLine, &CLine::get_TypeName>(DISPID_ILINE_TYPENAME, u"TypeName"),
        kv::DispGet<CLine, &CLine::get_Parent>(DISPID_ILINE_PARENT, u"Parent"),
        kv::DispGet<CLine, &CLine::get_SubLines>(DISPID_ILINE_SUBLINES, u"SubLines"),
        kv::DispMethodRet<CLine, &CLine::AddSubLine>(DISPID_ILINE_ADDSUBLINE, u"AddSubLine"),
        kv::DispMethod<CLine, &CLine::DelSubLine>(DISPID_ILINE_DELSUBLINE, u"DelSubLine"),
    };
    return t;
}

// ---------------------------------------------------------------------------
// Type and identity

HRESULT CLine::GetType(GUID* pTypeID) noexcept
{
    if (!pTypeID)
        return E_INVALIDARG;
    *pTypeID = m_TypeID;
    return S_OK;
}

HRESULT CLine::GetTypeName(BSTR* pbstrName) noexcept
{
    if (!pbstrName)
        return E_INVALIDARG;
    *pbstrName = SysAllocStringLen(m_TypeName.data(), UINT(m_TypeName.size()));
    return *pbstrName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CLine::GetClassID(GUID* pClassID) noexcept
{
    if (!pClassID)
        return E_INVALIDARG;
    *pClassID = CLSID_QMLine;
    return S_OK;
}

HRESULT CLine::GetLevel(int* piLevel) noexcept
{
    if (!piLevel)
        return E_INVALIDARG;
    *piLevel = -1;
    if (m_pLineSite)
        m_pLineSite->GetLevel(m_dwCookie, piLevel);
    return S_OK;
}

HRESULT CLine::GetHost(IUnknown** ppHost) noexcept
{
    if (!ppHost)
        return E_INVALIDARG;
    *ppHost = nullptr;
    if (m_pLineSite)
        m_pLineSite->GetHost(m_dwCookie, ppHost);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Init and cells

void CLine::DetachCells() noexcept
{
    for (SLineCell& c : m_Cells) {
        kv::ComPtr<IData> data;
        if (c.data && c.data->QueryInterface(IID_IData, data.PutVoid()) == S_OK)
            data->SetSite(nullptr, 0);
    }
}

HRESULT CLine::SiteCell(SLineCell& cell, size_t position) noexcept
{
    cell.dwCookie = 0;
    if (!(cell.iFlags & CELL_FLAG_NOTIFY))
        return S_OK;
    kv::ComPtr<IData> data;
    if (cell.data->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
        return E_NOINTERFACE;
    cell.dwCookie = ULONG(position);
    return data->SetSite(static_cast<IDataSite*>(m_pSiteObject.Get()), cell.dwCookie);
}

HRESULT CLine::AddCellFromInfo(ICellInfo* pInfo) noexcept
{
    try {
        SLineCell cell;
        if (FAILED(pInfo->GetID(&cell.iID)))
            return E_FAIL;
        for (const SLineCell& c : m_Cells)
            if (c.iID == cell.iID)
                return E_FAIL;
        kv::Bstr name;
        CLSID clsid{};
        if (FAILED(pInfo->GetName(&name)) || FAILED(pInfo->GetDataTypeCLSID(&clsid)))
            return E_FAIL;
        cell.name = name.Str();
        HRESULT hr = CreateDataObject(clsid, cell.data, cell.undo);
        if (FAILED(hr))
            return hr;
        kv::ComPtr<IData> data;
        if (cell.data->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
            return E_NOINTERFACE;
        kv::ComPtr<IStream> init;
        hr = pInfo->GetInitValue(&init);
        if (SUCCEEDED(hr) && !init)
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            hr = data->Load(init);
        if (FAILED(hr))
            return hr;
        pInfo->GetFlags(&cell.iFlags);
        SiteCell(cell, m_Cells.size());
        m_Cells.push_back(std::move(cell));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CLine::Init(ILineTypeInfo* pTypeInfo) noexcept
{
    if (!pTypeInfo)
        return E_INVALIDARG;
    try {
        HRESULT hr = pTypeInfo->GetTypeID(&m_TypeID);
        if (SUCCEEDED(hr))
            hr = pTypeInfo->GetFlags(&m_iTypeFlags);
        kv::Bstr typeName;
        if (SUCCEEDED(hr))
            hr = pTypeInfo->GetTypeName(&typeName);
        if (FAILED(hr))
            return hr;
        m_TypeName = typeName.Str();

        DetachCells();
        m_Cells.clear();
        CalHolder ids;
        if (SUCCEEDED(pTypeInfo->GetCellIDs(&ids.cal)))
            for (ULONG i = 0; i < ids.cal.cElems; ++i) {
                kv::ComPtr<ICellInfo> info;
                if (SUCCEEDED(pTypeInfo->GetCellInfo(ids.cal.pElems[i], &info)) && info)
                    AddCellFromInfo(info);
            }

        m_Scripts = common::ReadTypeScripts(pTypeInfo);
        m_Modules = common::ReadTypeModules(pTypeInfo);
        m_PropPages = common::ReadTypePages(pTypeInfo);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CLine::CreateCell(int iID, BSTR bstrName, GUID clsidType, _IData* pData, int iFlags) noexcept
{
    if (!pData)
        return E_INVALIDARG;
    try {
        for (const SLineCell& c : m_Cells)
            if (c.iID == iID)
                return E_FAIL;
        SLineCell cell;
        cell.iID = iID;
        cell.name = bstrName ? std::u16string(bstrName, SysStringLen(bstrName)) : std::u16string();
        cell.iFlags = iFlags;
        HRESULT hr = CreateDataObject(clsidType, cell.data, cell.undo);
        if (FAILED(hr))
            return hr;
        hr = pData->CopyTo(cell.data);
        if (FAILED(hr))
            return hr;
        kv::ComPtr<IData> data;
        if (cell.data->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
            return E_NOINTERFACE;
        m_Cells.push_back(std::move(cell));
        SiteCell(m_Cells.back(), m_Cells.size() - 1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ForceRecalcCell(iID);
    return S_OK;
}

HRESULT CLine::OnCellDataChanged(ULONG dwCookie) noexcept
{
    if (!m_pLineSite)
        return S_OK;
    if (dwCookie >= m_Cells.size() || m_Cells[dwCookie].dwCookie != dwCookie)
        return E_INVALIDARG;
    const SLineCell& cell = m_Cells[dwCookie];
    if (!(cell.iFlags & CELL_FLAG_NOTIFY))
        return S_OK;
    // Keep the owner alive through its own call: it may drop this line.
    kv::ComPtr<ILineSite> owner = m_pLineSite;
    owner->OnCellDataChanged(m_dwCookie, m_LineID, cell.iID);
    return S_OK;
}

HRESULT CLine::ForceRecalcCell(int iCellID) noexcept
{
    std::vector<kv::ComPtr<_IData>> targets;
    try {
        for (const SLineCell& c : m_Cells)
            if (c.iID == iCellID && c.data)
                targets.push_back(c.data);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (auto& d : targets)
        d->ForceRecalc();
    return S_OK;
}

HRESULT CLine::GetCellIDs(tagCAL* pIDs) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    if (pIDs->cElems)
        CoTaskMemFree(pIDs->pElems);
    *pIDs = {};
    if (m_Cells.empty())
        return S_OK;
    auto* ids = static_cast<LONG*>(CoTaskMemAlloc(m_Cells.size() * sizeof(LONG)));
    if (!ids)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_Cells.size(); ++i)
        ids[i] = m_Cells[i].iID;
    pIDs->cElems = ULONG(m_Cells.size());
    pIDs->pElems = ids;
    return S_OK;
}

HRESULT CLine::GetCellEnum(IEnumCell** ppEnum) noexcept
{
    if (!ppEnum)
        return E_INVALIDARG;
    return kv::CreateInstance<CCellEnum>(IID_IEnumCell, reinterpret_cast<void**>(ppEnum), this);
}

const SLineCell* CLine::FindCell(int iCellID) const noexcept
{
    if (m_Cells.empty())
        return nullptr;
    // Cell IDs of a type usually run on without gaps: try the direct position first.
    int64_t guess = int64_t(iCellID) - m_Cells.front().iID;
    if (guess >= 0 && size_t(guess) < m_Cells.size() && m_Cells[size_t(guess)].iID == iCellID)
        return &m_Cells[size_t(guess)];
    for (const SLineCell& c : m_Cells)
        if (c.iID == iCellID)
            return &c;
    return nullptr;
}

HRESULT CLine::GetCellByID(int iCellID, ICell** ppCell) noexcept
{
    if (!ppCell || m_Cells.empty())
        return E_INVALIDARG;
    *ppCell = nullptr;
    const SLineCell* found = FindCell(iCellID);
    if (!found)
        return E_INVALIDARG;
    return kv::CreateInstance<CCellInfo>(IID_ICell, reinterpret_cast<void**>(ppCell), AsDispatch(), *found);
}

// ---------------------------------------------------------------------------
// Cell values without cell objects

_IData* CLine::CellDataForRead(int iCellID) const noexcept
{
    const SLineCell* cell = FindCell(iCellID);
    return cell ? cell->data.Get() : nullptr;
}

HRESULT CLine::ReadCellInt(int iCellID, int* piValue) noexcept
{
    _IData* data = CellDataForRead(iCellID);
    return data ? data->get_Int(piValue) : E_NOTIMPL;
}

HRESULT CLine::ReadCellDouble(int iCellID, double* pdValue) noexcept
{
    _IData* data = CellDataForRead(iCellID);
    return data ? data->get_Double(pdValue) : E_NOTIMPL;
}

HRESULT CLine::ReadCellDate(int iCellID, SYSTEMTIME* pValue) noexcept
{
    _IData* data = CellDataForRead(iCellID);
    if (!data)
        return E_NOTIMPL;
    kv::ComPtr<IDateTimeData> date;
    if (data->QueryInterface(IID_IDateTimeData, date.PutVoid()) != S_OK || !date)
        return E_NOTIMPL;
    return date->GetValue(pValue);
}

HRESULT CLine::ReadCellGuid(int iCellID, GUID* pValue) noexcept
{
    _IData* data = CellDataForRead(iCellID);
    if (!data)
        return E_NOTIMPL;
    kv::ComPtr<IGuidData> guid;
    if (data->QueryInterface(IID_IGuidData, guid.PutVoid()) != S_OK || !guid)
        return E_NOTIMPL;
    return guid->GetGUID(pValue);
}

HRESULT CLine::ReadCellString(int iCellID, BSTR* pbstrValue) noexcept
{
    _IData* data = CellDataForRead(iCellID);
    return data ? data->get_String(pbstrValue) : E_NOTIMPL;
}

HRESULT CLine::FindCellID(LPCOLESTR pszName, int* piCellID) noexcept
{
    if (!pszName || !piCellID)
        return E_INVALIDARG;
    std::u16string_view name(pszName);
    for (const SLineCell& c : m_Cells) {
        if (kv::EqualsNoCase(c.name, name)) {
            *piCellID = c.iID;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT CLine::GetCellByName(BSTR bstrName, ICell** ppCell) noexcept
{
    if (!bstrName || !ppCell)
        return E_INVALIDARG;
    *ppCell = nullptr;
    std::u16string_view name(bstrName, SysStringLen(bstrName));
    for (const SLineCell& c : m_Cells)
        if (kv::EqualsNoCase(c.name, name))
            return kv::CreateInstance<CCellInfo>(IID_ICell, reinterpret_cast<void**>(ppCell), AsDispatch(), c);
    return E_INVALIDARG;
}

// ---------------------------------------------------------------------------
// Scripts

HRESULT CLine::ExecuteScript(BSTR bstrName) noexcept
{
    std::u16string_view name(bstrName ? bstrName : u"", bstrName ? SysStringLen(bstrName) : 0);
    const SLineScript* script = nullptr;
    for (const SLineScript& s : m_Scripts)
        if (s.name.View() == name) {
            script = &s;
            break;
        }
    if (!script)
        return S_FALSE;
    if (script->text.IsEmpty())
        return S_OK;
    // Script texts come from line types and plan files. A real script engine
    // would need a trust decision about their origin before running them;
    // the host's script host here runs nothing.
    CLSID clsid{};
    kv::ComPtr<IScriptHost> host;
    if (FAILED(CLSIDFromProgID(u"Quillet.ScriptHost", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IScriptHost::iid, host.PutVoid())) || !host)
        return S_OK;
    kv::Bstr text = script->text;  // the script may change this line's script list
    host->SetLanguage(kv::Bstr(u"VBScript"));
    host->AddNamedItem(kv::Bstr(u"Line"), AsDispatch());
    host->Initialize();
    host->AddScriptText(text);
    host->Run();
    return S_OK;
}

// ---------------------------------------------------------------------------
// _ILine

HRESULT CLine::get_Cells(_ICells** ppCells) noexcept
{
    if (!ppCells)
        return E_POINTER;
    try {
        return kv::CreateInstance<CCellColl>(IID__ICells, reinterpret_cast<void**>(ppCells), AsDispatch(), m_Cells);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CLine::get_TypeName(BSTR* pbstrName) noexcept
{
    if (!pbstrName)
        return E_POINTER;
    return GetTypeName(pbstrName);
}

HRESULT CLine::get_Parent(IDispatch** ppParent) noexcept
{
    if (!ppParent)
        return E_POINTER;
    *ppParent = nullptr;
    kv::ComPtr<IUnknown> host;
    GetHost(&host);
    if (!host || host->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppParent)) != S_OK)
        return E_FAIL;
    return S_OK;
}

// ---------------------------------------------------------------------------
// ISpecifyPropertyPages

HRESULT CLine::GetPages(CAUUID* pPages) noexcept
{
    if (!pPages)
        return E_INVALIDARG;
    if (pPages->cElems)
        CoTaskMemFree(pPages->pElems);
    *pPages = {};
    try {
        return common::CopyTypePages(common::ResolveTypePages(m_PropPages), pPages);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace ostrel
