// LineCellData: the data object of a plan line's cell, found by its ID or by
// its name, the step every reader of a line's cells takes before asking the
// value (line -> cell -> data object). The cell is released on the way; only
// the data object is handed out.
#pragma once

#include "idl/QMDataSetLibrary.h"

namespace common {

// The first failing call's answer, E_FAIL for a missing cell or data object,
// E_INVALIDARG for a null line, name or out; *data is null on failure.
HRESULT LineCellData(ILine* line, int cellID, _IData** data) noexcept;
HRESULT LineCellData(ILine* line, const char16_t* cellName, _IData** data) noexcept;

}  // namespace common
