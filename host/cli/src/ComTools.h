// Small helpers over the line contract: cells by name, sub-lines by type,
// and turning failed calls into errors for the user.
#pragma once

#include "Errors.h"

#include "idl/CellValues.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

#include <climits>
#include <string>
#include <utility>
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

// The same cells of many lines, each answering what CellText, CellDate,
// CellDouble and CellInt of its name answer, without the search by name and
// the cell and data objects of each read: a line's cells are read through its
// own reads (ICellValues) by their IDs, asked once per line type; a read the
// line leaves to the data object takes the cell's object by its ID, and a line
// without such reads is read by name.
class CellReader {
public:
    // The cells' names; each read names its cell by its place here.
    explicit CellReader(std::vector<std::u16string> names);
    // The line read from now on; the caller keeps it.
    void Take(ILine* line);
    std::string Text(size_t cell) const;
    bool Date(size_t cell, SYSTEMTIME& out) const;
    double Double(size_t cell) const;
    int Int(size_t cell) const;

private:
    static constexpr int kByName = INT_MIN;
    std::vector<std::u16string> m_names;
    ILine* m_line = nullptr;
    kv::ComPtr<ICellValues> m_values;
    const std::vector<int>* m_ids = nullptr;
    std::vector<std::pair<GUID, std::vector<int>>> m_types;  // the cells' IDs of each line type
    std::vector<int> m_byName;
};

}  // namespace korvelt
