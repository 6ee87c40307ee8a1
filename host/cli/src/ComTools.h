// Small helpers over the line contract: cells by name, sub-lines by type,
// and turning failed calls into errors for the user.
#pragma once

#include "Errors.h"

#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

#include <string>
#include <vector>

namespace korvelt {

// Throws CliError(code, message and why the call failed) when hr is a failure.
void Check(HRESULT hr, ExitCode code, const std::string& message);

// The data object of a line's cell; null when the line has no such cell or
// the cell holds no data.
kv::ComPtr<_IData> CellData(ILine* line, std::u16string_view cellName);
// The text of a cell (empty when it has none).
std::string CellText(ILine* line, std::u16string_view cellName);
double CellDouble(ILine* line, std::u16string_view cellName);
int CellInt(ILine* line, std::u16string_view cellName);
// False when the cell holds no date.
bool CellDate(ILine* line, std::u16string_view cellName, SYSTEMTIME& out);
GUID LineID(ILine* line);

// Sub-lines of a type, in the data set's order (all levels unless firstLevel).
std::vector<kv::ComPtr<ILine>> SubLines(ILine* root, const GUID& type, bool firstLevel);

}  // namespace korvelt
