// The grid's row cache.
#include "GridRowCache.h"

#include <algorithm>

namespace hestrum {

// Holds one slot per source row and reads a row through the caller's reader when it is first
// wanted. Get looks in the slot with Find and otherwise lets Peek read a fresh row; Fill does the
// same for a range and stamps the rows, and DiscardIdle goes by those stamps. Reset has to set the
// row count first, since rows outside it count as absent. A row pointer is good until Reset or
// DiscardIdle empties its slot.
void CGridRowCache::Reset(int rowCount)
{
    m_rows.clear();
    m_rows.resize(size_t(std::max(rowCount, 0)));
}

GridRow* CGridRowCache::Find(int row) const noexcept
{
    if (row < 0 || row >= RowCount())
        return nullptr;
    return m_rows[size_t(row)].get();
}

bool CGridRowCache::Peek(int row, int columns, const Reader& reader, GridRow& out) const
{
    if (row < 0 || row >= RowCount())
        return false;
    out = GridRow{};
    out.texts.resize(size_t(std::max(columns, 0)));
    return reader(row, out);
}

GridRow* CGridRowCache::Get(int row, int columns, const Reader& reader)
{
    if (GridRow* cached = Find(row))
        return cached;
    auto fresh = std::make_unique<GridRow>();
    // A failed read stores nothing, so the slot stays empty and a later call tries again.
    if (!Peek(row, columns, reader, *fresh))
        return nullptr;
    m_rows[size_t(row)] = std::move(fresh);
    return m_rows[size_t(row)].get();
}

int CGridRowCache::Fill(int first, int last, int columns, DWORD stamp, const Reader& reader)
{
    first = std::max(first, 0);
    last = std::min(last, RowCount() - 1);
    int read = 0;
    for (int row = first; row <= last; ++row) {
        GridRow* cached = Find(row);
        if (!cached) {
            cached = Get(row, columns, reader);
            if (!cached)
                continue;
            ++read;
        }
        cached->lastUse = stamp;
    }
    return read;
}

void CGridRowCache::DiscardIdle(DWORD now, DWORD paintStamp, const Keep& keep)
{
    for (int row = 0; row < RowCount(); ++row) {
        const GridRow* cached = m_rows[size_t(row)].get();
        // The unsigned difference survives the wrap of the tick count: from 0xFFFFFF00 to 0x100 is
        // 512 ms. The keep callback comes last and is asked only about rows old enough to go.
        if (!cached || cached->lastUse == paintStamp || DWORD(now - cached->lastUse) < kRowIdleMs || keep(row))
            continue;
        m_rows[size_t(row)].reset();
    }
}

void CGridRowCache::ForgetHeights() noexcept
{
    for (auto& cached : m_rows)
        if (cached)
            cached->height = -1;
}

int CGridRowCache::CachedCount() const noexcept
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const auto& r) { return r != nullptr; }));
}

}  // namespace hestrum
