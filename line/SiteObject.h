// CSiteObject: the site a line gives its sub-lines and its cells' data
// objects. It passes their reports on to the line's own owner with the line's
// cookie, so the top owner hears of every change in the tree.
#pragma once

#include <kvcom/object.h>

#include "idl/Data.h"
#include "idl/QMDataSetLibrary.h"

namespace ostrel {

class CLine;

class CSiteObject : public kv::ComImpl<CSiteObject, IDataSite, ILineSite, ILineCache> {
public:
    explicit CSiteObject(CLine* pLine) noexcept : m_pLine(pLine) {}
    void Detach() noexcept { m_pLine = nullptr; }

    // IDataSite
    HRESULT OnDataChange(ULONG dwCookie, _IData* pData) noexcept override;

    // ILineSite
    HRESULT OnCellDataChanged(ULONG dwCookie, GUID guidLineID, int iCellID) noexcept override;
    HRESULT OnSubLineAdded(ULONG dwCookie, GUID guidSubLineID, int iFlags) noexcept override;
    HRESULT OnSubLineRemoved(ULONG dwCookie, IUnknown* pLineUnk, GUID guidHostLineID) noexcept override;
    HRESULT OnSubLineMoved(ULONG dwCookie, GUID guidSubLineID, GUID guidOldPosLine, GUID guidNewPosLine) noexcept override;
    HRESULT OnLineLevelChanged(ULONG dwCookie, GUID guidLineID, GUID guidOldHostLineID,
                               GUID guidNewHostLineID) noexcept override;
    HRESULT GetLineTypeInfo(ULONG dwCookie, GUID guidTypeID, ILineTypeInfo** ppInfo) noexcept override;
    HRESULT GetLineTypeInfoByName(ULONG dwCookie, BSTR bstrTypeName, ILineTypeInfo** ppInfo) noexcept override;
    HRESULT GetLevel(ULONG dwCookie, int* piLevel) noexcept override;
    HRESULT GetHost(ULONG dwCookie, IUnknown** ppHost) noexcept override;
    HRESULT GetMasterProperty(BSTR bstrName, _IData** ppData) noexcept override;
    HRESULT GetFormProperty(BSTR bstrName, _IData** ppData) noexcept override;

    // ILineCache
    HRESULT AddLine(ILine* pLine) noexcept override;
    HRESULT RemoveLine(ILine* pLine) noexcept override;
    HRESULT ChangeLineID(GUID guidOld, GUID guidNew) noexcept override;

protected:
    ~CSiteObject() override = default;

private:
    // The line's owner, or null (and E_FAIL in hr) when the line is gone or unsited.
    ILineSite* Owner(HRESULT& hr) const noexcept;
    template <class F>
    HRESULT Climb(F&& ownCall, HRESULT (ILineCache::*up)(ILine*), ILine* pLine) noexcept;

    CLine* m_pLine;
};

}  // namespace ostrel
