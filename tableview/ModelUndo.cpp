// Undo of the table view's model: the records of master views, rows, grids
// and cell views under their undo IDs (FORMATS.md), written when changed and
// read back when the undo driver holds them, with the child lists rebuilt
// from the recorded IDs.
#include "ModelUndo.h"

#include "ModelUndoLists.h"
#include "model/MasterView.h"
#include "model/MasterViewFields.h"

#include "common/ByteIO.h"
#include "common/UndoSlot.h"

namespace tavrin::model {

namespace {

// Turns master views, rows, grids, cell views and the font cache into undo records, one for each
// object under its undo ID. A parent's record holds just the IDs of its children; Save then goes
// on to the children, and Load rebuilds the child list from the IDs before loading each child.
// SaveModelRecord and LoadModelRecord lend the object's ID to a slot, and the function passed to
// them lays out the bytes. Each Load has to read its fields in the order in which the matching
// Save writes them.
constexpr uint8_t kModelUndoVersion = 1;
constexpr uint8_t kFontCacheUndoVersion = 1;

// A grid list: a 16-bit count, then its values; E_FAIL for a list the count
// cannot hold.
HRESULT WriteGridList(common::ByteWriter& out, const std::vector<int32_t>& list) noexcept
{
    if (list.size() > 0xFFFF)
        return E_FAIL;
    out.U16(uint16_t(list.size()));
    for (int32_t v : list)
        out.I32(v);
    return out.Status();
}
bool ReadGridList(common::ByteReader& in, std::vector<int32_t>& list)
{
    uint16_t count = 0;
    if (!in.U16(count))
        return false;
    // Filled aside first, so a record that ends early leaves the caller's list as it was.
    std::vector<int32_t> read;
    for (uint16_t i = 0; i < count; ++i) {
        int32_t v = 0;
        if (!in.I32(v))
            return false;
        read.push_back(v);
    }
    list = std::move(read);
    return true;
}

// The object's undo ID, taken from the buffer the first time it is asked
// (the slot's rule; the model keeps the ID in a field of its own).
HRESULT TakeUndoID(int32_t& undoId, IUndoBuffer* buffer, int* id) noexcept
{
    // The slot works on a copy of the ID, which is why it is written back below. The false only
    // fills the slot's flag: the object's own changed flag is not involved in taking an ID.
    common::UndoSlot slot{undoId, false};
    const HRESULT hr = slot.GetID(buffer, id);
    undoId = slot.id;
    return hr;
}

// A record's undo ID for a reference from another record: taken from the
// buffer the first time, when there is one; 0 while there is none.
int32_t ReferencedUndoID(int32_t& undoId, IUndoBuffer* buffer) noexcept
{
    if (undoId == 0 && buffer) {
        int fresh = 0;
        // A failed request leaves the ID at 0, so the reference is written as 0 and the next call
        // asks again.
        if (SUCCEEDED(buffer->NewObjectID(&fresh)))
            undoId = fresh;
    }
    return undoId;
}

// Runs the object's record part through a slot over its ID and changed flag.
template <class Write>
HRESULT SaveModelRecord(int32_t& undoId, bool& changed, IUndoBuffer* buffer, int flags, Write&& write)
{
    // ID and flag are copied in and copied back whatever Save returns, so the object keeps what
    // the slot made of them even after a failure.
    common::UndoSlot slot{undoId, changed};
    HRESULT hr = slot.Save(buffer, flags, std::forward<Write>(write));
    undoId = slot.id;
    changed = slot.modified;
    return hr;
}
template <class Read>
HRESULT LoadModelRecord(int32_t undoId, IUndoStorage* storage, int flags, Read&& read)
{
    // Nothing is copied back here: the ID is only looked up, and the read functions clear the
    // object's own changed flag once their record has been read.
    common::UndoSlot slot{undoId, false};
    return slot.Load(storage, flags, std::forward<Read>(read));
}

}  // namespace

// ---- cell view -----------------------------------------------------------------------

int32_t ModelUndo::UndoID(SCellView& cell, IUndoBuffer* buffer) noexcept
{
    return ReferencedUndoID(cell.undoId_, buffer);
}

HRESULT ModelUndo::Save(SCellView& cell, IUndoBuffer* buffer, int flags) noexcept
{
    return SaveModelRecord(cell.undoId_, cell.changed_, buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        if (cell.lineStarts_.size() > size_t(INT32_MAX))
            return E_FAIL;
        // The record has as many width slots as line starts, and the last slot stays 0. Starts 0,
        // 12, 25 with widths 80, 64 are stored with the slots 80, 64, 0. A missing width is stored
        // as 0 and a surplus one is left out, so the count written once below holds for both
        // lists.
        std::vector<uint16_t> widthSlots(cell.lineStarts_.size(), 0);
        for (size_t i = 0; i + 1 < cell.lineStarts_.size() && i < cell.lineWidths_.size(); ++i)
            widthSlots[i] = cell.lineWidths_[i];
        common::ByteWriter out(record);
        out.U8(kModelUndoVersion);
        out.I32(cell.viewCellId_);
        out.I32(cell.dataCellId_);
        // The text goes to the record directly and not through the writer, so a failure of the
        // writer has to be caught before it.
        KV_TRY(out.Status());
        KV_TRY(record->WriteString(reinterpret_cast<LPCWSTR>(cell.text_.c_str())));
        out.I32(cell.gridRect_.left);
        out.I32(cell.gridRect_.top);
        out.I32(cell.gridRect_.right);
        out.I32(cell.gridRect_.bottom);
        // The index is signed and travels as its 16 bits: -1 is written as 65535, and the cast to
        // int16_t in Load makes it -1 again.
        out.U16(uint16_t(cell.fontIndex_));
        out.U32(cell.backColor_);
        out.U32(cell.textColor_);
        out.I32(cell.alignment_);
        out.U8(cell.readOnly_ ? 1 : 0);
        out.I32(int32_t(cell.lineStarts_.size()));
        for (uint16_t v : cell.lineStarts_)
            out.U16(v);
        for (uint16_t v : widthSlots)
            out.U16(v);
        out.U16(uint16_t(cell.lineHeight_));
        return out.Status();
    });
}

