// Writers and readers of the types' undo records, and the walk of SaveUndo
// and LoadUndo down the ownership tree.
#include "TypeUndo.h"

#include "TypeStreams.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

namespace tavrin::types {

using common::ByteReader;
using common::ByteWriter;

namespace {

// Starts the manager's record and those of cells, lines, masters and GUI descriptions; the form
// record has its own number.
constexpr uint8_t kUndoVersion = 1;
constexpr uint8_t kFormUndoVersion = 3;

// The string goes straight to the buffer, past the ByteWriter, so an earlier field failure must be
// caught first or the text would follow a broken record. Its own failure does not reach out's
// status, so callers must test the result.
HRESULT WriteText(ByteWriter& out, IUndoBuffer* buffer, const std::u16string& text)
{
    KV_TRY(out.Status());
    return buffer->WriteString(text.c_str());
}

// Testing the reader's status first is what lets callers drop the value of the && chain before
// this call: a failure there comes back from here. A null string from the buffer becomes an empty
// text.
HRESULT ReadText(ByteReader& in, IUndoBuffer* buffer, std::u16string& text)
{
    KV_TRY(in.Status());
    LPWSTR read = nullptr;
    KV_TRY(buffer->ReadString(&read));
    text = read ? std::u16string(read, kv::StrLen(read)) : std::u16string();
    return S_OK;
}

// Children without an undo ID get one before their parent names them.
template <class List>
HRESULT GiveIDs(IUndoBuffer* buffer, List& list)
{
    // IDs already given are left alone, because ReadIDs recognizes a living child by its ID.
    for (auto& child : list)
        if (child->undo.id == 0)
            KV_TRY(buffer->NewObjectID(&child->undo.id));
    return S_OK;
}

// Writes the count, then the IDs in list order. GiveIDs must have run on the list before, or a new
// child would be recorded under 0.
template <class List>
void WriteIDs(ByteWriter& out, const List& list)
{
    out.I32(int32_t(list.size()));
    for (const auto& child : list)
        out.I32(child->undo.id);
}

// The child list as the record names it: a child the current list holds
// under that undo ID is kept (each at most once), any other is made with its
// defaults and marked to be read whole. The current list is replaced only
// when the whole list was read.
template <class Record>
HRESULT ReadIDs(ByteReader& in, std::vector<std::shared_ptr<Record>>& list)
{
    int32_t count = 0;
    KV_TRY(ReadCount(in, count));
    // With children 5 and 7 in the current list and a record naming 7 and 9, the result holds the
    // existing object 7 and a new object 9, while 5 is dropped. The order is that of the record.
    std::vector<std::shared_ptr<Record>> next;
    std::vector<bool> kept(list.size());
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!in.I32(id))
            return in.Status();
        std::shared_ptr<Record> child;
        // The search skips children already taken, so an ID named twice yields the existing child
        // once and a new object the second time, not the same object in two places.
        for (size_t k = 0; k < list.size() && !child; ++k)
            if (!kept[k] && list[k]->undo.id == id) {
                kept[k] = true;
                child = list[k];
                // Clears a leftover request, so the flags of the running load decide whether this
                // child is read again.
                child->undo.loadFlags = 0;
            }
        if (!child) {
            child = std::make_shared<Record>();
            child->undo.id = id;
            // A new object holds nothing but defaults, so its stored record must be read even if
            // the storage does not report it as changed. LoadChildren picks this flag up.
            child->undo.loadFlags = UNDO_LOAD_ALWAYS;
        }
        next.push_back(std::move(child));
    }
    list = std::move(next);
    return S_OK;
}

// ---------------------------------------------------------------------------
// The records, field by field

HRESULT WriteUndo(IUndoBuffer* b, CCellTblViewTypeData& cell)
{
    ByteWriter out(b);
    out.U8(kUndoVersion);
    out.I32(cell.viewCellID);
    out.I32(cell.dataCellID);
    // out and b fill the same buffer, so the text must be written at exactly this point; ReadUndo
    // switches between the two in the same order.
    KV_TRY(WriteText(out, b, cell.text));
    for (int32_t v : {cell.x, cell.y, cell.w, cell.h})
        out.I32(v);
    out.Raw(cell.font.data(), cell.font.size());
    out.U32(cell.backColor);
    out.U32(cell.textColor);
    out.I32(cell.alignment);
    out.I32(cell.readOnly);
    return out.Status();
}

