#include "JobLine.h"

#include "HeldData.h"
#include "JobLineCells.h"
#include "JobLineCompanions.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <cstring>

namespace brask {

CJobLine::CJobLine() { CoCreateGuid(&m_ID); }

HRESULT CJobLine::FinalConstruct() noexcept
{
    HRESULT hr = kv::CreateObject(&m_pSiteObject, this);
    if (FAILED(hr))
        return hr;
    hr = CreateHeldData(CLSID_DaysCostDistributionData, CLSID_JobLineDaysCostData, IDaysCostDistribution::iid,
                        m_pDaysCostDistribution.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return E_NOINTERFACE;
    hr = CreateHeldData(CLSID_ResourceMapData, CLSID_JobLineResourceMapData, IResourceMap::iid,
                        m_pResourceMap.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return E_NOINTERFACE;
    return S_OK;
}

void CJobLine::FinalRelease() noexcept
{
    for (SSubLine& s : m_SubLines)
        s.line->SetSite(nullptr, 0);
    m_SubLines.clear();
    m_TypeIndex.clear();
    m_Cache.clear();
    m_HandedOut.clear();
    m_pDaysCostDistribution = nullptr;
    m_pResourceMap = nullptr;
    m_pSite = nullptr;
    // Data objects and sub-lines that outlive the job line must not reach it
    // through the site object any more.
    if (m_pSiteObject) {
        m_pSiteObject->Detach();
        m_pSiteObject->Release();
        m_pSiteObject = nullptr;
    }
}

CJobLine::~CJobLine() = default;

ILineSite* CJobLine::SiteObjectAsLineSite() noexcept { return static_cast<ILineSite*>(m_pSiteObject); }

// ---------------------------------------------------------------------------
// Identity, owner and the GUID index.

HRESULT CJobLine::GetID(GUID* pID) noexcept
{
    if (!pID)
        return E_INVALIDARG;
    *pID = m_ID;
    return S_OK;
}

HRESULT CJobLine::SetID(GUID guidID) noexcept
{
    HRESULT hr = S_OK;
    if (m_pSite) {
        kv::ComPtr<ILineCache> cache;
        if (m_pSite->QueryInterface(IID_ILineCache, cache.PutVoid()) == S_OK)
            hr = cache->ChangeLineID(m_ID, guidID);
    }
    m_ID = guidID;
    return hr;
}

HRESULT CJobLine::SetSite(ILineSite* pLineSite, ULONG dwCookie) noexcept
{
    kv::ComPtr<ILineCache> oldCache;
    if (m_pSite)
        m_pSite->QueryInterface(IID_ILineCache, oldCache.PutVoid());
    m_pSite = pLineSite;
    m_dwCookie = dwCookie;
    if (!pLineSite)
        return oldCache ? oldCache->RemoveLine(AsLine()) : S_OK;

    kv::ComPtr<IUnknown> host;
    HRESULT hr = pLineSite->GetHost(dwCookie, &host);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<ILine> hostLine;
    const bool underLine = host && host->QueryInterface(IID_ILine, hostLine.PutVoid()) == S_OK;
    if (underLine) {
        kv::ComPtr<ILineCache> cache;
        if (pLineSite->QueryInterface(IID_ILineCache, cache.PutVoid()) != S_OK)
            return E_FAIL;
        hr = cache->AddLine(AsLine());
        if (FAILED(hr))
            return hr;
    }
    EnableCache(!underLine);
    return S_OK;
}

HRESULT CJobLine::EnableCache(bool enable) noexcept
{
    if (enable == m_bCacheEnabled)
        return S_OK;
    m_bCacheEnabled = enable;
    m_Cache.clear();
    if (!enable)
        return S_OK;
    tagCAUNK lines{};
    HRESULT hr = GetSubLines(GUID_NULL, &lines, 0);
    if (FAILED(hr))
        return hr;
    for (ULONG i = 0; i < lines.cElems; ++i) {
        kv::ComPtr<ILine> line;
        if (lines.pElems[i]->QueryInterface(IID_ILine, line.PutVoid()) == S_OK) {
            GUID id{};
            line->GetID(&id);
            m_Cache[id] = line.Get();
        }
        lines.pElems[i]->Release();
    }
    CoTaskMemFree(lines.pElems);
    return S_OK;
}

HRESULT CJobLine::AddToCache(ILine* pLine) noexcept
{
    if (!m_bCacheEnabled)
        return S_FALSE;
    if (!pLine)
        return E_INVALIDARG;
    try {
        GUID id{};
        pLine->GetID(&id);
        m_Cache[id] = pLine;
        tagCAUNK lines{};
        HRESULT hr = pLine->GetSubLines(GUID_NULL, &lines, 0);
        if (FAILED(hr))
            return hr;
        hr = S_OK;
        for (ULONG i = 0; i < lines.cElems; ++i) {
            kv::ComPtr<ILine> line;
            if (SUCCEEDED(hr) && lines.pElems[i]->QueryInterface(IID_ILine, line.PutVoid()) == S_OK) {
                line->GetID(&id);
                m_Cache[id] = line.Get();
            } else {
                hr = E_FAIL;
            }
            lines.pElems[i]->Release();
        }
        CoTaskMemFree(lines.pElems);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CJobLine::RemoveFromCache(ILine* pLine) noexcept
{
    if (!m_bCacheEnabled)
        return S_FALSE;
    if (!pLine)
        return E_INVALIDARG;
    GUID id{};
    pLine->GetID(&id);
    if (m_Cache.erase(id) == 0)
        return E_FAIL;
    tagCAUNK lines{};
    HRESULT hr = pLine->GetSubLines(GUID_NULL, &lines, 0);
    if (FAILED(hr))
        return hr;
    hr = S_OK;
    for (ULONG i = 0; i < lines.cElems; ++i) {
        kv::ComPtr<ILine> line;
        if (SUCCEEDED(hr) && lines.pElems[i]->QueryInterface(IID_ILine, line.PutVoid()) == S_OK) {
            line->GetID(&id);
            if (m_Cache.erase(id) == 0)
                hr = E_FAIL;
        } else {
            hr = E_FAIL;
        }
        lines.pElems[i]->Release();
    }
    CoTaskMemFree(lines.pElems);
    if (FAILED(hr))
        return hr;
    // A job line's type name is always "Работа": the trace is written for every removal.
    kv::Trace(kv::FromUtf8("Rem(Cache): " + std::to_string(m_Cache.size())));
    return S_OK;
}

HRESULT CJobLine::ChangeIDInCache(const GUID& oldID, const GUID& newID) noexcept
{
    if (!m_bCacheEnabled)
        return S_FALSE;
    auto it = m_Cache.find(oldID);
    if (it == m_Cache.end())
        return S_OK;
    ILine* line = it->second;
    m_Cache.erase(it);
    m_Cache[newID] = line;
    return S_OK;
}

// ---------------------------------------------------------------------------
// The rest of ILine over the fixed cells.

HRESULT CJobLine::GetType(GUID* pTypeID) noexcept
{
    if (!pTypeID)
        return E_INVALIDARG;
    *pTypeID = GUID_JobLineType;
    return S_OK;
}

HRESULT CJobLine::GetTypeName(BSTR* pbstrName) noexcept
{
    if (!pbstrName)
        return E_INVALIDARG;
    *pbstrName = SysAllocString(kJobLineTypeName);
    return *pbstrName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CJobLine::Init(ILineTypeInfo*) noexcept { return S_OK; }

HRESULT CJobLine::GetLevel(int* piLevel) noexcept
{
    if (!piLevel)
        return E_INVALIDARG;
    *piLevel = -1;
    if (m_pSite)
        m_pSite->GetLevel(m_dwCookie, piLevel);
    return S_OK;
}

HRESULT CJobLine::GetHost(IUnknown** ppHost) noexcept
{
    if (!ppHost)
        return E_INVALIDARG;
    *ppHost = nullptr;
    if (m_pSite)
        m_pSite->GetHost(m_dwCookie, ppHost);
    return S_OK;
}

HRESULT CJobLine::ExecuteScript(BSTR) noexcept { return S_OK; }

HRESULT CJobLine::GetCellIDs(tagCAL* pIDs) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    CoTaskMemFree(pIDs->pElems);
    pIDs->pElems = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG) * kJobCellCount));
    pIDs->cElems = 0;
    if (!pIDs->pElems)
        return E_OUTOFMEMORY;
    for (int i = 0; i < kJobCellCount; ++i)
        pIDs->pElems[i] = JobLineCellTable()[size_t(i)].id;
    pIDs->cElems = kJobCellCount;
    return S_OK;
}

HRESULT CJobLine::GetCellEnum(IEnumCell** ppEnum) noexcept
{
    if (!ppEnum)
        return E_INVALIDARG;
    return kv::CreateInstance<CJobLineCellEnum>(IID_IEnumCell, reinterpret_cast<void**>(ppEnum), this);
}

HRESULT CJobLine::GetCellByID(int iCellID, ICell** ppCell) noexcept
{
    if (!ppCell)
        return E_POINTER;
    *ppCell = nullptr;
    const int row = FindCellRowByID(iCellID);
    if (row < 0)
        return E_INVALIDARG;
    return kv::CreateInstance<CJobLineCellInfo>(IID_ICell, reinterpret_cast<void**>(ppCell), this, row);
}

HRESULT CJobLine::GetCellByName(BSTR bstrName, ICell** ppCell) noexcept
{
    if (!bstrName)
        return E_INVALIDARG;
    if (!ppCell)
        return E_POINTER;
    *ppCell = nullptr;
    const int row = FindCellRowByName(std::u16string_view(bstrName, SysStringLen(bstrName)));
    if (row < 0)
        return E_INVALIDARG;
    return kv::CreateInstance<CJobLineCellInfo>(IID_ICell, reinterpret_cast<void**>(ppCell), this, row);
}

HRESULT CJobLine::GetClassID(GUID* pClassID) noexcept
{
    if (!pClassID)
        return E_INVALIDARG;
    *pClassID = CLSID_QMPlanJobLine;
    return S_OK;
}

HRESULT CJobLine::OnCellDataChanged(ULONG dwCookie) noexcept
{
    ReportToSite(int(dwCookie));
    return S_OK;
}

HRESULT CJobLine::CreateCell(int, BSTR, GUID, _IData*, int) noexcept { return S_OK; }

HRESULT CJobLine::ForceRecalcCell(int iCellID) noexcept
{
    ReportToSite(iCellID);
    return S_OK;
}

HRESULT CJobLine::ForceRecalc() noexcept
{
    ReportToSite(JC_FinishDateLate);
    return S_OK;
}

// ---------------------------------------------------------------------------
// _ILine

HRESULT CJobLine::get_Cells(_ICells** ppCells) noexcept
{
    if (!ppCells)
        return E_POINTER;
    return kv::CreateInstance<CJobLineCellColl>(IID__ICells, reinterpret_cast<void**>(ppCells), this);
}

HRESULT CJobLine::get_TypeName(BSTR* pbstrName) noexcept { return GetTypeName(pbstrName); }

HRESULT CJobLine::get_Parent(IDispatch** ppParent) noexcept
{
    if (!ppParent)
        return E_POINTER;
    *ppParent = nullptr;
    kv::ComPtr<IUnknown> host;
    GetHost(&host);
    if (!host)
        return E_FAIL;
    return host->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppParent)) == S_OK ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------
// Outer job, idle periods, calendar.

HRESULT CJobLine::IsOuterJob(LONG* plOuterJob) noexcept { return GetPlain(plOuterJob, m_lOuterJob, E_POINTER); }

HRESULT CJobLine::SetOuterJob(LONG lOuterJob) noexcept
{
    m_lOuterJob = lOuterJob;
    return S_OK;
}

HRESULT CJobLine::GetOuterJobFilePath(BSTR* pbstrPath) noexcept { return GetText(pbstrPath, m_OuterJobFilePath, E_POINTER); }

HRESULT CJobLine::SetOuterJobFilePath(BSTR bstrPath) noexcept
{
    try {
        m_OuterJobFilePath.assign(bstrPath ? bstrPath : u"", bstrPath ? SysStringLen(bstrPath) : 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CJobLine::GetOuterJobInfo(GUID* pFormGuid, GUID* pJobGuid) noexcept
{
    if (!pFormGuid || !pJobGuid)
        return E_POINTER;
    *pFormGuid = m_OuterFormGuid;
    *pJobGuid = m_OuterJobGuid;
    return S_OK;
}

HRESULT CJobLine::SetOuterJobInfo(GUID formGuid, GUID jobGuid) noexcept
{
    m_OuterFormGuid = formGuid;
    m_OuterJobGuid = jobGuid;
    return S_OK;
}

// The type of a period is kept and handed back; the version-1 stream carries one too.
HRESULT CJobLine::AddIdleTime(SYSTEMTIME stStart, SYSTEMTIME stFinish, int iType) noexcept
{
    try {
        m_IdleTimes.push_back({stStart, stFinish, iType});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CJobLine::SetIdleTime(int iIndex, SYSTEMTIME stStart, SYSTEMTIME stFinish, int iType) noexcept
{
    if (iIndex < 0 || size_t(iIndex) >= m_IdleTimes.size())
        return E_INVALIDARG;
    m_IdleTimes[size_t(iIndex)] = {stStart, stFinish, iType};
    return S_OK;
}

HRESULT CJobLine::DelIdleTime(int iIndex) noexcept
{
    if (iIndex < 0 || size_t(iIndex) >= m_IdleTimes.size())
        return E_INVALIDARG;
    m_IdleTimes.erase(m_IdleTimes.begin() + iIndex);
    return S_OK;
}

HRESULT CJobLine::DelAllIdleTimes() noexcept
{
    m_IdleTimes.clear();
    return S_OK;
}

HRESULT CJobLine::GetIdleTimesCount(int* piIntervalsCount) noexcept
{
    return GetPlain(piIntervalsCount, int(m_IdleTimes.size()), E_POINTER);
}

HRESULT CJobLine::GetIdleTime(int iIndex, SYSTEMTIME* pstStart, SYSTEMTIME* pstFinish, int* piType) noexcept
{
    if (iIndex < 0 || size_t(iIndex) >= m_IdleTimes.size())
        return E_INVALIDARG;
    if (!pstStart || !pstFinish || !piType)
        return E_POINTER;
    const SIdlePeriod& p = m_IdleTimes[size_t(iIndex)];
    *pstStart = p.start;
    *pstFinish = p.finish;
    *piType = p.type;
    return S_OK;
}

HRESULT CJobLine::GetCalendar(IUnknown** ppUnk) noexcept
{
    if (!ppUnk)
        return E_POINTER;
    *ppUnk = nullptr;
    if (!m_pSite)
        return E_UNEXPECTED;
    kv::Bstr name(u"Calendar");
    _IData* data = nullptr;
    if (SUCCEEDED(m_pSite->GetFormProperty(name, &data)))
        *ppUnk = data;  // the site's reference passes to the caller
    else if (data)
        data->Release();
    return S_OK;
}

// ---------------------------------------------------------------------------
// Page list.

HRESULT CJobLine::GetPages(CAUUID* pPages) noexcept
{
    if (!pPages)
        return E_INVALIDARG;
    static const char16_t* const kPages[] = {
        u"KVT.PlanObj.CalendarSettingsDataPropPage",
        u"KVT.PlanObj.JobLineJobLenPropPage",
        u"KVT.PlanObj.JobLineResLineLinkPropPage",
    };
    // Pages whose ProgID is not registered are left out: the first one
    // belongs to the host, and a missing page must not hide the others.
    CLSID found[3];
    ULONG count = 0;
    for (const char16_t* progID : kPages)
        if (SUCCEEDED(CLSIDFromProgID(progID, &found[count])))
            ++count;
    CoTaskMemFree(pPages->pElems);
    pPages->pElems = nullptr;
    pPages->cElems = 0;
    if (count == 0)
        return S_OK;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * count));
    if (!pPages->pElems)
        return E_OUTOFMEMORY;
    std::memcpy(pPages->pElems, found, sizeof(GUID) * count);
    pPages->cElems = count;
    return S_OK;
}

}  // namespace brask