HRESULT ModelUndo::Load(SCellView& cell, IUndoStorage* storage, int flags) noexcept
{
    return LoadModelRecord(cell.undoId_, storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0;
        int32_t value = 0;
        in.U8(version);
        // A field is assigned only when its read succeeded, so one that could not be read keeps
        // its old value. The status checks further down report the failure.
        if (in.I32(value))
            cell.viewCellId_ = value;
        if (in.I32(value))
            cell.dataCellId_ = value;
        KV_TRY(in.Status());
        LPWSTR lent = nullptr;
        KV_TRY(record->ReadString(&lent));
        // The text is copied at once and the pointer is not freed here; a null pointer gives an
        // empty text.
        cell.text_ = lent ? std::u16string(reinterpret_cast<const char16_t*>(lent)) : std::u16string();
        RECT rect{};
        if (in.I32(value))
            rect.left = value;
        if (in.I32(value))
            rect.top = value;
        if (in.I32(value))
            rect.right = value;
        if (in.I32(value))
            rect.bottom = value;
        // The four sides are gathered first and taken over together, so that old and new sides are
        // not mixed in one rectangle.
        if (in.Ok())
            cell.gridRect_ = rect;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        uint8_t u8 = 0;
        if (in.U16(u16))
            cell.fontIndex_ = int16_t(u16);
        if (in.U32(u32))
            cell.backColor_ = u32;
        if (in.U32(u32))
            cell.textColor_ = u32;
        if (in.I32(value))
            cell.alignment_ = value;
        if (in.U8(u8))
            cell.readOnly_ = u8 != 0;
        int32_t count = 0;
        if (!in.I32(count))
            return in.Status();
        // A negative count would run neither loop and pass for an empty list, so it is refused.
        if (count < 0)
            return E_FAIL;
        std::vector<uint16_t> starts, widths;
        // The lists grow with the values actually read. Reserving by the count would let a damaged
        // record ask for a huge block, while this way the loop stops at the first failed read.
        for (int32_t i = 0; i < count && in.U16(u16); ++i)
            starts.push_back(u16);
        for (int32_t i = 0; i < count && in.U16(u16); ++i)
            widths.push_back(u16);
        KV_TRY(in.Status());
        // Takes off the extra last slot that Save adds, so 80, 64, 0 becomes 80, 64 again. A cell
        // without lines has no such slot, and pop_back on an empty vector is undefined.
        if (!widths.empty())
            widths.pop_back();
        // Both lists are replaced only after both were read in full, so starts and widths stay a
        // matching pair when the record is short.
        cell.lineStarts_ = std::move(starts);
        cell.lineWidths_ = std::move(widths);
        if (in.U16(u16))
            cell.lineHeight_ = int16_t(u16);
        KV_TRY(in.Status());
        // Reached only when the whole record was read; after a failure the flag keeps its value.
        cell.changed_ = false;
        return S_OK;
    });
}

