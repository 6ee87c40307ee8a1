/*
 * Builds a job line up and takes it down, answers its host's general questions about type, cells,
 * parent and pages, and keeps the outer-job link and the idle periods. Creation makes the site
 * object and the cost distribution, while the resource map and the record of rare fields wait
 * until something needs them. Rare fields are read through Rare(), which falls back to one shared
 * record of defaults, and nearly all writes here go through EditRare, which makes a record first
 * and drops it if only defaults remain. Questions about level, host and calendar are passed to the
 * line site, so their answers depend on one being set.
 */
#include "JobLine.h"

#include "HeldData.h"
#include "JobLineCells.h"
#include "JobLineCompanions.h"
#include "common/Guarded.h"

#include <kvcom/module.h>

#include <cstddef>
#include <cstring>

namespace brask {

CJobLine::CJobLine() = default;

HRESULT CJobLine::QueryInterface(REFIID riid, void** ppv) noexcept
{
    // The switch below picks an interface by Data1 alone, so the four first words have to differ
    // for each case to stand for a single interface.
    static_assert(IID_ICellValues.Data1 != IID_ISubLineWalk.Data1 && IID_ICellValues.Data1 != IID_ILine.Data1 &&
                  IID_ICellValues.Data1 != IID_IPlanJobLine.Data1 && IID_ISubLineWalk.Data1 != IID_ILine.Data1 &&
                  IID_ISubLineWalk.Data1 != IID_IPlanJobLine.Data1 && IID_ILine.Data1 != IID_IPlanJobLine.Data1);
    void* face = nullptr;
    switch (riid.Data1) {
    case IID_IPlanJobLine.Data1:
        // A matching first word is only a hint. The whole IID is compared before a face is given
        // out, and a mismatch goes on to the generic walk.
        if (riid == IID_IPlanJobLine)
            face = static_cast<IPlanJobLine*>(this);
        break;
    case IID_ILine.Data1:
        // The cast goes through IPlanJobLine so that callers get the same ILine face that AsLine()
        // returns.
        if (riid == IID_ILine)
            face = static_cast<ILine*>(static_cast<IPlanJobLine*>(this));
        break;
    case IID_ICellValues.Data1:
        if (riid == IID_ICellValues)
            face = static_cast<ICellValues*>(this);
        break;
    case IID_ISubLineWalk.Data1:
        if (riid == IID_ISubLineWalk)
            face = static_cast<ISubLineWalk*>(this);
        break;
    default:
        break;
    }
    // A null ppv, or an interface none of the cases matched, is left to ComImpl to answer.
    if (face && ppv) {
        *ppv = face;
        ComImpl::AddRef();
        return S_OK;
    }
    return ComImpl::QueryInterface(riid, ppv);
}

HRESULT CJobLine::FinalConstruct() noexcept
{
    // The site object is held by a raw pointer with a reference, so FinalRelease has to give that
    // reference back by hand.
    HRESULT hr = kv::CreateObject(&m_pSiteObject, this);
    if (FAILED(hr))
        return hr;
    hr = CreateHeldData(CLSID_DaysCostDistributionData, CLSID_JobLineDaysCostData, IDaysCostDistribution::iid,
                        m_pDaysCostDistribution.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return E_NOINTERFACE;
    return S_OK;
}

HRESULT CJobLine::MakeResourceMap() noexcept
{
    // A map that is already there stays, so get_ResourceMap can call this before every read
    // without replacing the object callers may hold.
    if (m_pResourceMap)
        return S_OK;
    if (FAILED(CreateHeldData(CLSID_ResourceMapData, CLSID_JobLineResourceMapData, IResourceMap::iid,
                              m_pResourceMap.ReleaseAndGetAddressOf())))
        return E_NOINTERFACE;
    return S_OK;
}

void CJobLine::FinalRelease() noexcept
{
    // The list is swapped for an empty one before the loop, so code that runs inside SetSite finds
    // no sub-lines left on this line.
    for (SSubLine& s : m_SubLines.Replace({}))
        s.line->SetSite(nullptr, 0);
    EnableCache(false);
    // The handed-out objects go before the class objects that made them
    // (the record's members are released in that order).
    m_pCellData.reset();
    m_pDaysCostDistribution = nullptr;
    m_pResourceMap = nullptr;
    m_pLineSite = nullptr;
    // Data objects and sub-lines that outlive the job line must not reach it
    // through the site object any more.
    if (m_pSiteObject) {
        // Detach must come before Release, because the pointer may no longer be valid once this
        // line's reference is gone.
        m_pSiteObject->Detach();
        m_pSiteObject->Release();
        m_pSiteObject = nullptr;
    }
}

CJobLine::~CJobLine() = default;

// ---------------------------------------------------------------------------
// The rarely set fields.

const SJobLineRare& SJobLineRare::Defaults() noexcept
{
    // Never destroyed: lines may still read it while the library unloads.
    static const SJobLineRare* const kDefaults = new SJobLineRare;
    // The static is initialised once even if several threads arrive together. Every line without a
    // record reads this same object, so it must never be written to.
    return *kDefaults;
}

namespace {

// Compares bytes, not values: -0.0 equals 0.0 as a number but differs in its sign bit, so it
// counts as a change here, and a NaN matches a NaN of the same bits.
template <class T>
bool SameBits(const T& a, const T& b) noexcept
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

// Decides whether a record may be thrown away, so every field of SJobLineRare has to be tested
// here. A field added to the struct but not to this check would be lost when DropRareIfDefault
// runs.
bool SJobLineRare::IsDefault() const noexcept
{
    const SJobLineRare& d = Defaults();
    const double reals[] = {m_UsersCost,     m_PerformedVolume, m_PerformedCost, m_BaseCost,
                            m_CostDeviation, m_BaseVolume,      m_VolumeDeviation};
    for (const double r : reals)
        if (!SameBits(r, 0.0))
            return false;
    // These are compared with the default record, not with zero, because the duration and
    // deviation times start with 1 in their last field, wMilliseconds.
    const SYSTEMTIME* records[][2] = {
        {&m_ActualStartDate, &d.m_ActualStartDate},
        {&m_ActualFinishDate, &d.m_ActualFinishDate},
        {&m_BaseStartDate, &d.m_BaseStartDate},
        {&m_StartDateDeviationTime, &d.m_StartDateDeviationTime},
        {&m_BaseFinishDate, &d.m_BaseFinishDate},
        {&m_FinishDateDeviationTime, &d.m_FinishDateDeviationTime},
        {&m_BaseDurationTime, &d.m_BaseDurationTime},
        {&m_DurationDeviationTime, &d.m_DurationDeviationTime},
    };
    for (const auto& r : records)
        if (!SameBits(*r[0], *r[1]))
            return false;
    const ostrel::CCompactText* texts[][2] = {
        {&m_StartDateDeviation, &d.m_StartDateDeviation},
        {&m_FinishDateDeviation, &d.m_FinishDateDeviation},
        {&m_BaseDuration, &d.m_BaseDuration},
        {&m_DurationDeviation, &d.m_DurationDeviation},
        {&m_Performer, &d.m_Performer},
        {&m_Description, &d.m_Description},
        {&m_AltCode, &d.m_AltCode},
        {&m_OuterJobFilePath, &d.m_OuterJobFilePath},
    };
    // Texts of the same bytes hold the same units (an inline text's bytes
    // are its units and count alone); the units are compared otherwise.
    auto same = [](const ostrel::CCompactText& a, const ostrel::CCompactText& b) {
        return SameBits(a, b) || a == b;
    };
    for (const auto& t : texts)
        if (!same(*t[0], *t[1]))
            return false;
    // Each text has its own default: m_Texts[6] starts as a word, so an empty text in that place
    // is a change that must be kept.
    for (size_t i = 0; i < std::size(m_Texts); ++i)
        if (!same(m_Texts[i], d.m_Texts[i]))
            return false;
    return m_BaseLineID == GUID_NULL && m_lOuterJob == 0 && m_OuterFormGuid == GUID_NULL &&
           m_OuterJobGuid == GUID_NULL && m_IdleTimes.empty();
}

namespace {

// A record of the defaults this thread keeps for the next line that needs
// one: every load makes a record and lets it go at once when the stream
// holds the defaults.
std::unique_ptr<SJobLineRare>& SpareRare() noexcept
{
    // One spare per thread needs no lock, and it costs each thread at most one idle record.
    thread_local std::unique_ptr<SJobLineRare> spare;
    return spare;
}

}  // namespace

HRESULT CJobLine::MakeRare() noexcept
{
    if (m_pRare)
        return S_OK;
    // A spare got here only after passing IsDefault, so it can be used as it is, without resetting
    // its fields.
    if (std::unique_ptr<SJobLineRare>& spare = SpareRare()) {
        m_pRare = std::move(spare);
        return S_OK;
    }
    // Building the record can throw, and an exception leaving this noexcept method would end the
    // process, so Guarded turns it into a result code.
    return common::Guarded([&] {
        m_pRare = std::make_unique<SJobLineRare>(SJobLineRare::Defaults());
        return S_OK;
    });
}

// Either way m_pRare is null after a drop, so no reference into the record may be kept across this
// call. For example, SetOuterJob(1) on a plain line makes a record, and SetOuterJob(0) brings it
// back to defaults and gives it up.
void CJobLine::DropRareIfDefault() noexcept
{
    if (!m_pRare || !m_pRare->IsDefault())
        return;
    if (std::unique_ptr<SJobLineRare>& spare = SpareRare(); !spare)
        spare = std::move(m_pRare);
    else
        m_pRare.reset();
}

ILineSite* CJobLine::SiteObjectAsLineSite() noexcept { return static_cast<ILineSite*>(m_pSiteObject); }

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
    // Without a site the answer is S_OK with -1. The site's own result is not passed on, so
    // callers have to look at the level itself.
    if (m_pLineSite)
        m_pLineSite->GetLevel(m_dwCookie, piLevel);
    return S_OK;
}

HRESULT CJobLine::GetHost(IUnknown** ppHost) noexcept
{
    if (!ppHost)
        return E_INVALIDARG;
    *ppHost = nullptr;
    // A line without a site returns S_OK and a null host, which is why get_Parent tests the
    // pointer and not the result.
    if (m_pLineSite)
        m_pLineSite->GetHost(m_dwCookie, ppHost);
    return S_OK;
}

HRESULT CJobLine::ExecuteScript(BSTR) noexcept { return S_OK; }

HRESULT CJobLine::GetCellIDs(tagCAL* pIDs) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    // The array is in-out: pElems must come in as null or as task memory, since whatever it points
    // to is freed here.
    CoTaskMemFree(pIDs->pElems);
    pIDs->pElems = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG) * kJobCellCount));
    // The count is cleared before the allocation is checked, so a failure leaves a null array with
    // a count of 0.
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
    // The cell object is made with the table row, not the ID. An unknown ID gives a negative row
    // and fails with the out pointer already null.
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
    // The length comes from the BSTR itself, so a name with an embedded null is looked up whole.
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
    // The cookie of a cell's data object is used directly as the cell ID.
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
    // No member changes here. Only a report for the late finish cell goes out, and what follows
    // from it is up to the site.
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
    // Any result but S_OK becomes E_FAIL, so callers see a single code whether the host is absent
    // or has no IDispatch.
    return host->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppParent)) == S_OK ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------
