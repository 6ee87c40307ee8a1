// The undo side of an object behind IPersistUndo: its ID with the undo driver,
// whether it changed since its last record, and the bookkeeping around
// SaveUndo and LoadUndo.
#pragma once

#include "common/ByteIO.h"
#include "common/Guarded.h"
#include "idl/Undo.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <vector>

namespace common {

struct UndoSlot {
    int id = 0;
    bool modified = true;  // set at construction: the first record is always written

    // IPersistUndo::GetUndoID: the ID, taken from the buffer when there is
    // none yet and a buffer is given (0 otherwise).
    HRESULT GetID(IUndoBuffer* buffer, int* out) noexcept
    {
        if (!out)
            return E_INVALIDARG;
        if (id == 0 && buffer) {
            HRESULT hr = buffer->NewObjectID(&id);
            if (FAILED(hr))
                return hr;
        }
        *out = id;
        return S_OK;
    }
    HRESULT SetID(int v) noexcept
    {
        id = v;
        return S_OK;
    }

    // IPersistUndo::SaveUndo around the object's record: takes an ID first.
    // When the flags ask only for a change and there was none, nothing is
    // written and the answer is `unchanged`. Otherwise the object is begun
    // when the flags say so, write(buffer) puts the record, and a record
    // written whole clears `modified`.
    template <class Write>
    HRESULT Save(IUndoBuffer* buffer, int flags, Write&& write, HRESULT unchanged = S_OK) noexcept
    {
        if (!buffer)
            return E_INVALIDARG;
        int own = 0;
        HRESULT hr = GetID(buffer, &own);
        if (FAILED(hr))
            return hr;
        if ((flags & UNDO_SAVE_IF_MODIFIED) && !modified)
            return unchanged;
        if ((flags & UNDO_BEGIN_OBJECT) && FAILED(hr = buffer->BeginObject(own)))
            return hr;
        if (FAILED(hr = Guarded([&] { return write(buffer); })))
            return hr;
        modified = false;
        return S_OK;
    }

    // IPersistUndo::LoadUndo around the object's record: E_POINTER for a
    // null storage; S_OK without reading when the storage keeps no record for
    // the ID and the flags do not ask to read anyway. Otherwise the record is
    // opened and read(record) answers; it also decides what `modified`
    // becomes.
    template <class Read>
    HRESULT Load(IUndoStorage* storage, int flags, Read&& read) noexcept
    {
        if (!storage)
            return E_POINTER;
        if (!(flags & UNDO_LOAD_ALWAYS) && storage->HasObject(id) != S_OK)
            return S_OK;
        kv::ComPtr<IUndoBuffer> record;
        HRESULT hr = storage->OpenObject(id, &record);
        if (FAILED(hr))
            return hr;
        if (!record)
            return E_FAIL;
        return Guarded([&] { return read(record.Get()); });
    }

    // The same for an object whose whole record is one block: bytes(v) fills
    // the block to save, take(v) takes back a block read whole.
    template <class Bytes>
    HRESULT SaveBlock(IUndoBuffer* buffer, int flags, Bytes&& bytes, HRESULT unchanged = S_OK) noexcept
    {
        return Save(
            buffer, flags,
            [&](IUndoBuffer* record) {
                std::vector<uint8_t> v;
                HRESULT hr = bytes(v);
                return FAILED(hr) ? hr : WriteBlock(record, v);
            },
            unchanged);
    }
    template <class Take>
    HRESULT LoadBlock(IUndoStorage* storage, int flags, Take&& take) noexcept
    {
        return Load(storage, flags, [&](IUndoBuffer* record) {
            std::vector<uint8_t> v;
            HRESULT hr = ReadBlock(record, v);
            return FAILED(hr) ? hr : take(v);
        });
    }
};

}  // namespace common
