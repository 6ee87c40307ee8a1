// The network view's access to the cells of a plan line: GUIDs, integers and
// texts by cell ID or name, each through the cell's data object. None keeps a
// reference to the line.
#pragma once

#include "idl/CellValues.h"
#include "idl/Data.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/text.h>

#include <string>

namespace nodrel {

HRESULT GetCellGuid(ILine* line, int cellID, GUID* value) noexcept;
HRESULT GetCellGuidByName(ILine* line, const char16_t* name, GUID* value) noexcept;
HRESULT SetCellGuid(ILine* line, int cellID, const GUID& value) noexcept;
HRESULT GetCellInt(ILine* line, int cellID, int* value) noexcept;
HRESULT SetCellInt(ILine* line, int cellID, int value) noexcept;
// The cell's text asked of the line's own reads first (values: its
// ICellValues, or null), which make no data object; the data object answers
// where they leave the read to it. A failing read or a null text leaves the
// string as it was.
void ReadCellText(ILine* line, ICellValues* values, int cellID, std::u16string& text);
// The text of the cell "Number"; E_FAIL when it cannot be read.
HRESULT GetNumberText(ILine* line, BSTR* text) noexcept;
// E_FAIL when the text cannot be read or is empty.
HRESULT GetCellBstr(ILine* line, int cellID, BSTR* text) noexcept;

}  // namespace nodrel