HRESULT ReadUndo(IUndoBuffer* b, CCellTblViewTypeData& cell)
{
    ByteReader in(b);
    uint8_t version = 0;
    in.U8(version) && in.I32(cell.viewCellID) && in.I32(cell.dataCellID);
    KV_TRY(ReadText(in, b, cell.text));
    // The font is collected in a local and reaches the cell only when it was read whole. The comma
    // expression yields true so that the chain goes on to the colors.
    FontBytes font;
    in.I32(cell.x) && in.I32(cell.y) && in.I32(cell.w) && in.I32(cell.h) && in.Raw(font.data(), font.size()) &&
        (cell.font = font, true) && in.U32(cell.backColor) && in.U32(cell.textColor) && in.I32(cell.alignment) &&
        in.I32(cell.readOnly);
    return in.Status();
}

HRESULT WriteUndo(IUndoBuffer* b, CLineTblViewTypeData& line)
{
    // WriteIDs below stores the children's IDs, so they must exist before the record is put
    // together.
    KV_TRY(GiveIDs(b, line.cells));
    ByteWriter out(b);
    out.U8(kUndoVersion);
    out.Guid(line.typeID);
    KV_TRY(WriteText(out, b, line.name));
    out.Guid(line.viewMasterTypeID);
    out.Guid(line.dataLineTypeID);
    out.I32(line.flags);
    WriteIDs(out, line.cells);
    return out.Status();
}

HRESULT ReadUndo(IUndoBuffer* b, CLineTblViewTypeData& line)
{
    ByteReader in(b);
    uint8_t version = 0;
    in.U8(version) && in.Guid(line.typeID);
    KV_TRY(ReadText(in, b, line.name));
    in.Guid(line.viewMasterTypeID) && in.Guid(line.dataLineTypeID) && in.I32(line.flags);
    // Stops on a failed field before the child list is touched. ReadIDs settles only which cells
    // the line has; their contents follow when LoadChildren visits them.
    KV_TRY(in.Status());
    return ReadIDs(in, line.cells);
}

HRESULT WriteUndo(IUndoBuffer* b, CMasterTblViewTypeData& master)
{
    KV_TRY(GiveIDs(b, master.lines));
    ByteWriter out(b);
    out.U8(kUndoVersion);
    out.Guid(master.typeID);
    KV_TRY(WriteText(out, b, master.name));
    out.Guid(master.dataMasterTypeID);
    out.Guid(master.linesPropID);
    out.I32(master.flags);
    WriteIDs(out, master.lines);
    return out.Status();
}

HRESULT ReadUndo(IUndoBuffer* b, CMasterTblViewTypeData& master)
{
    ByteReader in(b);
    uint8_t version = 0;
    in.U8(version) && in.Guid(master.typeID);
    KV_TRY(ReadText(in, b, master.name));
    in.Guid(master.dataMasterTypeID) && in.Guid(master.linesPropID) && in.I32(master.flags);
    KV_TRY(in.Status());
    return ReadIDs(in, master.lines);
}

HRESULT WriteUndo(IUndoBuffer* b, CGuiDescriptionData& gui)
{
    ByteWriter out(b);
    out.U8(kUndoVersion);
    out.I32(gui.location);
    out.Guid(gui.commonGuiDescID);
    // The text is the last field and WriteText tests the writer's status first, so its result
    // covers the whole record.
    return WriteText(out, b, gui.profile);
}

HRESULT ReadUndo(IUndoBuffer* b, CGuiDescriptionData& gui)
{
    ByteReader in(b);
    uint8_t version = 0;
    in.U8(version) && in.I32(gui.location) && in.Guid(gui.commonGuiDescID);
    return ReadText(in, b, gui.profile);
}

HRESULT WriteUndo(IUndoBuffer* b, CFormTblViewTypeData& form)
{
    // The GUI description is a single child outside any list, so it gets its ID here instead of
    // through GiveIDs.
    if (form.gui->undo.id == 0)
        KV_TRY(b->NewObjectID(&form.gui->undo.id));
    ByteWriter out(b);
    out.U8(kFormUndoVersion);
    out.Guid(form.typeID);
    KV_TRY(WriteText(out, b, form.name));
    out.I32(int32_t(form.dataFormTypeIDs.size()));
    ByteWriter ids;  // the IDs go as one block
    for (const GUID& id : form.dataFormTypeIDs)
        ids.Guid(id);
    out.Raw(ids.Bytes().data(), ids.Bytes().size());
    out.I32(form.gui->undo.id);
    return out.Status();
}