// ---- grid ---------------------------------------------------------------------------

int32_t ModelUndo::UndoID(CLineGrid& grid, IUndoBuffer* buffer) noexcept
{
    return ReferencedUndoID(grid.undoId_, buffer);
}

HRESULT ModelUndo::Save(CLineGrid& grid, IUndoBuffer* buffer, int flags) noexcept
{
    return SaveModelRecord(grid.undoId_, grid.changed_, buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteWriter out(record);
        out.U8(kModelUndoVersion);
        for (const std::vector<int32_t>* list : {&grid.columns_, &grid.designColumns_, &grid.rows_, &grid.cellMap_})
            KV_TRY(WriteGridList(out, *list));
        return out.Status();
    });
}

HRESULT ModelUndo::Load(CLineGrid& grid, IUndoStorage* storage, int flags) noexcept
{
    return LoadModelRecord(grid.undoId_, storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0;
        in.U8(version);
        // The lists go into the grid one by one: if the third cannot be read, the first two
        // already hold the recorded values while changed_ is untouched.
        for (std::vector<int32_t>* list : {&grid.columns_, &grid.designColumns_, &grid.rows_, &grid.cellMap_})
            if (!ReadGridList(in, *list))
                return in.Status();
        KV_TRY(in.Status());
        grid.changed_ = false;
        return S_OK;
    });
}

// ---- line view ----------------------------------------------------------------------

HRESULT ModelUndo::GetUndoID(CLineView& row, IUndoBuffer* buffer, int* id) noexcept
{
    return TakeUndoID(row.undoId, buffer, id);
}

HRESULT ModelUndo::Save(CLineView& row, IUndoBuffer* buffer, int flags) noexcept
{
    KV_TRY(SaveModelRecord(row.undoId, row.changed, buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        // The count below has 16 bits, and 65536 cells would be written as 0.
        if (row.cellViews.size() > 0xFFFF)
            return E_FAIL;
        common::ByteWriter out(record);
        out.U8(kModelUndoVersion);
        out.Guid(row.typeId);
        out.I32(row.lineViewId);
        out.Guid(row.lineId);
        out.I32(row.flags);
        // The level has one byte in the record, so values from 0 to 255 come back as they were.
        out.U8(uint8_t(row.level));
        // The grid and the cells get their IDs here if they have none yet, with the row's own
        // record as the buffer. The saves after this record then find the IDs that the row refers
        // to.
        out.I32(UndoID(row.grid, record));
        out.U16(uint16_t(row.cellViews.size()));
        for (SCellView& cell : row.cellViews)
            out.I32(UndoID(cell, record));
        return out.Status();
    }));
    // Grid and cells are saved even when the row itself has not changed, each with its own changed
    // flag, so an edit in one cell does not depend on the row being marked.
    KV_TRY(Save(row.grid, buffer, flags));
    for (SCellView& cell : row.cellViews)
        KV_TRY(Save(cell, buffer, flags));
    return S_OK;
}

HRESULT ModelUndo::Load(CLineView& row, IUndoStorage* storage, int flags) noexcept
{
    KV_TRY(LoadModelRecord(row.undoId, storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0, lowLevel = 0;
        GUID guid{};
        int32_t value = 0;
        in.U8(version);
        if (in.Guid(guid))
            row.typeId = guid;
        if (in.I32(value))
            row.lineViewId = value;
        if (in.Guid(guid))
            row.lineId = guid;
        if (in.I32(value))
            row.flags = value;
        if (in.U8(lowLevel))
            row.level = lowLevel;
        // The grid is a part of the row and not a list entry, so it only takes over the recorded
        // ID; its content follows with the Load below.
        if (in.I32(value))
            row.grid.SetUndoID(value);
        uint16_t count = 0;
        if (!in.U16(count))
            return in.Status();
        std::vector<int32_t> ids;
        for (uint16_t i = 0; i < count && in.I32(value); ++i)
            ids.push_back(value);
        // Checked before the rebuild, so that a list of IDs cut short does not drop cells from the
        // row.
        KV_TRY(in.Status());
        RebuildUndoValues(row.cellViews, ids);
        row.changed = false;
        return S_OK;
    }));
    // Flags left pending on the grid join those of the call for this one load. They are cleared
    // before it, so they are used once even if the load fails. The cells below are treated in the
    // same way.
    const int gridFlags = flags | row.grid.GetPendingUndoFlags();
    row.grid.SetPendingUndoFlags(0);
    KV_TRY(Load(row.grid, storage, gridFlags));
    // This loop has to come after the rebuild, as it runs over the new list, in which each cell is
    // loaded under the ID recorded for it.
    for (SCellView& cell : row.cellViews) {
        const int cellFlags = flags | cell.GetPendingUndoFlags();
        cell.SetPendingUndoFlags(0);
        KV_TRY(Load(cell, storage, cellFlags));
    }
    return S_OK;
}

