// The grid's rows as far as they have been read: one slot per row of the
// source, filled when a row is painted or its key is needed and emptied again
// when the row lies idle.
#pragma once

#include <kvwin/windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hestrum {

struct GridRow {
    int height = -1;  // -1: to be measured
    std::vector<std::u16string> texts;  // one per column
    DWORD lastUse = 0;  // tick count
    int32_t key = -1;  // -1 until read
};

// Rows are read around the visible part in batches of this many before the
// first missing row and after the last painted one.
constexpr int kRowsReadBefore = 39;
constexpr int kRowsReadAfter = 40;
// A row unused for this long is dropped at the next idle check.
constexpr DWORD kRowIdleMs = 60000;

class CGridRowCache {
public:
    // Fills the texts (already one empty text per column) and, when asked,
    // the key of a row; false when the row cannot be read.
    using Reader = std::function<bool(int index, GridRow& row)>;
    // Rows that stay whatever their age (the current and the selected ones).
    using Keep = std::function<bool(int row)>;

    // Empties every slot and makes one per row.
    void Reset(int rowCount);
    int RowCount() const noexcept { return int(m_rows.size()); }
    // The cached row, or null (also for a row out of range).
    GridRow* Find(int row) const noexcept;
    // The cached row, else the row read into its slot; null when out of range
    // or unreadable. `columns` empty texts are made before reading.
    GridRow* Get(int row, int columns, const Reader& reader);
    // A row read for a look-up (its key) and not kept; false as for Get.
    bool Peek(int row, int columns, const Reader& reader, GridRow& out) const;
    // Reads the missing rows of first..last (limited to the rows there are)
    // and stamps every cached one with `stamp`; the number of rows read.
    int Fill(int first, int last, int columns, DWORD stamp, const Reader& reader);
    // Frees every row neither kept, nor stamped with the last painting's
    // `paintStamp`, nor used less than kRowIdleMs before `now`.
    void DiscardIdle(DWORD now, DWORD paintStamp, const Keep& keep);
    // Every cached row is to be measured again.
    void ForgetHeights() noexcept;
    int CachedCount() const noexcept;

private:
    std::vector<std::unique_ptr<GridRow>> m_rows;
};

}  // namespace hestrum
