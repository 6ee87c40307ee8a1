/*
 * Finds the cell views of a row, writes and reads the row's stream record, and builds the content
 * of a closing row. Save and Load go through the same untagged sequence, from the version byte
 * over the type, IDs, flags, grid and level to the cell views, so a field added to one must be
 * added at the same place in the other. In both, a step runs only while hr holds success, and the
 * first failure is what the caller gets.
 */
#include "model/LineView.h"

#include <kvwin/windows.h>

#include "model/RecordIO.h"

#include <algorithm>

namespace tavrin::model {

using common::ReadValue;
using common::WriteValue;

namespace {

// The smallest cell-view record: no text and no wrapped lines.
constexpr uint64_t kSmallestCellRecord = 50;

}  // namespace

int CLineView::IndexOfCellViewByDataCell(int dataCellId) const noexcept
{
    auto it = std::find_if(cellViews.begin(), cellViews.end(),
                           [&](const SCellView& c) { return c.GetDataCellID() == dataCellId; });
    return it == cellViews.end() ? -1 : int(it - cellViews.begin());
}

SCellView* CLineView::FindCellView(int viewCellId) noexcept
{
    auto it = std::find_if(cellViews.begin(), cellViews.end(),
                           [&](const SCellView& c) { return c.GetViewCellID() == viewCellId; });
    return it == cellViews.end() ? nullptr : &*it;
}

const SCellView* CLineView::FindCellView(int viewCellId) const noexcept
{
    // The non-const overload only searches, so the cast changes nothing, and the result leaves as
    // a pointer to const again.
    return const_cast<CLineView*>(this)->FindCellView(viewCellId);
}

SCellView* CLineView::FindCellViewByDataCell(int dataCellId) noexcept
{
    const int at = IndexOfCellViewByDataCell(dataCellId);
    // Points into the vector, so adding or removing cell views can leave it dangling.
    return at < 0 ? nullptr : &cellViews[size_t(at)];
}

HRESULT CLineView::Save(IStream* stream, CTypeIndex* types) const noexcept
{
    // Tested before the first write: 65536 cell views would be stored as a count of 0.
    if (cellViews.size() > 0xFFFF || !grid.Storable())
        return E_FAIL;
    int typeIndex = 0;
    if (types) {
        if (HRESULT hr = types->IndexOf(typeId, &typeIndex); FAILED(hr))
            return hr;
        if (typeIndex < 0 || typeIndex > 0xFFFF)
            return E_FAIL;
    }
    const uint8_t version = 1;
    HRESULT hr = WriteValue(stream, version);
    if (SUCCEEDED(hr))
        hr = types ? WriteValue(stream, uint16_t(typeIndex)) : WriteValue(stream, typeId);
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, lineViewId);
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, lineId);
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, flags);
    if (SUCCEEDED(hr))
        hr = grid.Save(stream);
    // Only the low byte is kept, so a level of 256 would be read back as 0.
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, uint8_t(level));
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, uint16_t(cellViews.size()));
    for (size_t i = 0; SUCCEEDED(hr) && i < cellViews.size(); ++i)
        hr = WriteCellViewRecord(cellViews[i], stream);
    return hr;
}

HRESULT CLineView::Load(IStream* stream, CTypeIndex* types) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        HRESULT hr = ReadField<uint8_t>(stream, [](uint8_t) {});
        if (SUCCEEDED(hr) && types) {
            uint16_t index = 0;
            GUID type{};
            hr = ReadValue(stream, index);
            if (SUCCEEDED(hr))
                hr = types->TypeAt(index, &type);
            if (SUCCEEDED(hr))
                typeId = type;
        } else if (SUCCEEDED(hr)) {
            hr = ReadField<GUID>(stream, [&](const GUID& v) { typeId = v; });
        }
        if (SUCCEEDED(hr))
            hr = ReadField<int32_t>(stream, [&](int32_t v) { lineViewId = v; });
        if (SUCCEEDED(hr))
            hr = ReadField<GUID>(stream, [&](const GUID& v) { lineId = v; });
        if (SUCCEEDED(hr))
            hr = ReadField<int32_t>(stream, [&](int32_t v) { flags = v; });
        if (SUCCEEDED(hr))
            hr = grid.Load(stream);
        if (SUCCEEDED(hr))
            hr = ReadField<uint8_t>(stream, [&](uint8_t v) { level = v; });
        uint16_t count = 0;
        if (SUCCEEDED(hr))
            hr = ReadValue(stream, count);
        // Runs before the old cell views are cleared, so a refused count leaves them in place. A
        // count of 3 asks for 150 bytes.
        if (SUCCEEDED(hr))
            hr = CheckRoom(stream, count * kSmallestCellRecord);
        if (FAILED(hr))
            return hr;
        cellViews.clear();
        for (uint16_t i = 0; i < count; ++i) {
            SCellView cell;
            if (hr = ReadCellViewRecord(stream, cell); FAILED(hr))
                return hr;
            // Added only once its record is read whole: a failure at the third cell leaves two.
            cellViews.push_back(std::move(cell));
        }
        return S_OK;
    });
}

bool CLineView::InitClosingRow()
{
    cellViews.clear();
    grid.Clear();
    SCellView cell;
    cell.SetViewCellID(0);
    cell.SetDataCellID(-1);
    cell.SetBackColor(GetSysColor(COLOR_WINDOW));
    grid.AddColumnLine(0);
    grid.AddColumnLine(100);
    grid.AddRowLine(0);
    grid.AddRowLine(1000);
    cell.SetGridRect(RECT{0, 0, 1, 1});
    cellViews.push_back(std::move(cell));
    // The lines must be in place first, because the map takes its size from them: two columns and
    // two rows give one entry of -1, which FillCellMap turns into view cell ID 0. The rectangles
    // here hold line indices, not positions.
    grid.ResetCellMap();
    grid.FillCellMap(0, 0, 0, 1, 1);
    return true;
}

}  // namespace tavrin::model