HRESULT ReadUndo(IUndoBuffer* b, CFormTblViewTypeData& form)
{
    ByteReader in(b);
    uint8_t version = 0;
    in.U8(version) && in.Guid(form.typeID);
    KV_TRY(ReadText(in, b, form.name));
    int32_t count = 0;
    KV_TRY(in.Status());
    KV_TRY(ReadCount(in, count));
    // The IDs are gathered apart, so a record that breaks off leaves the form's previous list
    // unchanged.
    std::vector<GUID> ids;
    for (int32_t i = 0; i < count; ++i) {
        GUID id{};
        if (!in.Guid(id))
            return in.Status();
        ids.push_back(id);
    }
    form.dataFormTypeIDs = std::move(ids);
    // The form keeps its GUI object and takes over the recorded ID. LoadChildrenOf then looks the
    // description up under that ID, so this must happen before the walk goes down.
    in.I32(form.gui->undo.id);
    return in.Status();
}

// ---------------------------------------------------------------------------
// The walk

template <class Record>
HRESULT SaveChildren(IUndoBuffer* b, int flags, std::vector<std::shared_ptr<Record>>& list);
// Cells and GUI descriptions are the leaves that end the recursion. The other overloads lead from
// a record to its children, and SaveRecord picks the right one by the record's type.
HRESULT SaveChildrenOf(IUndoBuffer*, int, CCellTblViewTypeData&) { return S_OK; }
HRESULT SaveChildrenOf(IUndoBuffer*, int, CGuiDescriptionData&) { return S_OK; }
HRESULT SaveChildrenOf(IUndoBuffer* b, int flags, CLineTblViewTypeData& line) { return SaveChildren(b, flags, line.cells); }
HRESULT SaveChildrenOf(IUndoBuffer* b, int flags, CMasterTblViewTypeData& m) { return SaveChildren(b, flags, m.lines); }
// Declared ahead because the form overload below calls it before the SaveRecord template is known.
HRESULT SaveRecord(IUndoBuffer* b, int flags, CGuiDescriptionData& gui);
HRESULT SaveChildrenOf(IUndoBuffer* b, int flags, CFormTblViewTypeData& form) { return SaveRecord(b, flags, *form.gui); }

template <class Record>
HRESULT SaveRecord(IUndoBuffer* b, int flags, Record& record)
{
    if (record.undo.id == 0)
        KV_TRY(b->NewObjectID(&record.undo.id));
    // Without UNDO_SAVE_IF_MODIFIED the record is written in any case; with it, an unmodified one
    // is passed over. The walk below goes on either way, since a cell can have changed while its
    // line has not.
    if (!((flags & UNDO_SAVE_IF_MODIFIED) && !record.undo.modified)) {
        if (flags & UNDO_BEGIN_OBJECT)
            KV_TRY(b->BeginObject(record.undo.id));
        KV_TRY(WriteUndo(b, record));
        // Cleared only after the write succeeded, so a failed save leaves the record marked for
        // the next one.
        record.undo.modified = false;
    }
    return SaveChildrenOf(b, flags, record);
}
// The explicit template argument is needed: a plain call would prefer this overload and recurse
// without end.
HRESULT SaveRecord(IUndoBuffer* b, int flags, CGuiDescriptionData& gui) { return SaveRecord<CGuiDescriptionData>(b, flags, gui); }

template <class Record>
HRESULT SaveChildren(IUndoBuffer* b, int flags, std::vector<std::shared_ptr<Record>>& list)
{
    // Walks a copy of the list, which keeps the children alive and the loop valid should the list
    // change during a call.
    for (const auto& child : std::vector<std::shared_ptr<Record>>(list))
        KV_TRY(SaveRecord(b, flags, *child));
    return S_OK;
}

template <class Record>
HRESULT LoadChildren(IUndoStorage* s, int flags, std::vector<std::shared_ptr<Record>>& list);
HRESULT LoadChildrenOf(IUndoStorage*, int, CCellTblViewTypeData&) { return S_OK; }
HRESULT LoadChildrenOf(IUndoStorage*, int, CGuiDescriptionData&) { return S_OK; }
HRESULT LoadChildrenOf(IUndoStorage* s, int flags, CLineTblViewTypeData& line) { return LoadChildren(s, flags, line.cells); }
HRESULT LoadChildrenOf(IUndoStorage* s, int flags, CMasterTblViewTypeData& m) { return LoadChildren(s, flags, m.lines); }
HRESULT LoadRecord(IUndoStorage* s, int flags, CGuiDescriptionData& gui);
HRESULT LoadChildrenOf(IUndoStorage* s, int flags, CFormTblViewTypeData& form) { return LoadRecord(s, flags, *form.gui); }

