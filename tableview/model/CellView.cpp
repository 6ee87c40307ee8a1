/*
 * Holds the setters of a table cell that do more than store a value, and moves a cell to and from
 * its stream record. The setters compare before they store and only ever raise the changed flag;
 * clearing it is left to SetChanged. The reader fills the cell through those same setters, so
 * reading values that differ from the present ones marks the cell changed. Reader and writer share
 * one fixed field order without tags, so a field added or moved in one must be added or moved in
 * the other, and SameRecord must follow.
 */
#include "model/CellView.h"

#include "model/RecordIO.h"

namespace tavrin::model {

using common::WriteValue;

void SCellView::SetText(const char16_t* text, bool markChanged)
{
    // Building a string first selects the other overload and turns null into empty text.
    SetText(text ? std::u16string(text) : std::u16string(), markChanged);
}

void SCellView::SetText(std::u16string value, bool markChanged)
{
    // The comparison has to come before the move below. With markChanged false the flag keeps
    // whatever value it had.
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
    // RECT has no comparison operator of its own, so the four edges are compared one by one.
    if (rect.left != gridRect_.left || rect.top != gridRect_.top || rect.right != gridRect_.right ||
        rect.bottom != gridRect_.bottom)
        changed_ = true;
    gridRect_ = rect;
}

bool SCellView::SameRecord(const SCellView& other) const noexcept
{
    // The undo id, the changed flag and the pending undo flags are left out because the record
    // does not carry them.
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
    // Growing the string and the lists can throw, and nothing may leave a noexcept function, so
    // the whole body runs inside Guarded.
    return common::Guarded([&]() -> HRESULT {
        int32_t count = 0;
        auto takeCount = [&](int32_t n) { count = n; };
        std::vector<char16_t> text;
        std::vector<uint16_t> list;
        // The version byte is read only to move past it; its value does not affect how the rest is
        // read.
        HRESULT hr = ReadField<uint8_t>(stream, [](uint8_t) {});
        if (SUCCEEDED(hr))
            hr = ReadField<int32_t>(stream, [&](int32_t v) { cell.SetViewCellID(v); });
        if (SUCCEEDED(hr))
            hr = ReadField<int32_t>(stream, [&](int32_t v) { cell.SetDataCellID(v); });
        if (SUCCEEDED(hr))
            hr = ReadField<int32_t>(stream, takeCount);
        // The sign is tested before the cast, since -1 would turn into a count of 4294967295.
        if (SUCCEEDED(hr))
            hr = count < 0 ? E_FAIL : ReadList<char16_t>(stream, uint32_t(count), text);
        if (SUCCEEDED(hr))
            cell.SetText(std::u16string(text.begin(), text.end()), true);
        if (SUCCEEDED(hr))
            hr = ReadField<RECT>(stream, [&](const RECT& v) { cell.SetGridRect(v); });
        if (SUCCEEDED(hr))
            hr = ReadField<int16_t>(stream, [&](int16_t v) { cell.SetFontIndex(v); });
        if (SUCCEEDED(hr))
            hr = ReadField<COLORREF>(stream, [&](COLORREF v) { cell.SetBackColor(v); });
        if (SUCCEEDED(hr))
            hr = ReadField<COLORREF>(stream, [&](COLORREF v) { cell.SetTextColor(v); });
        if (SUCCEEDED(hr))
            hr = ReadField<int32_t>(stream, [&](int32_t v) { cell.SetAlignment(v); });
        if (SUCCEEDED(hr))
            hr = ReadField<uint8_t>(stream, [&](uint8_t v) { cell.SetReadOnly(v != 0); });
        // One count serves both lists, with 2 bytes per entry in each: 3 starts need 12 bytes. The
        // product is taken in 64 bits so that a large count cannot wrap.
        if (SUCCEEDED(hr))
            hr = ReadField<int32_t>(stream, takeCount);
        // Both lists must fit before either is read.
        if (SUCCEEDED(hr))
            hr = count < 0 ? E_FAIL : CheckRoom(stream, uint64_t(count) * 4);
        if (SUCCEEDED(hr))
            hr = ReadList<uint16_t>(stream, uint32_t(count), list);
        if (SUCCEEDED(hr)) {
            // Stored before the widths are read, so a failure in the second list leaves new starts
            // beside the old widths.
            cell.SetLineStarts(list);
            hr = ReadList<uint16_t>(stream, uint32_t(count), list);
        }
        if (SUCCEEDED(hr)) {
            // The record has a width slot for every start; the last one means nothing.
            if (!list.empty())
                list.pop_back();
            // Starts 0, 12, 20 describe two lines, so three slots are read and two widths are
            // kept.
            cell.SetLineWidths(list);
            hr = ReadField<int16_t>(stream, [&](int16_t v) { cell.SetLineHeight(v); });
        }
        return hr;
    });
}

HRESULT WriteCellViewRecord(const SCellView& cell, IStream* stream) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        const std::u16string& text = cell.GetText();
        const std::vector<uint16_t> starts = cell.GetLineStarts();
        // Tested before the first write, so a refused cell leaves the stream untouched. The limits
        // keep the byte sizes, 2 per character and 4 per start, within 32 bits.
        if (text.size() > size_t(INT32_MAX / 2) || starts.size() > size_t(INT32_MAX / 4))
            return E_FAIL;
        // The width list has one entry fewer than the starts: its slots are
        // filled from the list and the rest with 0.
        const std::vector<uint16_t> widths = cell.GetLineWidths();
        std::vector<uint16_t> widthSlots(starts.size(), 0);
        // Starts 0, 12, 20 with widths 9000, 6000 give the slots 9000, 6000, 0. Writing i + 1 on
        // the left avoids subtracting 1 from a size of 0 when there are no starts.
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
        // Empty text is stored as its count of 0 alone.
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
