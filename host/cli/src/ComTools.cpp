/*
 * Reads cells and sub-lines of plan lines through their COM interfaces. The free functions look a
 * cell up by name on each call and answer a failed read with an empty value, 0 or false, while
 * Check turns a failed call into an exception. CellReader reads a fixed list of cells over many
 * lines: Take chooses the ID list for the line's type, and each read then tries the line's own
 * read, the cell by ID, or the cell by name. Take must come before the first read, since it sets
 * the line and the list they use.
 */
#include "ComTools.h"

#include "common/CellAccess.h"
#include "common/CellData.h"
#include "idl/Data.h"
#include "idl/Host.h"

#include <kvcom/text.h>

namespace korvelt {

void Check(HRESULT hr, ExitCode code, const std::string& message)
{
    if (FAILED(hr))
        throw CliError(code, message + ": " + FailureText(hr));
}

kv::ComPtr<_IData> CellData(ILine* line, std::u16string_view cellName)
{
    kv::ComPtr<_IData> data;
    // A string_view need not end in a null character, so the name is copied to get a terminated
    // string for the call.
    common::LineCellData(line, std::u16string(cellName).c_str(), data.GetAddressOf());
    return data;
}

std::string CellText(ILine* line, std::u16string_view cellName)
{
    std::u16string text;
    common::GetCellText(line, std::u16string(cellName).c_str(), text);
    return kv::ToUtf8(text);
}

// A cell that cannot be read counts as 0.
double CellDouble(ILine* line, std::u16string_view cellName)
{
    double v = 0;
    if (FAILED(common::GetCellDouble(line, std::u16string(cellName).c_str(), &v)))
        v = 0;
    return v;
}

int CellInt(ILine* line, std::u16string_view cellName)
{
    int v = 0;
    if (FAILED(common::GetCellInt(line, std::u16string(cellName).c_str(), &v)))
        v = 0;
    return v;
}

bool CellDate(ILine* line, std::u16string_view cellName, SYSTEMTIME& out)
{
    auto data = CellData(line, cellName);
    kv::ComPtr<IDateTimeData> date;
    // IsSet must answer exactly 1; data of another kind also ends here, with `out` untouched.
    if (!data || FAILED(data.As(&date)) || !date || date->IsSet() != 1)
        return false;
    return SUCCEEDED(date->GetValue(&out));
}

GUID LineID(ILine* line)
{
    // Zeroed first, so a null line gives the all-zero GUID.
    GUID id{};
    if (line)
        line->GetID(&id);
    return id;
}

std::vector<kv::ComPtr<ILine>> SubLines(ILine* root, const GUID& type, bool firstLevel)
{
    std::vector<kv::ComPtr<ILine>> out;
    if (!root)
        return out;
    tagCAUNK lines{};
    if (FAILED(root->GetSubLines(type, &lines, firstLevel ? 1 : 0)))
        return out;
    out.reserve(lines.cElems);
    for (ULONG i = 0; i < lines.cElems; ++i) {
        IUnknown* unk = lines.pElems[i];
        if (!unk)
            continue;
        kv::ComPtr<ILine> line;
        if (SUCCEEDED(unk->QueryInterface(IID_ILine, line.PutVoid())) && line)
            out.push_back(line);
        // The array holds a reference to each element, and the ComPtr took its own, so this one is
        // released even when the element is no ILine.
        unk->Release();
    }
    CoTaskMemFree(lines.pElems);
    return out;
}

// The size comes from m_names, which is declared before m_byName and so already filled; `names`
// has been moved from.
CellReader::CellReader(std::vector<std::u16string> names)
    : m_names(std::move(names)), m_byName(m_names.size(), kByName)
{
}

// The line must not be null and must outlive the reads, as only a raw pointer is kept.
void CellReader::Take(ILine* line)
{
    m_line = line;
    m_values = nullptr;
    GUID type{};
    if (FAILED(line->QueryInterface(IID_ICellValues, m_values.PutVoid())) || !m_values || FAILED(line->GetType(&type))) {
        m_values = nullptr;
        m_ids = &m_byName;
        return;
    }
    for (const auto& [known, ids] : m_types)
        if (known == type) {
            m_ids = &ids;
            return;
        }
    std::vector<int> ids;
    for (const auto& name : m_names) {
        int id = 0;
        // An unknown name falls back alone: if only the first of two names is found, with ID 7,
        // the list is {7, kByName}.
        ids.push_back(SUCCEEDED(m_values->FindCellID(name.c_str(), &id)) ? id : kByName);
    }
    m_types.emplace_back(type, std::move(ids));
    // Set after the append, which may move the stored lists; Take sets the pointer anew for each
    // line.
    m_ids = &m_types.back().second;
}

std::string CellReader::Text(size_t cell) const
{
    const int id = (*m_ids)[cell];
    if (id == kByName)
        return CellText(m_line, m_names[cell]);
    LPCOLESTR text = nullptr;
    UINT length = 0;
    const HRESULT hr = m_values->ViewCellString(id, &text, &length);
    // Only E_NOTIMPL leads to the read by ID below; another failure gives an empty text.
    if (hr != E_NOTIMPL)
        return SUCCEEDED(hr) && text ? kv::ToUtf8(std::u16string_view(text, length)) : std::string();
    std::u16string read;
    common::GetCellText(m_line, id, read);
    return kv::ToUtf8(read);
}

bool CellReader::Date(size_t cell, SYSTEMTIME& out) const
{
    const int id = (*m_ids)[cell];
    if (id == kByName)
        return CellDate(m_line, m_names[cell], out);
    // The line's read answers S_OK exactly for a date that is set.
    SYSTEMTIME t{};
    const HRESULT hr = m_values->ReadCellDate(id, &t);
    if (hr != E_NOTIMPL) {
        // SUCCEEDED would be too wide here: S_FALSE passes it but brings no date.
        if (hr != S_OK)
            return false;
        out = t;
        return true;
    }
    kv::ComPtr<_IData> data;
    common::LineCellData(m_line, id, data.GetAddressOf());
    kv::ComPtr<IDateTimeData> date;
    if (!data || FAILED(data.As(&date)) || !date || date->IsSet() != 1)
        return false;
    return SUCCEEDED(date->GetValue(&out));
}

// A cell that cannot be read counts as 0, as by name.
double CellReader::Double(size_t cell) const
{
    const int id = (*m_ids)[cell];
    if (id == kByName)
        return CellDouble(m_line, m_names[cell]);
    double v = 0;
    HRESULT hr = m_values->ReadCellDouble(id, &v);
    if (hr == E_NOTIMPL)
        hr = common::GetCellDouble(m_line, id, &v);
    // After a failure `v` is ignored, whatever the call left in it.
    return SUCCEEDED(hr) ? v : 0;
}

int CellReader::Int(size_t cell) const
{
    const int id = (*m_ids)[cell];
    if (id == kByName)
        return CellInt(m_line, m_names[cell]);
    int v = 0;
    HRESULT hr = m_values->ReadCellInt(id, &v);
    if (hr == E_NOTIMPL)
        hr = common::GetCellInt(m_line, id, &v);
    return SUCCEEDED(hr) ? v : 0;
}

}  // namespace korvelt
