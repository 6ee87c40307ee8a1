// The undo driver of the tests: one record per object ID, written and read
// back through IUndoBuffer and IUndoStorage as the host's driver does, and
// open to look at (its bytes, how often an object was begun or opened, the
// largest single read). Strings are kept inline, UTF-16 with a terminating
// zero.
#pragma once

#include "idl/Undo.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace common::testing {

class RecordingUndo : public kv::ComImpl<RecordingUndo, IUndoBuffer, IUndoStorage> {
public:
    // IDs are handed out from firstID on.
    explicit RecordingUndo(int firstID = 1) noexcept : m_nextID(firstID) {}

    // IUndoBuffer: writes go to the object begun or opened last (object 0
    // before any), reads come from it; a read past a record's end fails.
    HRESULT NewObjectID(int* id) noexcept override;
    HRESULT BeginObject(int id) noexcept override;
    HRESULT Read(void* pv, ULONG cb) noexcept override;
    HRESULT ReadString(LPWSTR* text) noexcept override;
    HRESULT Write(const void* pv, ULONG cb) noexcept override;
    HRESULT WriteString(LPCWSTR text) noexcept override;
    // IUndoStorage: HasObject tells a record holding bytes; OpenObject opens
    // any record that was begun, also an empty one.
    HRESULT HasObject(int id) noexcept override;
    HRESULT OpenObject(int id, IUndoBuffer** buffer) noexcept override;

    // The record of an object (empty when it has none).
    std::vector<uint8_t>& Record(int id) { return m_records[id]; }
    // The record of the object begun last.
    std::vector<uint8_t>& Current() { return m_records[m_current]; }
    bool Has(int id) const { return m_records.count(id) > 0; }
    // Reading starts again at the start of the current record.
    void Rewind() noexcept { m_pos = 0; }
    // Forgets every record and count; IDs go on.
    void Clear();

    int idsGiven = 0;      // NewObjectID calls
    int begun = 0;         // BeginObject calls
    int opened = 0;        // OpenObject calls that found a record
    ULONG largestRead = 0;
    bool failWrites = false;  // every write then fails with STG_E_MEDIUMFULL

protected:
    ~RecordingUndo() override = default;

private:
    std::map<int, std::vector<uint8_t>> m_records;
    std::vector<std::u16string> m_strings;  // what ReadString handed out
    int m_nextID;
    int m_current = 0;
    size_t m_pos = 0;
};

// A new driver (a failed creation fails the test).
kv::ComPtr<RecordingUndo> NewRecordingUndo(int firstID = 1);

}  // namespace common::testing