// Outer job, idle periods, calendar.

HRESULT CJobLine::IsOuterJob(LONG* plOuterJob) noexcept { return GetPlain(plOuterJob, Rare().m_lOuterJob, E_POINTER); }

HRESULT CJobLine::SetOuterJob(LONG lOuterJob) noexcept
{
    return EditRare([&](SJobLineRare& r) {
        r.m_lOuterJob = lOuterJob;
        return S_OK;
    });
}

HRESULT CJobLine::GetOuterJobFilePath(BSTR* pbstrPath) noexcept
{
    return GetText(pbstrPath, Rare().m_OuterJobFilePath, E_POINTER);
}

HRESULT CJobLine::SetOuterJobFilePath(BSTR bstrPath) noexcept
{
    return EditRare([&](SJobLineRare& r) {
        return common::Guarded([&] {
            // A null BSTR is stored as an empty text. If the assignment throws, EditRare still
            // runs its check afterwards and drops a record that holds nothing but defaults.
            r.m_OuterJobFilePath.assign(bstrPath ? bstrPath : u"", bstrPath ? SysStringLen(bstrPath) : 0);
            return S_OK;
        });
    });
}

HRESULT CJobLine::GetOuterJobInfo(GUID* pFormGuid, GUID* pJobGuid) noexcept
{
    if (!pFormGuid || !pJobGuid)
        return E_POINTER;
    *pFormGuid = Rare().m_OuterFormGuid;
    *pJobGuid = Rare().m_OuterJobGuid;
    return S_OK;
}

