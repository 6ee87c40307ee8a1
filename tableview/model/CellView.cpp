#include "model/CellView.h"

#include "model/RecordIO.h"

namespace tavrin::model {

using common::ReadValue;
using common::WriteValue;

void SCellView::SetText(const char16_t* text, bool markChanged)
{
    SetText(text ? std::u16string(text) : std::u16string(), markChanged);
}

void SCellView::SetText(std::u16string value, bool markChanged)
{
    if (markChanged && value != text_)
        changed_ = true;
    text_ = std::move(value);
}

void SCellView::SetLineStarts(const std::vector<uint16_t>& starts)
{
    if (starts != lineStarts_)
        changed_ = true;
    lineStarts_ = starts;
}

void SCellView::SetLineWidths(const std::vector<uint16_t>& widths)
{
    if (widths != lineWidths_)
        changed_ = true;
    lineWidths_ = widths;
}

void SCellView::SetGridRect(const RECT& rect) noexcept
{
    if (rect.left != gridRect_.left || rect.top != gridRect_.top || rect.right != gridRect_.right ||
        rect.bottom != gridRect_.bottom)
        changed_ = true;
    gridRect_ = rect;
}

bool SCellView::SameRecord(const SCellView& other) const noexcept
{
    return viewCellId_ == other.viewCellId_ && dataCellId_ == other.dataCellId_ && text_ == other.text_ &&
           lineStarts_ == other.lineStarts_ && lineWidths_ == other.lineWidths_ &&
           lineHeight_ == other.lineHeight_ && gridRect_.left == other.gridRect_.left &&
           gridRect_.top == other.gridRect_.top && gridRect_.right == other.gridRect_.right &&
           gridRect_.bottom == other.gridRect_.bottom && fontIndex_ == other.fontIndex_ &&
           backColor_ == other.backColor_ && textColor_ == other.textColor_ && alignment_ == other.alignment_ &&
           readOnly_ == other.readOnly_;
}

HRESULT ReadCellViewRecord(IStream* stream, SCellView& cell) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        uint8_t version = 0;
        if (HRESULT hr = ReadValue(stream, version); FAILED(hr))
            return hr;
        int32_t id = 0;
        if (HRESULT hr = ReadValue(stream, id); FAILED(hr))
            return hr;
        cell.SetViewCellID(id);
        if (HRESULT hr = ReadValue(stream, id); FAILED(hr))
            return hr;
        cell.SetDataCellID(id);

        int32_t length = 0;
        if (HRESULT hr = ReadValue(stream, length); FAILED(hr))
            return hr;
        if (length < 0)
            return E_FAIL;
        std::vector<char16_t> text;
        if (HRESULT hr = ReadList<char16_t>(stream, uint32_t(length), text); FAILED(hr))
            return hr;
        cell.SetText(std::u16string(text.begin(), text.end()), true);

        RECT rect{};
        if (HRESULT hr = ReadValue(stream, rect); FAILED(hr))
            return hr;
        cell.SetGridRect(rect);
        int16_t font = 0;
        if (HRESULT hr = ReadValue(stream, font); FAILED(hr))
            return hr;
        cell.SetFontIndex(font);
        COLORREF color = 0;
        if (HRESULT hr = ReadValue(stream, color); FAILED(hr))
            return hr;
        cell.SetBackColor(color);
        if (HRESULT hr = ReadValue(stream, color); FAILED(hr))
            return hr;
        cell.SetTextColor(color);
        int32_t alignment = 0;
        if (HRESULT hr = ReadValue(stream, alignment); FAILED(hr))
            return hr;
        cell.SetAlignment(alignment);
        uint8_t readOnly = 0;
        if (HRESULT hr = ReadValue(stream, readOnly); FAILED(hr))
            return hr;
        cell.SetReadOnly(readOnly != 0);

        int32_t lines = 0;
        if (HRESULT hr = ReadValue(stream, lines); FAILED(hr))
            return hr;
        if (lines < 0)
            return E_FAIL;
        if (HRESULT hr = CheckRoom(stream, uint64_t(lines) * 4); FAILED(hr))
            return hr;
        std::vector<uint16_t> list;
        if (HRESULT hr = ReadList<uint16_t>(stream, uint32_t(lines), list); FAILED(hr))
            return hr;
        cell.SetLineStarts(list);
        if (HRESULT hr = ReadList<uint16_t>(stream, uint32_t(lines), list); FAILED(hr))
            return hr;
        // The record has a width slot for every start; the last one means nothing.
        if (!list.empty())
            list.pop_back();
        cell.SetLineWidths(list);

        int16_t height = 0;
        if (HRESULT hr = ReadValue(stream, height); FAILED(hr))
            return hr;
        cell.SetLineHeight(height);
        return S_OK;
    });
}

HRESULT WriteCellViewRecord(const SCellView& cell, IStream* stream) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        const std::u16string& text = cell.GetText();
        const std::vector<uint16_t> starts = cell.GetLineStarts();
        if (text.size() > size_t(INT32_MAX / 2) || starts.size() > size_t(INT32_MAX / 4))
            return E_FAIL;
        // The width list has one entry fewer than the starts: its slots are
        // filled from the list and the rest with 0.
        const std::vector<uint16_t> widths = cell.GetLineWidths();
        std::vector<uint16_t> widthSlots(starts.size(), 0);
        for (size_t i = 0; i + 1 < starts.size() && i < widths.size(); ++i)
            widthSlots[i] = widths[i];

        const uint8_t version = 1;
        const uint8_t readOnly = cell.GetReadOnly() ? 1 : 0;
        const RECT rect = cell.GetGridRect();
        HRESULT hr = WriteValue(stream, version);
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, cell.GetViewCellID());
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, cell.GetDataCellID());
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, int32_t(text.size()));
        if (SUCCEEDED(hr) && !text.empty())
            hr = common::WriteExact(stream, text.data(), ULONG(text.size() * 2));
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, rect);
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, cell.GetFontIndex());
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, cell.GetBackColor());
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, cell.GetTextColor());
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, cell.GetAlignment());
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, readOnly);
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, int32_t(starts.size()));
        if (SUCCEEDED(hr))
            hr = WriteList<uint16_t>(stream, starts);
        if (SUCCEEDED(hr))
            hr = WriteList<uint16_t>(stream, widthSlots);
        if (SUCCEEDED(hr))
            hr = WriteValue(stream, cell.GetLineHeight());
        return hr;
    });
}

}  // namespace tavrin::model
