/*
 * Implements the helper objects around a job line: a site that links its sub-lines to the levels
 * above, and objects that present its cells one by one or as an automation collection. Events and
 * queries from below enter the site, which passes them to the job line's own site, so a chain of
 * nested lines is climbed one step per call. Index changes are offered to the job line first and
 * go up only if it does not take them. The cell objects carry just a table position and have the
 * job line create the data object on request.
 */
#include "JobLineCompanions.h"

#include "JobLineCells.h"

#include "common/Guarded.h"
#include "line/LineColl.h"

namespace brask {

// ---------------------------------------------------------------------------
// CJobLineSite: reports of sub-lines and cells go up under the job line's own
// cookie. A job line tree that is not sited under a master reports nothing
// and fails nothing.

HRESULT CJobLineSite::OnCellDataChanged(ULONG, GUID guidLineID, int iCellID) noexcept
{
    // UpperSite gives null both for a detached site and for a job line without a site, so testing
    // it also protects the use of m_pLine in the next line. The sender's cookie is dropped because
    // it means something only between the sender and this site.
    ILineSite* up = UpperSite();
    return up ? up->OnCellDataChanged(m_pLine->Cookie(), guidLineID, iCellID) : S_OK;
}

HRESULT CJobLineSite::OnSubLineAdded(ULONG, GUID guidSubLineID, int iFlags) noexcept
{
    ILineSite* up = UpperSite();
    return up ? up->OnSubLineAdded(m_pLine->Cookie(), guidSubLineID, iFlags) : S_OK;
}

HRESULT CJobLineSite::OnSubLineRemoved(ULONG, IUnknown* pLineUnk, GUID guidHostLineID) noexcept
{
    ILineSite* up = UpperSite();
    return up ? up->OnSubLineRemoved(m_pLine->Cookie(), pLineUnk, guidHostLineID) : S_OK;
}

HRESULT CJobLineSite::OnSubLineMoved(ULONG, GUID guidSubLineID, GUID guidOldPosLine, GUID guidNewPosLine) noexcept
{
    ILineSite* up = UpperSite();
    return up ? up->OnSubLineMoved(m_pLine->Cookie(), guidSubLineID, guidOldPosLine, guidNewPosLine) : S_OK;
}

HRESULT CJobLineSite::OnLineLevelChanged(ULONG, GUID guidLineID, GUID guidOldHostLineID,
                                         GUID guidNewHostLineID) noexcept
{
    ILineSite* up = UpperSite();
    return up ? up->OnLineLevelChanged(m_pLine->Cookie(), guidLineID, guidOldHostLineID, guidNewHostLineID) : S_OK;
}

HRESULT CJobLineSite::GetLineTypeInfo(ULONG, GUID guidTypeID, ILineTypeInfo** ppInfo) noexcept
{
    // Without an upper site the result is S_OK and ppInfo is not written, so a caller should
    // preset its pointer to null and test it as well as the result.
    ILineSite* up = UpperSite();
    return up ? up->GetLineTypeInfo(m_pLine->Cookie(), guidTypeID, ppInfo) : S_OK;
}

HRESULT CJobLineSite::GetLineTypeInfoByName(ULONG, BSTR bstrTypeName, ILineTypeInfo** ppInfo) noexcept
{
    ILineSite* up = UpperSite();
    return up ? up->GetLineTypeInfoByName(m_pLine->Cookie(), bstrTypeName, ppInfo) : S_OK;
}

HRESULT CJobLineSite::GetLevel(ULONG, int* piLevel) noexcept
{
    ILineSite* up = UpperSite();
    // Tested before the pointer, so an unsited line answers S_OK and leaves the caller's value as
    // it was.
    if (!up)
        return S_OK;
    if (!piLevel)
        return E_INVALIDARG;
    // The upper level lands in a local first, so a failure leaves the caller's value alone. Each
    // site on the way down adds one: if the upper site says 2, the sub-line gets 3.
    int level = 0;
    HRESULT hr = up->GetLevel(m_pLine->Cookie(), &level);
    if (FAILED(hr))
        return hr;
    *piLevel = level + 1;
    return S_OK;
}

HRESULT CJobLineSite::GetHost(ULONG, IUnknown** ppHost) noexcept
{
    // The host is the job line itself, so no upper site is needed. The caller receives its own
    // reference and must release it; after Detach it gets S_OK with nothing written.
    if (!m_pLine)
        return S_OK;
    if (!ppHost)
        return E_INVALIDARG;
    *ppHost = m_pLine->GetUnknown();
    (*ppHost)->AddRef();
    return S_OK;
}

HRESULT CJobLineSite::GetMasterProperty(BSTR bstrName, _IData** ppData) noexcept
{
    ILineSite* up = UpperSite();
    // Properties fail when there is no upper site, unlike the line type queries, so an unwritten
    // ppData is not taken for an answer.
    return up ? up->GetMasterProperty(bstrName, ppData) : E_FAIL;
}

HRESULT CJobLineSite::GetFormProperty(BSTR bstrName, _IData** ppData) noexcept
{
    ILineSite* up = UpperSite();
    return up ? up->GetFormProperty(bstrName, ppData) : E_FAIL;
}

// The index operations climb from site object to site object until they reach
// the line that holds the index.
template <class Op>
HRESULT CJobLineSite::Climb(HRESULT local, Op upper) noexcept
{
    // S_FALSE from the job line means "not handled here, go on up". Every other result, errors
    // included, is final and stops the climb.
    if (local != S_FALSE)
        return local;
    ILineSite* up = UpperSite();
    kv::ComPtr<ILineCache> cache;
    // The smart pointer keeps the upper index interface referenced during the call. When the chain
    // ends here, S_FALSE tells the caller that no line took the operation.
    if (!up || up->QueryInterface(IID_ILineCache, cache.PutVoid()) != S_OK)
        return S_FALSE;
    return upper(cache.Get());
}

HRESULT CJobLineSite::AddLine(ILine* pLine) noexcept
{
    if (!m_pLine)
        return E_FAIL;
    // The job line's own attempt runs first, as an argument of Climb; the lambda runs only if that
    // attempt returned S_FALSE. If the upper site is another job line's, the same two steps repeat
    // there.
    return Climb(m_pLine->AddToCache(pLine), [&](ILineCache* c) { return c->AddLine(pLine); });
}

HRESULT CJobLineSite::RemoveLine(ILine* pLine) noexcept
{
    if (!m_pLine)
        return E_FAIL;
    return Climb(m_pLine->RemoveFromCache(pLine), [&](ILineCache* c) { return c->RemoveLine(pLine); });
}

HRESULT CJobLineSite::ChangeLineID(GUID guidOld, GUID guidNew) noexcept
{
    if (!m_pLine)
        return E_FAIL;
    return Climb(m_pLine->ChangeIDInCache(guidOld, guidNew),
                 [&](ILineCache* c) { return c->ChangeLineID(guidOld, guidNew); });
}

HRESULT CJobLineSite::OnDataChange(ULONG dwCookie, _IData* pData) noexcept
{
    // Edits stop at this job line instead of travelling up, and here the cookie is used, not
    // replaced. An edit arriving after Detach is dropped and still answered with S_OK.
    if (m_pLine)
        m_pLine->OnCellDataEdited(int(dwCookie), pData);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Cells

HRESULT CJobLineCellInfo::GetID(int* piID) noexcept
{
    // The position is not checked in this class; Next and GetAt check it before they create a
    // cell.
    if (!piID)
        return E_INVALIDARG;
    *piID = JobLineCellTable()[size_t(m_iPosition)].id;
    return S_OK;
}

HRESULT CJobLineCellInfo::GetName(BSTR* pbstrName) noexcept
{
    if (!pbstrName)
        return E_INVALIDARG;
    *pbstrName = SysAllocString(JobLineCellTable()[size_t(m_iPosition)].name);
    // The string is a fresh copy that the caller frees with SysFreeString; a null result can only
    // mean that the allocation failed, as the names are not null.
    return *pbstrName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CJobLineCellInfo::GetData(_IData** ppData) noexcept
{
    if (!ppData)
        return E_INVALIDARG;
    return m_pLine->CreateCellData(m_iPosition, ppData);
}

HRESULT CJobLineCellInfo::GetFlags(int* piFlags) noexcept
{
    if (!piFlags)
        return E_INVALIDARG;
    // Job lines report their changes through their setters, not through cell flags.
    *piFlags = 0;
    return S_OK;
}

static HRESULT MakeCellInfo(CJobLine* line, int position, ICell** ppCell) noexcept
{
    return kv::CreateInstance<CJobLineCellInfo>(IID_ICell, reinterpret_cast<void**>(ppCell), line, position);
}

HRESULT CJobLineCellEnum::Next(ULONG, ICell** rgelt, ULONG*) noexcept
{
    // One cell is handed out per call whatever count is asked for, and the fetched count is not
    // written, so callers step cell by cell until S_FALSE.
    if (m_iPos >= kJobCellCount)
        return S_FALSE;
    if (!rgelt)
        return E_INVALIDARG;
    HRESULT hr = MakeCellInfo(m_pLine, m_iPos, rgelt);
    if (FAILED(hr))
        return hr;
    // Advances only after success, so a failed call can be repeated for the same cell.
    ++m_iPos;
    return S_OK;
}

// Skipping is not offered: the position stays where it is.
HRESULT CJobLineCellEnum::Skip(ULONG) noexcept { return S_FALSE; }

HRESULT CJobLineCellEnum::Reset() noexcept
{
    m_iPos = 0;
    return S_OK;
}

HRESULT CJobLineCellEnum::Clone(IEnumCell** ppEnum) noexcept
{
    if (ppEnum)
        *ppEnum = nullptr;
    return E_UNEXPECTED;
}

HRESULT CJobLineCellEnum::GetAt(int iIndex, ICell** ppCell) noexcept
{
    // Independent of the enumeration: m_iPos is neither used nor moved.
    if (iIndex < 0 || iIndex >= kJobCellCount)
        return S_FALSE;
    if (!ppCell)
        return E_INVALIDARG;
    return MakeCellInfo(m_pLine, iIndex, ppCell);
}

std::span<const kv::DispMember> CJobLineCellColl::DispTable()
{
    static const kv::DispMember t[] = {
        kv::DispGet<CJobLineCellColl, &CJobLineCellColl::get_Item>(DISPID_ICOLL_ITEM, u"Item"),
        kv::DispGet<CJobLineCellColl, &CJobLineCellColl::get_Count>(DISPID_ICOLL_COUNT, u"Count"),
        kv::DispGet<CJobLineCellColl, &CJobLineCellColl::get__NewEnum>(DISPID_NEWENUM, u"_NewEnum"),
    };
    return t;
}

HRESULT CJobLineCellColl::get_Item(VARIANT varIndex, VARIANT* pvarItem) noexcept
{
    if (!pvarItem)
        return E_INVALIDARG;
    int position = -1;
    switch (varIndex.vt) {
    case VT_I2:
    case VT_I4: {
        // A number is a row position, not a cell ID.
        const LONG index = varIndex.vt == VT_I2 ? varIndex.iVal : varIndex.lVal;
        // Index 3 is Volume, whose ID is 103. An index equal to the count gets its own result
        // below, while a negative or larger one is an invalid argument.
        if (index < 0 || index > kJobCellCount)
            return E_INVALIDARG;
        if (index == kJobCellCount)
            return DISP_E_MEMBERNOTFOUND;
        position = int(index);
        break;
    }
    case VT_BSTR:
        // The length comes from the BSTR, not from a terminator. A null BSTR counts as an empty
        // name, which matches no row and ends as a missing member.
        position = FindCellRowByName(varIndex.bstrVal ? std::u16string_view(varIndex.bstrVal, SysStringLen(varIndex.bstrVal))
                                                      : std::u16string_view());
        if (position < 0)
            return DISP_E_MEMBERNOTFOUND;
        break;
    // By-reference variants and other number types land here too, since no conversion is tried.
    default:
        return DISP_E_BADVARTYPE;
    }
    _IData* data = nullptr;
    HRESULT hr = m_pLine->CreateCellData(position, &data);
    if (FAILED(hr))
        return hr;
    // The result is written only after the data object exists. VariantInit does not release
    // earlier contents, so the caller must pass a variant that owns nothing; the new reference
    // passes to it and is released by VariantClear.
    VariantInit(pvarItem);
    pvarItem->vt = VT_DISPATCH;
    pvarItem->pdispVal = data;
    return S_OK;
}

HRESULT CJobLineCellColl::get_Count(int* piCount) noexcept
{
    if (!piCount)
        return E_INVALIDARG;
    *piCount = kJobCellCount;
    return S_OK;
}

HRESULT CJobLineCellColl::get__NewEnum(IUnknown** ppEnum) noexcept
{
    if (!ppEnum)
        return E_INVALIDARG;
    *ppEnum = nullptr;
    // The vector can throw while the method is noexcept, so the work runs inside Guarded.
    return common::Guarded([&] {
        std::vector<kv::ComPtr<IDispatch>> items;
        items.reserve(kJobCellCount);
        // The data objects of all cells are created up front, so the enumerator walks a fixed
        // list. If one cell fails, the whole call fails, the objects made so far are released and
        // the output stays null.
        for (int i = 0; i < kJobCellCount; ++i) {
            kv::ComPtr<_IData> data;
            HRESULT hr = m_pLine->CreateCellData(i, &data);
            if (FAILED(hr))
                return hr;
            kv::ComPtr<IDispatch> disp;
            data->QueryInterface(IID_IDispatch, disp.PutVoid());
            items.push_back(std::move(disp));
        }
        return ostrel::MakeVariantEnum(std::move(items), ppEnum);
    });
}

}  // namespace brask
