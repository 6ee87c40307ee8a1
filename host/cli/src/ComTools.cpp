#include "ComTools.h"

#include "common/CellAccess.h"
#include "common/CellData.h"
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
    if (!data || FAILED(data.As(&date)) || !date || date->IsSet() != 1)
        return false;
    return SUCCEEDED(date->GetValue(&out));
}

GUID LineID(ILine* line)
{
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
        unk->Release();
    }
    CoTaskMemFree(lines.pElems);
    return out;
}

}  // namespace korvelt
