/*
 * Passes calls from a line's sub-lines and cells up to the line's owner, and answers a few from
 * the line itself. Most upward calls first ask Owner(), which yields the owner or the failure to
 * return, then replace the caller's cookie with the line's own. The index calls try the line first
 * and go higher only on S_FALSE. After Detach() every call answers E_FAIL, except OnDataChange,
 * which still answers S_OK.
 */
#include "SiteObject.h"

#include "Line.h"

namespace ostrel {

HRESULT CSiteObject::OnDataChange(ULONG dwCookie, _IData*) noexcept
{
    // The cookie goes through unchanged, since the line itself receives it. A report that comes
    // after Detach() is dropped.
    if (m_pLine)
        m_pLine->OnCellDataChanged(dwCookie);
    return S_OK;
}

// Sets hr on both paths, so callers may leave theirs uninitialized. No reference is taken here for
// the returned pointer, so callers must not release it.
ILineSite* CSiteObject::Owner(HRESULT& hr) const noexcept
{
    ILineSite* owner = m_pLine ? m_pLine->Owner() : nullptr;
    hr = owner ? S_OK : E_FAIL;
    return owner;
}

HRESULT CSiteObject::OnCellDataChanged(ULONG, GUID guidLineID, int iCellID) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    // An owner that is not null implies that m_pLine is set, so the cookie can be read without
    // another check.
    return owner ? owner->OnCellDataChanged(m_pLine->OwnerCookie(), guidLineID, iCellID) : hr;
}

HRESULT CSiteObject::OnSubLineAdded(ULONG, GUID guidSubLineID, int iFlags) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    return owner ? owner->OnSubLineAdded(m_pLine->OwnerCookie(), guidSubLineID, iFlags) : hr;
}

HRESULT CSiteObject::OnSubLineRemoved(ULONG, IUnknown* pLineUnk, GUID guidHostLineID) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    return owner ? owner->OnSubLineRemoved(m_pLine->OwnerCookie(), pLineUnk, guidHostLineID) : hr;
}

HRESULT CSiteObject::OnSubLineMoved(ULONG, GUID guidSubLineID, GUID guidOldPosLine, GUID guidNewPosLine) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    return owner ? owner->OnSubLineMoved(m_pLine->OwnerCookie(), guidSubLineID, guidOldPosLine, guidNewPosLine)
                 : hr;
}

HRESULT CSiteObject::OnLineLevelChanged(ULONG, GUID guidLineID, GUID guidOldHostLineID,
                                        GUID guidNewHostLineID) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    return owner ? owner->OnLineLevelChanged(m_pLine->OwnerCookie(), guidLineID, guidOldHostLineID,
                                             guidNewHostLineID)
                 : hr;
}

HRESULT CSiteObject::GetLineTypeInfo(ULONG, GUID guidTypeID, ILineTypeInfo** ppInfo) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    return owner ? owner->GetLineTypeInfo(m_pLine->OwnerCookie(), guidTypeID, ppInfo) : hr;
}

HRESULT CSiteObject::GetLineTypeInfoByName(ULONG, BSTR bstrTypeName, ILineTypeInfo** ppInfo) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    return owner ? owner->GetLineTypeInfoByName(m_pLine->OwnerCookie(), bstrTypeName, ppInfo) : hr;
}

HRESULT CSiteObject::GetLevel(ULONG, int* piLevel) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    if (!owner)
        return hr;
    if (!piLevel)
        return E_INVALIDARG;
    // The level is one more than the owner's: an owner that answers 2 gives 3. If the owner leaves
    // the value alone, -1 becomes 0, the top level.
    int level = -1;
    owner->GetLevel(m_pLine->OwnerCookie(), &level);
    *piLevel = level + 1;
    return S_OK;
}

// Needs only the line, not its owner, so it also works while the line is unsited. The caller must
// release the reference it gets.
HRESULT CSiteObject::GetHost(ULONG, IUnknown** ppHost) noexcept
{
    if (!m_pLine)
        return E_FAIL;
    if (!ppHost)
        return E_INVALIDARG;
    *ppHost = m_pLine->AsDispatch();
    (*ppHost)->AddRef();
    return S_OK;
}

HRESULT CSiteObject::GetMasterProperty(BSTR bstrName, _IData** ppData) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    return owner ? owner->GetMasterProperty(bstrName, ppData) : hr;
}

HRESULT CSiteObject::GetFormProperty(BSTR bstrName, _IData** ppData) noexcept
{
    HRESULT hr;
    ILineSite* owner = Owner(hr);
    return owner ? owner->GetFormProperty(bstrName, ppData) : hr;
}

// An index call climbs from site object to site object until it reaches the
// line that holds the index (any answer but S_FALSE).
template <class F>
HRESULT CSiteObject::Climb(F&& ownCall, HRESULT (ILineCache::*up)(ILine*), ILine* pLine) noexcept
{
    // Checked before ownCall runs, because the callers' lambdas use m_pLine unchecked.
    if (!m_pLine)
        return E_FAIL;
    HRESULT hr = ownCall();
    if (hr != S_FALSE)
        return hr;
    kv::ComPtr<ILineCache> upper;
    // The climb ends here with S_FALSE when there is no owner or it offers no ILineCache.
    if (!m_pLine->Owner() || m_pLine->Owner()->QueryInterface(IID_ILineCache, upper.PutVoid()) != S_OK)
        return S_FALSE;
    // If the owner is another site object, this call starts the same climb one level up.
    return (upper.Get()->*up)(pLine);
}

HRESULT CSiteObject::AddLine(ILine* pLine) noexcept
{
    return Climb([&] { return m_pLine->AddToCache(pLine); }, &ILineCache::AddLine, pLine);
}

HRESULT CSiteObject::RemoveLine(ILine* pLine) noexcept
{
    return Climb([&] { return m_pLine->RemoveFromCache(pLine); }, &ILineCache::RemoveLine, pLine);
}

HRESULT CSiteObject::ChangeLineID(GUID guidOld, GUID guidNew) noexcept
{
    // Follows the steps of Climb, whose `up` takes a single ILine* and cannot carry two GUIDs.
    if (!m_pLine)
        return E_FAIL;
    HRESULT hr = m_pLine->ChangeIDInCache(guidOld, guidNew);
    if (hr != S_FALSE)
        return hr;
    kv::ComPtr<ILineCache> upper;
    if (!m_pLine->Owner() || m_pLine->Owner()->QueryInterface(IID_ILineCache, upper.PutVoid()) != S_OK)
        return S_FALSE;
    return upper->ChangeLineID(guidOld, guidNew);
}

}  // namespace ostrel
