// Calendar view types in the undo buffer.
#include "model/CalViewTypesUndo.h"

#include "common/Guarded.h"

#include <kvcom/ptr.h>

#include <algorithm>

namespace orvane {

namespace {

// Saves the list of types to the undo buffer and brings it back. Saving writes the manager's
// record of undo IDs first and then one record per type through SaveType; loading rebuilds the
// list from those IDs and then fills each entry through LoadType. The undoID of a type ties the
// two kinds of record together, and its modified flag decides whether a save limited to changes
// writes it. The forcedLoadMark carries a decision from the rebuild to the loop that reads the
// types.
HRESULT SaveType(SCalViewType& type, IUndoBuffer* buffer, int flags) noexcept
{
    HRESULT hr = S_OK;
    if (type.undoID == 0 && FAILED(hr = buffer->NewObjectID(&type.undoID)))
        return hr;
    // Tested before BeginObject, so an unchanged type opens no record of its own.
    if ((flags & UNDO_SAVE_IF_MODIFIED) && !type.modified)
        return S_OK;
    if ((flags & UNDO_BEGIN_OBJECT) && FAILED(hr = buffer->BeginObject(type.undoID)))
        return hr;
    common::ByteWriter out(buffer);
    out.U8(kCalViewTypeVersion);
    out.Guid(type.typeID);
    // The string below goes straight to the buffer, past the writer, so a failure of the first
    // fields is caught before it.
    if (FAILED(out.Status()))
        return out.Status();
    // Copying the name can throw, and an exception leaving this noexcept function would end the
    // process, so it becomes E_OUTOFMEMORY.
    KV_TRY(common::Guarded([&] {
        const std::u16string name = type.name;
        if (FAILED(hr = buffer->WriteString(name.c_str())))
            return hr;
        return S_OK;
    }, E_OUTOFMEMORY));
    out.Guid(type.dataFormTypeID);
    out.Guid(type.calPropID);
    out.Guid(type.startDatePropID);
    out.Guid(type.finishDatePropID);
    if (FAILED(out.Status()))
        return out.Status();
    // Cleared only after the last field is written, so a type whose save failed still counts as
    // changed.
    type.modified = false;
    return S_OK;
}

HRESULT LoadType(SCalViewType& type, IUndoStorage* storage, int flags) noexcept
{
    // Without the load-always flag, a type that has no stored record keeps its present values.
    if (!(flags & UNDO_LOAD_ALWAYS) && storage->HasObject(type.undoID) != S_OK)
        return S_OK;
    kv::ComPtr<IUndoBuffer> record;
    HRESULT hr = storage->OpenObject(type.undoID, &record);
    if (FAILED(hr))
        return hr;
    if (!record)
        return E_FAIL;
    common::ByteReader in(record.Get());
    // The fields gather in a copy, so a failed read leaves the type as it was, and its undoID
    // stays with it.
    SCalViewType read = type;
    uint8_t version = 0;
    if (!in.U8(version) || !in.Guid(read.typeID))
        return in.Status();
    LPWSTR name = nullptr;
    if (FAILED(hr = record->ReadString(&name)))
        return hr;
    KV_TRY(common::Guarded([&] {
        read.name = name ? std::u16string(name) : std::u16string();
        return S_OK;
    }, E_OUTOFMEMORY));
    if (!in.Guid(read.dataFormTypeID) || !in.Guid(read.calPropID) || !in.Guid(read.startDatePropID) ||
        !in.Guid(read.finishDatePropID))
        return in.Status();
    // The values now equal the stored record, so a save limited to changes may pass over this
    // type.
    read.modified = false;
    type = std::move(read);
    return S_OK;
}

}  // namespace

HRESULT SaveCalViewTypesUndo(common::UndoSlot& manager, CCalViewTypeList& list, IUndoBuffer* buffer,
                             int flags) noexcept
{
    if (!buffer)
        return E_INVALIDARG;
    HRESULT hr = manager.Save(buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteWriter out(record);
        out.U8(kCalViewTypeVersion);
        out.I32(int32_t(list.Types().size()));
        for (const CalViewTypePtr& t : list.Types()) {
            HRESULT assigned = S_OK;
            // A type new to the list has ID 0 and needs its real one now, because this record is
            // what finds it again on load.
            if (t->undoID == 0 && FAILED(assigned = record->NewObjectID(&t->undoID)))
                return assigned;
            out.I32(t->undoID);
        }
        return out.Status();
    });
    if (FAILED(hr))
        return hr;
    for (const CalViewTypePtr& t : list.Types())
        if (FAILED(hr = SaveType(*t, buffer, flags)))
            return hr;
    return S_OK;
}

HRESULT LoadCalViewTypesUndo(common::UndoSlot& manager, CCalViewTypeList& list, IUndoStorage* storage,
                             int flags) noexcept
{
    if (!storage)
        return E_POINTER;
    HRESULT hr = manager.Load(storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0;
        int32_t count = 0;
        if (!in.U8(version) || !in.I32(count))
            return in.Status();
        // All IDs are read before the list is touched, so a record cut short leaves the list
        // alone.
        std::vector<int> ids;
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            if (!in.I32(id))
                return in.Status();
            ids.push_back(id);
        }
        // The list holds 5 and 7 and the record says 7, 9: the object of 7 is kept, 9 is made
        // anew, and 5 drops out.
        std::vector<CalViewTypePtr> current = list.Types();
        CCalViewTypeList rebuilt;
        for (int id : ids) {
            const auto held = std::find_if(current.begin(), current.end(),
                                           [&](const CalViewTypePtr& t) { return t && t->undoID == id; });
            if (held != current.end()) {
                rebuilt.Append(std::move(*held));
                // Erasing the emptied entry means one held object is matched by one ID at most.
                current.erase(held);
                continue;
            }
            // A type this list no longer has: read from its own record.
            auto type = std::make_shared<SCalViewType>();
            type->undoID = id;
            // The new object has nothing but defaults, so its values must be read even when the
            // caller's flags would skip it.
            type->forcedLoadMark = UNDO_LOAD_ALWAYS;
            rebuilt.Append(std::move(type));
        }
        // The rebuilt list already shares the kept records, so clearing does not destroy them.
        list.Clear();
        for (const CalViewTypePtr& t : rebuilt.Types())
            list.Append(t);
        manager.modified = false;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    for (const CalViewTypePtr& t : list.Types()) {
        hr = LoadType(*t, storage, flags | t->forcedLoadMark);
        t->forcedLoadMark = 0;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace orvane
