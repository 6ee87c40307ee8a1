#include "ComTools.h"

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
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data;
    kv::Bstr name(cellName);
    if (line && SUCCEEDED(line->GetCellByName(name, &cell)) && cell)
        cell->GetData(&data);
    return data;
}

std::string CellText(ILine* line, std::u16string_view cellName)
{
    kv::Bstr text;
    if (auto data = CellData(line, cellName))
        data->get_String(&text);
    return text.Utf8();
}

double CellDouble(ILine* line, std::u16string_view cellName)
{
    double v = 0;
    if (auto data = CellData(line, cellName))
        if (FAILED(data->get_Double(&v)))
            v = 0;
    return v;
}

int CellInt(ILine* line, std::u16string_view cellName)
{
    int v = 0;
    if (auto data = CellData(line, cellName))
        if (FAILED(data->get_Int(&v)))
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
