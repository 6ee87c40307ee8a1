// The objects a job line hands out beside itself: its site object (given to
// its sub-lines and to the data objects of its cells), cell descriptions and
// the cell enumerator and collection. Its sub-line collection is the generic
// line's (line/LineColl.h).
#pragma once

#include "JobLine.h"

namespace brask {

// The owner side that a job line offers its sub-lines and cell data objects.
// It names its job line with a plain pointer (the job line holds the site
// object); the job line clears that pointer when it goes.
class CJobLineSite : public kv::ComImpl<CJobLineSite, ILineSite, ILineCache, IDataSite> {
public:
    explicit CJobLineSite(CJobLine* line) noexcept : m_pLine(line) {}
    void Detach() noexcept { m_pLine = nullptr; }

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

    // IDataSite
    HRESULT OnDataChange(ULONG dwCookie, _IData* pData) noexcept override;

protected:
    ~CJobLineSite() override = default;

private:
    ILineSite* UpperSite() const noexcept { return m_pLine ? m_pLine->Site() : nullptr; }
    template <class Op>
    HRESULT Climb(HRESULT local, Op upper) noexcept;

    CJobLine* m_pLine;
};

// One cell of a job line. It keeps its job line alive while it lives.
class CJobLineCellInfo : public kv::ComImpl<CJobLineCellInfo, ICell> {
public:
    CJobLineCellInfo(CJobLine* line, int position) noexcept : m_pHold(line), m_pLine(line), m_iPosition(position) {}
    HRESULT GetID(int* piID) noexcept override;
    HRESULT GetName(BSTR* pbstrName) noexcept override;
    HRESULT GetData(_IData** ppData) noexcept override;
    HRESULT GetFlags(int* piFlags) noexcept override;

protected:
    ~CJobLineCellInfo() override = default;

private:
    kv::ComPtr<IPlanJobLine> m_pHold;
    CJobLine* m_pLine;
    int m_iPosition;
};

class CJobLineCellEnum : public kv::ComImpl<CJobLineCellEnum, IEnumCell> {
public:
    explicit CJobLineCellEnum(CJobLine* line) noexcept : m_pLine(line), m_pHold(line) {}
    HRESULT Next(ULONG celt, ICell** rgelt, ULONG* pceltFetched) noexcept override;
    HRESULT Skip(ULONG celt) noexcept override;
    HRESULT Reset() noexcept override;
    HRESULT Clone(IEnumCell** ppEnum) noexcept override;
    HRESULT GetAt(int iIndex, ICell** ppCell) noexcept override;

protected:
    ~CJobLineCellEnum() override = default;

private:
    CJobLine* m_pLine;
    kv::ComPtr<IPlanJobLine> m_pHold;
    int m_iPos = 0;
};

class CJobLineCellColl : public kv::ComImpl<CJobLineCellColl, _ICells> {
public:
    explicit CJobLineCellColl(CJobLine* line) noexcept : m_pLine(line), m_pHold(line) {}
    static std::span<const kv::DispMember> DispTable();
    HRESULT get_Item(VARIANT varIndex, VARIANT* pvarItem) noexcept override;
    HRESULT get_Count(int* piCount) noexcept override;
    HRESULT get__NewEnum(IUnknown** ppEnum) noexcept override;

protected:
    ~CJobLineCellColl() override = default;

private:
    CJobLine* m_pLine;
    kv::ComPtr<IPlanJobLine> m_pHold;
};

}  // namespace brask
