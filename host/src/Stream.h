// A growable in-memory IStream of this library (initial values, undo
// records, clones); the field reads and writes over any IStream come from
// common/ByteIO.h.
#pragma once

#include "common/ByteIO.h"

#include <kvcom/object.h>
#include <kvstorage/storage.h>

#include <kvcom/ptr.h>

#include <memory>
#include <string>
#include <vector>

namespace kvhost {

class CMemoryStream : public kv::ComImpl<CMemoryStream, IStream, common::IStreamBytes> {
public:
    explicit CMemoryStream(std::vector<BYTE> data = {}) : m_data(std::move(data)) {}
    const std::vector<BYTE>& Data() const noexcept { return m_data; }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept override;
    HRESULT SetSize(ULARGE_INTEGER size) noexcept override;
    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) noexcept override;
    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* st, DWORD flags) noexcept override;
    HRESULT Clone(IStream** out) noexcept override;
    HRESULT Peek(ULONG want, const uint8_t** bytes, ULONG* count) noexcept override;
    void Advance(ULONG n) noexcept override { m_pos += n; }

protected:
    ~CMemoryStream() override = default;

private:
    std::vector<BYTE> m_data;
    size_t m_pos = 0;
};

// A read-only window on `size` bytes of another stream from `start` on, read
// where they lie through a clone of that stream (so the other stream's
// position stays where it is). Reads answer like the memory stream's. A
// line tree is read from a window field by field: small reads are served
// from a buffer filled by reads of kBufferBytes, so that each field does not
// cost a read of the source, and the buffer is lent to readers that take
// their fields from memory (common::IStreamBytes).
class CWindowStream : public kv::ComImpl<CWindowStream, IStream, common::IStreamBytes> {
public:
    CWindowStream(kv::ComPtr<IStream> source, uint64_t start, uint64_t size) noexcept
        : m_source(std::move(source)), m_start(start), m_size(size)
    {
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    HRESULT Write(const void*, ULONG, ULONG* pcbWritten) noexcept override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept override;
    HRESULT SetSize(ULARGE_INTEGER) noexcept override { return STG_E_ACCESSDENIED; }
    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) noexcept override;
    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* st, DWORD flags) noexcept override;
    HRESULT Clone(IStream** out) noexcept override;
    HRESULT Peek(ULONG want, const uint8_t** bytes, ULONG* count) noexcept override;
    void Advance(ULONG n) noexcept override { m_pos += n; }

protected:
    ~CWindowStream() override = default;

private:
    static constexpr ULONG kBufferBytes = 64 * 1024;

    // Reads from the source at window position `at` (moving the source there first).
    HRESULT ReadSource(uint64_t at, void* pv, ULONG cb, ULONG& got) noexcept;
    // Fills the buffer from the position on.
    HRESULT Refill() noexcept;

    kv::ComPtr<IStream> m_source;  // a clone of its own
    uint64_t m_start;
    uint64_t m_size;
    uint64_t m_pos = 0;
    uint64_t m_sourcePos = UINT64_MAX;  // the window position the source is at; UINT64_MAX: unknown
    // Bytes of the window from m_bufferAt on, m_buffered of them (made on the first small read).
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_bufferAt = 0;
    ULONG m_buffered = 0;
};

// Writes into another stream through a buffer: a line tree is written field
// by field, and the target then takes a few writes of kBufferBytes instead of
// one per field. Flush() writes what is buffered and answers its failure; a
// write that fills the buffer answers the failure of its flush. Every other
// call flushes first and then is the target's; the buffer is flushed on
// release too, where a failure can no longer be told: the writer calls Flush().
// Writers that lay out their fields in place borrow room (common::IStreamRoom):
// the target's own where it lends some, so that their bytes are copied once,
// else the buffer's free room.
class CBufferedWriter : public kv::ComImpl<CBufferedWriter, IStream, common::IStreamRoom> {
public:
    explicit CBufferedWriter(kv::ComPtr<IStream> target) noexcept;

    HRESULT Flush() noexcept;

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept override;
    HRESULT SetSize(ULARGE_INTEGER size) noexcept override;
    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) noexcept override;
    HRESULT Commit(DWORD flags) noexcept override;
    HRESULT Revert() noexcept override;
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* st, DWORD flags) noexcept override;
    HRESULT Clone(IStream** out) noexcept override;
    HRESULT ReserveRoom(ULONG want, uint8_t** room, ULONG* count) noexcept override;
    void CommitRoom(ULONG n) noexcept override;

protected:
    ~CBufferedWriter() override;

private:
    static constexpr ULONG kBufferBytes = 64 * 1024;

    kv::ComPtr<IStream> m_target;
    kv::ComPtr<common::IStreamRoom> m_targetRoom;  // null: the target lends no room
    std::unique_ptr<uint8_t[]> m_buffer;           // made on the first small write
    ULONG m_buffered = 0;
    bool m_roomInTarget = false;  // the room lent last is the target's
};

// A window on the next `size` bytes of `source` (from its position), which
// is moved past them.
HRESULT NewWindowStream(IStream* source, uint64_t size, IStream** out) noexcept;

// A new memory stream, positioned at its start, holding `data`.
HRESULT NewMemoryStream(std::vector<BYTE> data, IStream** out) noexcept;

// Field reads and writes over any IStream are the shared ones.
using common::ReadExact;
using common::ReadText;
using common::ReadValue;
using common::WriteExact;
using common::WriteText;
using common::WriteValue;

}  // namespace kvhost
