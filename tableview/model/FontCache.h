// The fonts of a table view's cells: 60-byte font records (the LOGFONTA
// layout) addressed by a 16-bit index.
#pragma once

#include <kvcom/types.h>

#include <kvstorage/storage.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tavrin::model {

using FontRecord = std::array<uint8_t, 60>;

class CFontCache {
public:
    int Count() const noexcept { return int(fonts_.size()); }
    // The record at index; an all-zero record for an index outside the cache.
    FontRecord Get(int index) const noexcept;
    // Index of an equal record, or -1.
    int Find(const FontRecord& font) const noexcept;
    // Appends the record; its index, or -1 when the cache holds as many as a
    // 16-bit index can address.
    int Add(const FontRecord& font);
    void Clear() noexcept { fonts_.clear(); }

    // The "FontCache" stream (FontCacheState.cpp, FORMATS.md). Load sizes
    // the cache to the stored count of all-zero records, then reads them in
    // turn: what was read before a failure stays. The undo record: the
    // view's ModelUndo (ModelUndo.h).
    HRESULT Save(IStream* stream) const noexcept;
    HRESULT Load(IStream* stream) noexcept;
    void SetUndoID(int id) noexcept { undoId = id; }
    friend struct ModelUndo;

    int32_t undoId = 0;
    bool changed = true;

private:
    std::vector<FontRecord> fonts_;
};

}  // namespace tavrin::model