template <class Record>
HRESULT LoadRecord(IUndoStorage* s, int flags, Record& record)
{
    // A record that the storage does not hold keeps its present state, unless UNDO_LOAD_ALWAYS
    // forces the read. Its children are still visited, as they may have stored records of their
    // own.
    if ((flags & UNDO_LOAD_ALWAYS) || s->HasObject(record.undo.id) == S_OK) {
        kv::ComPtr<IUndoBuffer> stored;
        KV_TRY(s->OpenObject(record.undo.id, &stored));
        if (!stored)
            return E_FAIL;
        KV_TRY(ReadUndo(stored, record));
        record.undo.modified = false;
    }
    // Must follow ReadUndo, which has just rebuilt the child list; walking earlier would load the
    // children of the state being left.
    return LoadChildrenOf(s, flags, record);
}
HRESULT LoadRecord(IUndoStorage* s, int flags, CGuiDescriptionData& gui) { return LoadRecord<CGuiDescriptionData>(s, flags, gui); }

template <class Record>
HRESULT LoadChildren(IUndoStorage* s, int flags, std::vector<std::shared_ptr<Record>>& list)
{
    for (const auto& child : std::vector<std::shared_ptr<Record>>(list)) {
        // The child's own flag is joined to those of the walk and handed down, so below a newly
        // made line the cells are read with UNDO_LOAD_ALWAYS too.
        const HRESULT hr = LoadRecord(s, flags | child->undo.loadFlags, *child);
        // Reset before the result is tested, so a failed load does not leave the request behind
        // for a later one.
        child->undo.loadFlags = 0;
        KV_TRY(hr);
    }
    return S_OK;
}

}  // namespace

HRESULT SaveTypesUndo(IUndoBuffer* b, int flags, TypeSet& types) noexcept
{
    if (!b)
        return E_INVALIDARG;
    return common::Guarded([&]() -> HRESULT {
        if (types.undoID == 0)
            KV_TRY(b->NewObjectID(&types.undoID));
        if (!((flags & UNDO_SAVE_IF_MODIFIED) && !types.modified)) {
            if (flags & UNDO_BEGIN_OBJECT)
                KV_TRY(b->BeginObject(types.undoID));
            // Both lists share one record, so their children need IDs before its first byte is
            // written.
            KV_TRY(GiveIDs(b, types.masters));
            KV_TRY(GiveIDs(b, types.forms));
            ByteWriter out(b);
            out.U8(kUndoVersion);
            WriteIDs(out, types.masters);
            WriteIDs(out, types.forms);
            KV_TRY(out.Status());
            types.modified = false;
        }
        // Runs even when the manager's own record was skipped, because its flag covers the lists
        // and not changes inside the records.
        KV_TRY(SaveChildren(b, flags, types.masters));
        return SaveChildren(b, flags, types.forms);
    });
}

HRESULT LoadTypesUndo(IUndoStorage* s, int flags, TypeSet& types) noexcept
{
    if (!s)
        return E_POINTER;
    return common::Guarded([&]() -> HRESULT {
        if ((flags & UNDO_LOAD_ALWAYS) || s->HasObject(types.undoID) == S_OK) {
            kv::ComPtr<IUndoBuffer> stored;
            KV_TRY(s->OpenObject(types.undoID, &stored));
            if (!stored)
                return E_FAIL;
            ByteReader in(stored.Get());
            uint8_t version = 0;
            in.U8(version);
            KV_TRY(in.Status());
            // The lists come back in the order they were saved, masters first. If the second one
            // fails, the masters are already replaced and types.modified is not cleared.
            KV_TRY(ReadIDs(in, types.masters));
            KV_TRY(ReadIDs(in, types.forms));
            types.modified = false;
        }
        // ReadIDs has only settled which objects exist; this walk fills the new ones and refreshes
        // the kept ones for which the storage has a record.
        KV_TRY(LoadChildren(s, flags, types.masters));
        return LoadChildren(s, flags, types.forms);
    });
}

}  // namespace tavrin::types
