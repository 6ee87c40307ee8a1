// Typed reads and writes of a plan line's cells, by cell ID or by name, over
// LineCellData (line -> cell -> data object -> value). Each answers the
// HRESULT of the first step that failed: LineCellData's answer for a missing
// cell or data object, E_FAIL for a data object of another kind (no date or
// GUID), else what the data object answered. No exceptions leave them except
// the text read's bad_alloc.
#pragma once

#include "idl/QMDataSetLibrary.h"

#include <string>

namespace common {

HRESULT GetCellInt(ILine* line, int cellID, int* out) noexcept;
HRESULT GetCellInt(ILine* line, const char16_t* cellName, int* out) noexcept;
HRESULT PutCellInt(ILine* line, int cellID, int value) noexcept;
HRESULT PutCellInt(ILine* line, const char16_t* cellName, int value) noexcept;

HRESULT GetCellDouble(ILine* line, int cellID, double* out) noexcept;
HRESULT GetCellDouble(ILine* line, const char16_t* cellName, double* out) noexcept;
HRESULT PutCellDouble(ILine* line, int cellID, double value) noexcept;
HRESULT PutCellDouble(ILine* line, const char16_t* cellName, double value) noexcept;

// The date and GUID faces of a data object itself (what the reads and writes
// below do once they hold the cell's data object): E_FAIL for a data object
// without the face, else its answer; a GUID is written only when read.
HRESULT DataDate(_IData* data, SYSTEMTIME* out) noexcept;
HRESULT PutDataDate(_IData* data, const SYSTEMTIME& value) noexcept;
HRESULT DataGuid(_IData* data, GUID* out) noexcept;
HRESULT PutDataGuid(_IData* data, const GUID& value) noexcept;

// Through the cell's IDateTimeData; an empty date reads as it is kept (year 0).
HRESULT GetCellDate(ILine* line, int cellID, SYSTEMTIME* out) noexcept;
HRESULT GetCellDate(ILine* line, const char16_t* cellName, SYSTEMTIME* out) noexcept;
HRESULT PutCellDate(ILine* line, int cellID, const SYSTEMTIME& value) noexcept;
HRESULT PutCellDate(ILine* line, const char16_t* cellName, const SYSTEMTIME& value) noexcept;

// Through the cell's IGuidData; *out is written only when the read succeeds.
HRESULT GetCellGuid(ILine* line, int cellID, GUID* out) noexcept;
HRESULT GetCellGuid(ILine* line, const char16_t* cellName, GUID* out) noexcept;
HRESULT PutCellGuid(ILine* line, int cellID, const GUID& value) noexcept;
HRESULT PutCellGuid(ILine* line, const char16_t* cellName, const GUID& value) noexcept;

// The cell's text as the data object hands it (*out untouched on failure; the
// caller frees it); a null text is a success.
HRESULT GetCellString(ILine* line, int cellID, BSTR* out) noexcept;
HRESULT GetCellString(ILine* line, const char16_t* cellName, BSTR* out) noexcept;
HRESULT PutCellString(ILine* line, int cellID, BSTR value) noexcept;
HRESULT PutCellString(ILine* line, const char16_t* cellName, BSTR value) noexcept;

// The cell's text into `out`; S_FALSE and `out` as it was when the cell has
// no text (null), `out` as it was on failure too.
HRESULT GetCellText(ILine* line, int cellID, std::u16string& out);
HRESULT GetCellText(ILine* line, const char16_t* cellName, std::u16string& out);

}  // namespace common
