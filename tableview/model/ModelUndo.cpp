// Undo of the table view's model: the records of master views, rows, grids
// and cell views under their undo IDs (FORMATS.md), written when changed and
// read back when the undo driver holds them, with the child lists rebuilt
// from the recorded IDs.
#include "model/MasterView.h"
#include "model/MasterViewFields.h"
#include "model/ModelUndoLists.h"

#include "common/ByteIO.h"
#include "common/UndoSlot.h"

namespace tavrin::model {

namespace {

constexpr uint8_t kModelUndoVersion = 1;

// A grid list: a 16-bit count, then its values; E_FAIL for a list the count
// cannot hold.
HRESULT WriteGridList(common::ByteWriter& out, const std::vector<int32_t>& list) noexcept
{
    // Tested before the count goes out: 65536 entries would be stored as 0, and a reader would
    // take the values for the start of the next list.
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
    // Values gather in a local list, so one that breaks off leaves the caller's list as it was.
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
    // The slot lives only for this call. Its flag is not copied back, so asking for an ID leaves
    // the object's changed flag alone.
    common::UndoSlot slot{undoId, false};
    const HRESULT hr = slot.GetID(buffer, id);
    undoId = slot.id;
    return hr;
}

// Runs the object's record part through a slot over its ID and changed flag.
template <class Write>
HRESULT SaveModelRecord(int32_t& undoId, bool& changed, IUndoBuffer* buffer, int flags, Write&& write)
{
    common::UndoSlot slot{undoId, changed};
    HRESULT hr = slot.Save(buffer, flags, std::forward<Write>(write));
    // ID and flag are copied back before the result is looked at, so the object keeps what the
    // slot holds even after a failed save.
    undoId = slot.id;
    changed = slot.modified;
    return hr;
}
template <class Read>
HRESULT LoadModelRecord(int32_t undoId, IUndoStorage* storage, int flags, Read&& read)
{
    // Nothing is copied back from this slot, which is why the read callbacks clear the object's
    // changed flag themselves.
    common::UndoSlot slot{undoId, false};
    return slot.Load(storage, flags, std::forward<Read>(read));
}

}  // namespace

// ---- cell view -----------------------------------------------------------------------

int32_t SCellView::GetUndoID(IUndoBuffer* buffer) noexcept
{
    // An ID of 0 means none was taken yet. Without a buffer, or when NewObjectID fails, it stays 0
    // and the next call tries again.
    if (undoId_ == 0 && buffer) {
        int fresh = 0;
        if (SUCCEEDED(buffer->NewObjectID(&fresh)))
            undoId_ = fresh;
    }
    return undoId_;
}

HRESULT SCellView::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    return SaveModelRecord(undoId_, changed_, buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        if (lineStarts_.size() > size_t(INT32_MAX))
            return E_FAIL;
        // The record holds as many width slots as line starts, and the last slot stays 0. Starts
        // {0, 5, 9} with widths {40, 32} give the slots {40, 32, 0}, so one count serves both
        // lists.
        std::vector<uint16_t> widthSlots(lineStarts_.size(), 0);
        for (size_t i = 0; i + 1 < lineStarts_.size() && i < lineWidths_.size(); ++i)
            widthSlots[i] = lineWidths_[i];
        common::ByteWriter out(record);
        out.U8(kModelUndoVersion);
        out.I32(viewCellId_);
        out.I32(dataCellId_);
        // The string goes to the record directly and not through the writer, so a failure of the
        // earlier fields has to be caught here.
        KV_TRY(out.Status());
        KV_TRY(record->WriteString(reinterpret_cast<LPCWSTR>(text_.c_str())));
        out.I32(gridRect_.left);
        out.I32(gridRect_.top);
        out.I32(gridRect_.right);
        out.I32(gridRect_.bottom);
        // Stored as 16 bits; -1 goes out as 65535, and the int16_t cast in LoadUndo makes it -1
        // again.
        out.U16(uint16_t(fontIndex_));
        out.U32(backColor_);
        out.U32(textColor_);
        out.I32(alignment_);
        out.U8(readOnly_ ? 1 : 0);
        out.I32(int32_t(lineStarts_.size()));
        for (uint16_t v : lineStarts_)
            out.U16(v);
        for (uint16_t v : widthSlots)
            out.U16(v);
        out.U16(uint16_t(lineHeight_));
        return out.Status();
    });
}