// ---- master view --------------------------------------------------------------------

HRESULT ModelUndo::GetUndoID(CMasterView& masterView, IUndoBuffer* buffer, int* id) noexcept
{
    return TakeUndoID(masterView.undoId, buffer, id);
}

HRESULT ModelUndo::Save(CMasterView& masterView, IUndoBuffer* buffer, int flags) noexcept
{
    KV_TRY(SaveModelRecord(masterView.undoId, masterView.changed, buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteWriter out(record);
        WriteMasterViewFields(out, masterView, kModelUndoVersion);
        out.I32(int32_t(masterView.lineViews.size()));
        // The list must hold no null rows, as they are dereferenced here and in the loop below. A
        // row that gets no ID ends the save with an error, unlike the grid and cells of a row,
        // whose reference is then written as 0.
        for (auto& row : masterView.lineViews) {
            int id = 0;
            KV_TRY(GetUndoID(*row, record, &id));
            out.I32(id);
        }
        return out.Status();
    }));
    for (auto& row : masterView.lineViews)
        KV_TRY(Save(*row, buffer, flags));
    return S_OK;
}

HRESULT ModelUndo::Load(CMasterView& masterView, IUndoStorage* storage, int flags) noexcept
{
    KV_TRY(LoadModelRecord(masterView.undoId, storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        ReadMasterViewFields(in, masterView);
        std::vector<int32_t> ids;
        KV_TRY(ReadUndoIDs(in, ids));
        // The rows have to be in place with their IDs before the loop below, which loads each of
        // them, and through it the row's grid and cells.
        RebuildUndoChildren(masterView.lineViews, ids);
        masterView.changed = false;
        return S_OK;
    }));
    for (auto& row : masterView.lineViews) {
        // Taken and cleared before the load, as for a row's cells; the combined flags also travel
        // down to the grid and cells of this row.
        const int rowFlags = flags | row->pendingUndoFlags;
        row->pendingUndoFlags = 0;
        KV_TRY(Load(*row, storage, rowFlags));
    }
    return S_OK;
}

// ---- font cache ---------------------------------------------------------------------

HRESULT ModelUndo::GetUndoID(CFontCache& fonts, IUndoBuffer* buffer, int* id) noexcept
{
    return TakeUndoID(fonts.undoId, buffer, id);
}

HRESULT ModelUndo::Save(CFontCache& fonts, IUndoBuffer* buffer, int flags) noexcept
{
    return SaveModelRecord(fonts.undoId, fonts.changed, buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteWriter out(record);
        out.U8(kFontCacheUndoVersion);
        out.I32(int32_t(fonts.fonts_.size()));
        // Font records have one fixed size, so they follow each other as plain bytes without a
        // length.
        for (const FontRecord& font : fonts.fonts_)
            out.Raw(font.data(), font.size());
        return out.Status();
    });
}

HRESULT ModelUndo::Load(CFontCache& fonts, IUndoStorage* storage, int flags) noexcept
{
    return LoadModelRecord(fonts.undoId, storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0;
        int32_t count = 0;
        if (!in.U8(version) || !in.I32(count))
            return in.Status();
        // The field could hold more, but only 0 to 65535 is accepted: -1 and 65536 both give
        // E_FAIL, while 0 gives an empty cache.
        if (count < 0 || count > 0xFFFF)
            return E_FAIL;
        std::vector<FontRecord> read;
        for (int32_t i = 0; i < count; ++i) {
            FontRecord font{};
            if (!in.Raw(font.data(), font.size()))
                return in.Status();
            read.push_back(font);
        }
        // The cache is replaced as a whole once every font was read, so a short record leaves the
        // old fonts and their positions in place.
        fonts.fonts_ = std::move(read);
        fonts.changed = false;
        return S_OK;
    });
}

}  // namespace tavrin::model
