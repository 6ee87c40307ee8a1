// The data object of a line's cell.
#include "common/CellData.h"

#include "common/Guarded.h"
#include "idl/Data.h"

#include <kvcom/ptr.h>

#include <new>

namespace common {

namespace {

// After the line's lookup answered `found` into `cell`.
HRESULT DataOfCell(HRESULT found, ICell* cell, _IData** data) noexcept
{
    if (FAILED(found))
        return found;
    // A lookup may succeed and still leave no cell, for example S_FALSE with null; that becomes
    // E_FAIL.
    if (!cell)
        return E_FAIL;
    // Held locally until it is known to be non-null, so *data stays null on the failure paths and
    // Detach hands over the one reference.
    kv::ComPtr<_IData> got;
    const HRESULT hr = cell->GetData(got.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (!got)
        return E_FAIL;
    *data = got.Detach();
    return S_OK;
}

}  // namespace

HRESULT LineCellData(ILine* line, int cellID, _IData** data) noexcept
{
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    if (!line)
        return E_INVALIDARG;
    kv::ComPtr<ICell> cell;
    const HRESULT found = line->GetCellByID(cellID, cell.GetAddressOf());
    return DataOfCell(found, cell.Get(), data);
}

HRESULT LineCellData(ILine* line, const char16_t* cellName, _IData** data) noexcept
{
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    if (!line || !cellName)
        return E_INVALIDARG;
    // Building the Bstr may allocate and throw, and an exception leaving this noexcept function
    // would end the program, so the work runs inside Guarded.
    return common::Guarded([&] {
        kv::Bstr name(cellName);
        kv::ComPtr<ICell> cell;
        const HRESULT found = line->GetCellByName(name, cell.GetAddressOf());
        return DataOfCell(found, cell.Get(), data);
    });
}

}  // namespace common