HRESULT CJobLine::SetOuterJobInfo(GUID formGuid, GUID jobGuid) noexcept
{
    return EditRare([&](SJobLineRare& r) {
        r.m_OuterFormGuid = formGuid;
        r.m_OuterJobGuid = jobGuid;
        return S_OK;
    });
}

// The type of a period is kept and handed back; the version-1 stream carries one too.
HRESULT CJobLine::AddIdleTime(SYSTEMTIME stStart, SYSTEMTIME stFinish, int iType) noexcept
{
    // Periods stay in the order they were added, and that position is the index the other methods
    // take. Neither overlap nor start before finish is checked.
    return EditRare([&](SJobLineRare& r) {
        return common::Guarded([&] {
            r.m_IdleTimes.push_back({stStart, stFinish, iType});
            return S_OK;
        });
    });
}

HRESULT CJobLine::SetIdleTime(int iIndex, SYSTEMTIME stStart, SYSTEMTIME stFinish, int iType) noexcept
{
    // This check also guards m_pRare below: a line without a record has no periods, so every index
    // fails before the pointer is used.
    if (iIndex < 0 || size_t(iIndex) >= Rare().m_IdleTimes.size())
        return E_INVALIDARG;
    // EditRare is not needed, because a record with at least one period is never at its defaults
    // and so cannot be due for dropping.
    m_pRare->m_IdleTimes[size_t(iIndex)] = {stStart, stFinish, iType};
    return S_OK;
}

