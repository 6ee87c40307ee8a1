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

struct _IData;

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
};
inline constexpr IID IID_ICellValues = ICellValues::iid;
