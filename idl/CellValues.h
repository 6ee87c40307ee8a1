// Reading a line's cell values without a cell or data object in between.
// This interface belongs to no type library: lines that keep their values
// offer it, so that code reading many cells (the recalculation) creates no
// object per read. Each read answers exactly what reading the cell's data
// object would answer (value and HRESULT alike), or E_NOTIMPL when the line
// leaves that read to the data object; callers then take the cell's object.
// That object, too, is had without a cell object in between (ReadCellData).
#pragma once

#include <kvcom/types.h>
#include <kvcom/unknown.h>

#include <cstdint>

struct _IData;
struct IDataChangeCount;

struct ICellValues : IUnknown {
    KV_INTERFACE_ID(IUnknown, "CE5A3019-FF01-4C91-9551-9410619DCB29");
    // _IData::get_Int of the cell.
    virtual HRESULT ReadCellInt(int iCellID, int* piValue) noexcept = 0;
    // _IData::get_Double of the cell.
    virtual HRESULT ReadCellDouble(int iCellID, double* pdValue) noexcept = 0;
    // IDateTimeData::GetValue of the cell (S_FALSE and a zero record when no date is set).
    virtual HRESULT ReadCellDate(int iCellID, SYSTEMTIME* pValue) noexcept = 0;
    // IGuidData::GetGUID of the cell.
    virtual HRESULT ReadCellGuid(int iCellID, GUID* pValue) noexcept = 0;
    // _IData::get_String of the cell.
    virtual HRESULT ReadCellString(int iCellID, BSTR* pbstrValue) noexcept = 0;
    // The ID of the cell ILine::GetCellByName finds under this name (letter
    // case aside); E_INVALIDARG when there is none.
    virtual HRESULT FindCellID(LPCOLESTR pszName, int* piCellID) noexcept = 0;
    // ICell::GetData of the cell ILine::GetCellByID gives, with the failure
    // of either call, and no cell object made.
    virtual HRESULT ReadCellData(int iCellID, _IData** ppData) noexcept = 0;
    // The text ReadCellString would answer, without a copy: where the line
    // holds it, or its data object shows it (ITextView). *ppszText (null for
    // the empty text) and *pcchText stay valid until the cell is written or
    // made an object, a cell is added to the line, or the line is released
    // (a short text lies in the line's cell itself), so a caller compares
    // them at once and keeps nothing. E_NOTIMPL where ReadCellString would make the
    // text by other means (a conversion).
    virtual HRESULT ViewCellString(int iCellID, LPCOLESTR* ppszText, UINT* pcchText) noexcept = 0;
    // IDateTimeData::SetValue of the cell's data object (any failure of
    // ReadCellData answered as it would), left out where the cell holds this
    // very date as the object would keep it (the day of the week its OLE date
    // gives): no object is made then, and an object would not change.
    // E_NOTIMPL where the line leaves the write to ReadCellData and the object.
    virtual HRESULT UpdateCellDate(int iCellID, const SYSTEMTIME* pValue) noexcept = 0;
    // _IData::put_Int, put_Double and put_String of the cell's data object, and
    // IDateTimeData::SetValue of it (E_FAIL for a cell of another type), each
    // with any failure of ReadCellData answered as it would be. Where the
    // line holds the cell's value and the write needs no conversion of the
    // data type's own, the line writes the value itself and makes no object:
    // the cell reports, counts as changed and keeps its undo record as the
    // object made by ReadCellData then would (which starts as changed, and
    // ignores a write of the value it holds). E_NOTIMPL where the line
    // leaves every such write to ReadCellData and the object.
    virtual HRESULT PutCellInt(int iCellID, int value) noexcept = 0;
    virtual HRESULT PutCellDouble(int iCellID, double value) noexcept = 0;
    virtual HRESULT PutCellString(int iCellID, BSTR value) noexcept = 0;
    virtual HRESULT PutCellDate(int iCellID, const SYSTEMTIME* pValue) noexcept = 0;
    // What tells whether the cells of `count` IDs changed: *pLineStamp, a
    // stamp of the line (never 0) that stays while no cell's held value but a
    // date's changes and no cell's data object is made, replaced or dropped,
    // and for each cell ppCounters[i], its data object's count of its changes
    // (AddRef'd), or null for a held value. While the line answers the same
    // stamp (asked with no cells) and each counter the same count, none of
    // these cells changed its value, its format or its data object. S_FALSE
    // (nothing handed out) where a cell is missing, holds a date (counted by
    // no stamp) or its object keeps no count; E_NOTIMPL where the line keeps
    // no stamp.
    virtual HRESULT ReadCellStamps(const int* piCellIDs, UINT count, uint64_t* pLineStamp,
                                   IDataChangeCount** ppCounters) noexcept = 0;
    // IGuidData::SetGUID of the cell's data object (E_FAIL for a cell of
    // another type), written as PutCellInt and the others write theirs: a
    // held GUID by the line itself, with no object made.
    virtual HRESULT PutCellGuid(int iCellID, const GUID* pValue) noexcept = 0;
};
inline constexpr IID IID_ICellValues = ICellValues::iid;

// The text of a text data object seen where it lies, for the same reads: what
// _IData::get_String copies, valid until the text changes or the object is
// released (null for the empty text). The host's StringData offers it.
struct ITextView : IUnknown {
    KV_INTERFACE_ID(IUnknown, "063A2A5C-C848-447A-A7E5-620EDBA7D80F");
    virtual HRESULT ViewText(LPCOLESTR* ppszText, UINT* pcchText) noexcept = 0;
};
inline constexpr IID IID_ITextView = ITextView::iid;

// A data object's count of its changes: moved by every change of its value,
// its format or anything else its text or stream form shows, told to its site
// or not (a load, an undo, a format set). The host's numbers and texts offer
// it; it only grows (modulo 2^32).
struct IDataChangeCount : IUnknown {
    KV_INTERFACE_ID(IUnknown, "C0013F71-E8A5-4A52-91CB-8D2952E741F4");
    virtual uint32_t ChangeCount() noexcept = 0;
};
inline constexpr IID IID_IDataChangeCount = IDataChangeCount::iid;
