// Cell access of the network view.
#include "NetCellAccess.h"

#include "common/CellAccess.h"

#include <kvcom/ptr.h>

namespace nodrel {

// Passes reads and writes of plan line cells to the common cell functions and adds the view's own
// rules for texts. ReadCellText has two sources and tries the line's own reads first, while the
// BSTR readers turn every failed read into E_FAIL.
HRESULT GetCellGuid(ILine* line, int cellID, GUID* value) noexcept
{
    return common::GetCellGuid(line, cellID, value);
}

HRESULT GetCellGuidByName(ILine* line, const char16_t* name, GUID* value) noexcept
{
    return common::GetCellGuid(line, name, value);
}

HRESULT SetCellGuid(ILine* line, int cellID, const GUID& value) noexcept
{
    return common::PutCellGuid(line, cellID, value);
}

HRESULT GetCellInt(ILine* line, int cellID, int* value) noexcept
{
    return common::GetCellInt(line, cellID, value);
}

HRESULT SetCellInt(ILine* line, int cellID, int value) noexcept
{
    return common::PutCellInt(line, cellID, value);
}

void ReadCellText(ILine* line, ICellValues* values, int cellID, std::u16string& text)
{
    if (values) {
        kv::Bstr read;
        const HRESULT hr = values->ReadCellString(cellID, &read);
        // Only E_NOTIMPL sends the read on to the data object. Any other failure is final and
        // keeps the old text.
        if (hr != E_NOTIMPL) {
            if (SUCCEEDED(hr) && read.Get())
                text = read.Str();
            return;
        }
    }
    common::GetCellText(line, cellID, text);  // a failing read leaves the text as it was
}

HRESULT GetNumberText(ILine* line, BSTR* text) noexcept
{
    if (!line || !text)
        return E_INVALIDARG;
    *text = nullptr;
    if (FAILED(common::GetCellString(line, u"Number", text)))
        return E_FAIL;
    return S_OK;
}

HRESULT GetCellBstr(ILine* line, int cellID, BSTR* text) noexcept
{
    if (!line || !text)
        return E_INVALIDARG;
    *text = nullptr;
    if (FAILED(common::GetCellString(line, cellID, text)))
        return E_FAIL;
    if (!*text || !**text) {
        // An empty BSTR is still an allocation, so it is freed here and the caller owns nothing
        // after this E_FAIL.
        SysFreeString(*text);
        *text = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace nodrel