HRESULT SCellView::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    return LoadModelRecord(undoId_, storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0;
        int32_t value = 0;
        in.U8(version);
        if (in.I32(value))
            viewCellId_ = value;
        if (in.I32(value))
            dataCellId_ = value;
        KV_TRY(in.Status());
        LPWSTR lent = nullptr;
        KV_TRY(record->ReadString(&lent));
        // The text is copied, so the cell view does not hold on to the lent pointer; null becomes
        // an empty text.
        text_ = lent ? std::u16string(reinterpret_cast<const char16_t*>(lent)) : std::u16string();
        RECT rect{};
        if (in.I32(value))
            rect.left = value;
        if (in.I32(value))
            rect.top = value;
        if (in.I32(value))
            rect.right = value;
        if (in.I32(value))
            rect.bottom = value;
        // The rectangle is replaced only when all four sides were read, never side by side.
        if (in.Ok())
            gridRect_ = rect;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        uint8_t u8 = 0;
        if (in.U16(u16))
            fontIndex_ = int16_t(u16);
        if (in.U32(u32))
            backColor_ = u32;
        if (in.U32(u32))
            textColor_ = u32;
        if (in.I32(value))
            alignment_ = value;
        if (in.U8(u8))
            readOnly_ = u8 != 0;
        int32_t count = 0;
        if (!in.I32(count))
            return in.Status();
        if (count < 0)
            return E_FAIL;
        std::vector<uint16_t> starts, widths;
        // The lists grow with the values that arrive and nothing is reserved from count, so a
        // count larger than the record ends at the first failed read.
        for (int32_t i = 0; i < count && in.U16(u16); ++i)
            starts.push_back(u16);
        for (int32_t i = 0; i < count && in.U16(u16); ++i)
            widths.push_back(u16);
        // Checked before either list is replaced, so that line starts and widths change together.
        KV_TRY(in.Status());
        // Drops the unused last slot that SaveUndo adds: {40, 32, 0} becomes {40, 32}. A cell
        // without line starts has no slot to drop.
        if (!widths.empty())
            widths.pop_back();
        lineStarts_ = std::move(starts);
        lineWidths_ = std::move(widths);
        if (in.U16(u16))
            lineHeight_ = int16_t(u16);
        KV_TRY(in.Status());
        // Reached only after the whole record was read; a failure on the way leaves the flag as it
        // was.
        changed_ = false;
        return S_OK;
    });
}

// ---- grid ---------------------------------------------------------------------------

int32_t CLineGrid::GetUndoID(IUndoBuffer* buffer) noexcept
{
    if (undoId_ == 0 && buffer) {
        int fresh = 0;
        if (SUCCEEDED(buffer->NewObjectID(&fresh)))
            undoId_ = fresh;
    }
    return undoId_;
}

HRESULT CLineGrid::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    return SaveModelRecord(undoId_, changed_, buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteWriter out(record);
        out.U8(kModelUndoVersion);
        // The lists carry no tags, so their order here and in LoadUndo must be the same.
        for (const std::vector<int32_t>* list : {&columns_, &designColumns_, &rows_, &cellMap_})
            KV_TRY(WriteGridList(out, *list));
        return out.Status();
    });
}

HRESULT CLineGrid::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    return LoadModelRecord(undoId_, storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0;
        in.U8(version);
        // Each list is replaced as soon as it is read. A failure at the rows therefore leaves new
        // columns beside old rows, with changed_ not cleared.
        for (std::vector<int32_t>* list : {&columns_, &designColumns_, &rows_, &cellMap_})
            if (!ReadGridList(in, *list))
                return in.Status();
        KV_TRY(in.Status());
        changed_ = false;
        return S_OK;
    });
}

// ---- line view ----------------------------------------------------------------------

HRESULT CLineView::GetUndoID(IUndoBuffer* buffer, int* id) noexcept { return TakeUndoID(undoId, buffer, id); }

