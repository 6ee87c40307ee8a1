// Memory streams for the tests, made by CreateStreamOnHGlobal as any code
// would make one: a stream holding given bytes, and the bytes a stream holds;
// a stream that lends its bytes and room as the plan file's streams do; and
// a new compound file kept in memory.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include "common/ByteIO.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace common::testing {

// A new memory stream holding `bytes`, positioned at its start.
kv::ComPtr<IStream> StreamOf(const std::vector<uint8_t>& bytes);
// The bytes from the stream's position to its end; the position moves there.
std::vector<uint8_t> Rest(IStream* stream);
// Every byte of the stream; its position is left at the end.
std::vector<uint8_t> AllBytes(IStream* stream);
// Moves the position to the start.
void Rewind(IStream* stream);
// The position from the start.
uint64_t Position(IStream* stream);
// Every byte of the stream; its position is kept.
std::vector<uint8_t> Contents(IStream* stream);

// A stream over bytes in memory that lends them to its readers and lends
// room to its writers, never more than the least it may.
class CLendingStream : public kv::ComImpl<CLendingStream, IStream, common::IStreamBytes, common::IStreamRoom> {
public:
    explicit CLendingStream(std::vector<uint8_t> bytes = {}) : m_bytes(std::move(bytes)) {}
    const std::vector<uint8_t>& Bytes() const noexcept { return m_bytes; }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override
    {
        const ULONG n = ULONG(std::min<size_t>(cb, m_bytes.size() - std::min(m_pos, m_bytes.size())));
        if (n)
            std::memcpy(pv, m_bytes.data() + m_pos, n);
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override
    {
        if (m_pos + cb > m_bytes.size())
            m_bytes.resize(m_pos + cb);
        if (cb)
            std::memcpy(m_bytes.data() + m_pos, pv, cb);
        m_pos += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept override
    {
        const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(m_pos) : int64_t(m_bytes.size());
        m_pos = size_t(base + move.QuadPart);
        if (newPos)
            newPos->QuadPart = m_pos;
        return S_OK;
    }
    HRESULT Stat(STATSTG* st, DWORD) noexcept override
    {
        *st = STATSTG{};
        st->cbSize.QuadPart = m_bytes.size();
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) noexcept override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) noexcept override { return E_NOTIMPL; }

    HRESULT Peek(ULONG want, const uint8_t** bytes, ULONG* count) noexcept override
    {
        const size_t left = m_bytes.size() - std::min(m_pos, m_bytes.size());
        *count = ULONG(std::min<size_t>(want, left));
        *bytes = m_bytes.data() + std::min(m_pos, m_bytes.size());
        return S_OK;
    }
    void Advance(ULONG n) noexcept override { m_pos += n; }
    HRESULT ReserveRoom(ULONG want, uint8_t** room, ULONG* count) noexcept override
    {
        m_room.assign(want, 0xEE);
        *room = m_room.data();
        *count = want;
        return S_OK;
    }
    void CommitRoom(ULONG n) noexcept override { Write(m_room.data(), n, nullptr); }

protected:
    ~CLendingStream() override = default;

private:
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_room;
    size_t m_pos = 0;
};

// A new lending stream holding `bytes`, positioned at its start.
kv::ComPtr<IStream> LendingStreamOf(std::vector<uint8_t> bytes);

// A new, empty compound file over memory bytes, open for reading and writing.
kv::ComPtr<IStorage> NewMemoryStorage();

}  // namespace common::testing
