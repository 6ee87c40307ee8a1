// Cell access of the network view.
#include "NetCellAccess.h"

#include "common/CellData.h"

#include <kvcom/ptr.h>

namespace nodrel {

namespace {

HRESULT ReadGuid(_IData* data, GUID* value) noexcept
{
    kv::ComPtr<IGuidData> guid;
    if (FAILED(data->QueryInterface(IGuidData::iid, guid.PutVoid())) || !guid)
        return E_FAIL;
    GUID read{};
    HRESULT hr = guid->GetGUID(&read);
    if (SUCCEEDED(hr))
        *value = read;
    return hr;
}

}  // namespace

HRESULT GetCellGuid(ILine* line, int cellID, GUID* value) noexcept
{
    if (!line || !value)
        return E_INVALIDARG;
    kv::ComPtr<_IData> data;
    HRESULT hr = common::LineCellData(line, cellID, &data);
    return FAILED(hr) ? hr : ReadGuid(data.Get(), value);
}

HRESULT GetCellGuidByName(ILine* line, const char16_t* name, GUID* value) noexcept
{
    if (!line || !value || !name)
        return E_INVALIDARG;
    kv::ComPtr<_IData> data;
    HRESULT hr = common::LineCellData(line, name, &data);
    return FAILED(hr) ? hr : ReadGuid(data.Get(), value);
}

HRESULT SetCellGuid(ILine* line, int cellID, const GUID& value) noexcept
{
    if (!line)
        return E_INVALIDARG;
    kv::ComPtr<_IData> data;
    HRESULT hr = common::LineCellData(line, cellID, &data);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<IGuidData> guid;
    if (FAILED(data->QueryInterface(IGuidData::iid, guid.PutVoid())) || !guid)
        return E_FAIL;
    return guid->SetGUID(value);
}

HRESULT GetCellInt(ILine* line, int cellID, int* value) noexcept
{
    if (!line || !value)
        return E_INVALIDARG;
    kv::ComPtr<_IData> data;
    HRESULT hr = common::LineCellData(line, cellID, &data);
    return FAILED(hr) ? hr : data->get_Int(value);
}

HRESULT SetCellInt(ILine* line, int cellID, int value) noexcept
{
    if (!line)
        return E_INVALIDARG;
    kv::ComPtr<_IData> data;
    HRESULT hr = common::LineCellData(line, cellID, &data);
    return FAILED(hr) ? hr : data->put_Int(value);
}

void GetCellText(ILine* line, int cellID, std::u16string& text)
{
    if (!line)
        return;
    kv::ComPtr<_IData> data;
    if (FAILED(common::LineCellData(line, cellID, &data)))
        return;
    kv::Bstr read;
    if (SUCCEEDED(data->get_String(&read)) && read.Get())
        text = read.Str();
}

void ReadCellText(ILine* line, ICellValues* values, int cellID, std::u16string& text)
{
    if (values) {
        kv::Bstr read;
        const HRESULT hr = values->ReadCellString(cellID, &read);
        if (hr != E_NOTIMPL) {
            if (SUCCEEDED(hr) && read.Get())
                text = read.Str();
            return;
        }
    }
    GetCellText(line, cellID, text);
}

HRESULT GetNumberText(ILine* line, BSTR* text) noexcept
{
    if (!line || !text)
        return E_INVALIDARG;
    *text = nullptr;
    kv::ComPtr<_IData> data;
    if (FAILED(common::LineCellData(line, u"Number", &data)) || FAILED(data->get_String(text)))
        return E_FAIL;
    return S_OK;
}

HRESULT GetCellBstr(ILine* line, int cellID, BSTR* text) noexcept
{
    if (!line || !text)
        return E_INVALIDARG;
    *text = nullptr;
    kv::ComPtr<_IData> data;
    if (FAILED(common::LineCellData(line, cellID, &data)) || FAILED(data->get_String(text)))
        return E_FAIL;
    if (!*text || !**text) {
        SysFreeString(*text);
        *text = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace nodrel