HRESULT CJobLine::DelIdleTime(int iIndex) noexcept
{
    if (iIndex < 0 || size_t(iIndex) >= Rare().m_IdleTimes.size())
        return E_INVALIDARG;
    // Removing the last period may bring the record back to defaults, so this goes through
    // EditRare. Later periods move down by one: after deleting index 1 of three, the old index 2
    // is at 1.
    return EditRare([&](SJobLineRare& r) {
        r.m_IdleTimes.erase(r.m_IdleTimes.begin() + iIndex);
        return S_OK;
    });
}

HRESULT CJobLine::DelAllIdleTimes() noexcept
{
    // With no record there are no periods, and returning early avoids making a record only to
    // clear it.
    if (!m_pRare)
        return S_OK;
    return EditRare([&](SJobLineRare& r) {
        r.m_IdleTimes.clear();
        return S_OK;
    });
}

HRESULT CJobLine::GetIdleTimesCount(int* piIntervalsCount) noexcept
{
    return GetPlain(piIntervalsCount, int(Rare().m_IdleTimes.size()), E_POINTER);
}

HRESULT CJobLine::GetIdleTime(int iIndex, SYSTEMTIME* pstStart, SYSTEMTIME* pstFinish, int* piType) noexcept
{
    const std::vector<SIdlePeriod>& periods = Rare().m_IdleTimes;
    if (iIndex < 0 || size_t(iIndex) >= periods.size())
        return E_INVALIDARG;
    // All three outputs are checked before any is written, so a failed call leaves them untouched.
    if (!pstStart || !pstFinish || !piType)
        return E_POINTER;
    const SIdlePeriod& p = periods[size_t(iIndex)];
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
    if (!m_pLineSite)
        return E_UNEXPECTED;
    // The name as a BSTR that is never freed: the owners only read it, and a
    // job's calendar is asked for many times in every recalculation.
    static const struct {
        // A BSTR is preceded by its length in bytes without the terminator: 8 characters of 2
        // bytes give 16, while the array has 9 places to hold the null.
        uint32_t bytes;
        char16_t text[9];
    } kCalendarName = {16, u"Calendar"};
    // SysStringLen reads the four bytes right before the text, so there must be no padding between
    // the two fields.
    static_assert(offsetof(decltype(kCalendarName), text) == sizeof(uint32_t));
    _IData* data = nullptr;
    // A site that fails or has no such property still leads to S_OK with a null calendar, so
    // callers must test the pointer. An object set by a failing call is released here.
    if (SUCCEEDED(m_pLineSite->GetFormProperty(const_cast<BSTR>(kCalendarName.text), &data)))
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
    // The found array below has one slot for each of these names, so a page added here needs a
    // slot there too.
    static const char16_t* const kPages[] = {
        u"KVT.PlanObj.CalendarSettingsDataPropPage",
        u"KVT.PlanObj.JobLineJobLenPropPage",
        u"KVT.PlanObj.JobLineResLineLinkPropPage",
    };
    // Pages whose ProgID is not registered are left out: the first one
    // belongs to the host, and a missing page must not hide the others.
    CLSID found[3];
    ULONG count = 0;
    // The count grows only on success, so a failed lookup's slot is reused. If the first name is
    // missing and the others are registered, they land in slots 0 and 1 and the count is 2.
    for (const char16_t* progID : kPages)
        if (SUCCEEDED(CLSIDFromProgID(progID, &found[count])))
            ++count;
    // As in GetCellIDs, the caller's old array is freed first, so pElems must be null or task
    // memory on entry.
    CoTaskMemFree(pPages->pElems);
    pPages->pElems = nullptr;
    pPages->cElems = 0;
    if (count == 0)
        return S_OK;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * count));
    if (!pPages->pElems)
        return E_OUTOFMEMORY;
    std::memcpy(pPages->pElems, found, sizeof(GUID) * count);
    // The count is set only once the array is filled. The caller then owns the array and frees it
    // with CoTaskMemFree.
    pPages->cElems = count;
    return S_OK;
}

}  // namespace brask