HRESULT CLineView::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    KV_TRY(SaveModelRecord(undoId, changed, buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        // Comes before the first write because the count below has 16 bits.
        if (cellViews.size() > 0xFFFF)
            return E_FAIL;
        common::ByteWriter out(record);
        out.U8(kModelUndoVersion);
        out.Guid(typeId);
        out.I32(lineViewId);
        out.Guid(lineId);
        // The parameter hides the member of the same name; this-> picks the row's own flags, not
        // those of the save.
        out.I32(this->flags);
        out.U8(uint8_t(level));
        // The row's record names its children by undo ID, so the grid and the cells get their IDs
        // here, before their own records are saved below.
        out.I32(grid.GetUndoID(record));
        out.U16(uint16_t(cellViews.size()));
        for (SCellView& cell : cellViews)
            out.I32(cell.GetUndoID(record));
        return out.Status();
    }));
    // The children are saved outside the row's callback, each through a slot over its own ID and
    // changed flag, so a change in one cell does not depend on the row's flag.
    KV_TRY(grid.SaveUndo(buffer, flags));
    for (SCellView& cell : cellViews)
        KV_TRY(cell.SaveUndo(buffer, flags));
    return S_OK;
}

HRESULT CLineView::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    KV_TRY(LoadModelRecord(undoId, storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0, lowLevel = 0;
        GUID guid{};
        int32_t value = 0;
        in.U8(version);
        if (in.Guid(guid))
            typeId = guid;
        if (in.I32(value))
            lineViewId = value;
        if (in.Guid(guid))
            lineId = guid;
        if (in.I32(value))
            this->flags = value;
        if (in.U8(lowLevel))
            level = lowLevel;
        // Sets the ID under which the grid is loaded further down, so the row's record has to be
        // read first.
        if (in.I32(value))
            grid.SetUndoID(value);
        uint16_t count = 0;
        if (!in.U16(count))
            return in.Status();
        std::vector<int32_t> ids;
        for (uint16_t i = 0; i < count && in.I32(value); ++i)
            ids.push_back(value);
        // A list of IDs that breaks off ends here, before the present cell views are touched.
        KV_TRY(in.Status());
        RebuildUndoValues(cellViews, ids);
        changed = false;
        return S_OK;
    }));
    // Pending flags count for one load: they are merged with the caller's and reset before the
    // call, so they are used up even if it fails. Flags 1 with pending 4 load the grid with 5.
    const int gridFlags = flags | grid.GetPendingUndoFlags();
    grid.SetPendingUndoFlags(0);
    KV_TRY(grid.LoadUndo(storage, gridFlags));
    for (SCellView& cell : cellViews) {
        const int cellFlags = flags | cell.GetPendingUndoFlags();
        cell.SetPendingUndoFlags(0);
        KV_TRY(cell.LoadUndo(storage, cellFlags));
    }
    return S_OK;
}

// ---- master view --------------------------------------------------------------------

HRESULT CMasterView::GetUndoID(IUndoBuffer* buffer, int* id) noexcept { return TakeUndoID(undoId, buffer, id); }

HRESULT CMasterView::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    KV_TRY(SaveModelRecord(undoId, changed, buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteWriter out(record);
        // The same field order as in the stored state, kept in one helper; the row IDs follow it.
        WriteMasterViewFields(out, *this, kModelUndoVersion);
        out.I32(int32_t(lineViews.size()));
        for (auto& row : lineViews) {
            int id = 0;
            // Gives a new row its ID while the parent's record is written; a failure ends the
            // record and keeps the rows below from being saved.
            KV_TRY(row->GetUndoID(record, &id));
            out.I32(id);
        }
        return out.Status();
    }));
    // Each row saves its grid and cells in turn. The first failure stops the walk, and later rows
    // are not reached.
    for (auto& row : lineViews)
        KV_TRY(row->SaveUndo(buffer, flags));
    return S_OK;
}

HRESULT CMasterView::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    KV_TRY(LoadModelRecord(undoId, storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        ReadMasterViewFields(in, *this);
        std::vector<int32_t> ids;
        // The master view's own fields are already replaced at this point, but a failure here
        // still leaves the old rows in place.
        KV_TRY(ReadUndoIDs(in, ids));
        RebuildUndoChildren(lineViews, ids);
        changed = false;
        return S_OK;
    }));
    for (auto& row : lineViews) {
        // The row hands the merged flags on to its grid and cells, so a flag pending on a row
        // reaches everything below it. This must follow the rebuild, which decides the rows to
        // load.
        const int rowFlags = flags | row->pendingUndoFlags;
        row->pendingUndoFlags = 0;
        KV_TRY(row->LoadUndo(storage, rowFlags));
    }
    return S_OK;
}

}  // namespace tavrin::model
