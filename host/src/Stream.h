// A growable in-memory IStream of this library (initial values, undo
// records, clones); the field reads and writes over any IStream come from
// common/ByteIO.h.
#pragma once

#include "common/ByteIO.h"

#include <kvcom/object.h>
#include <kvstorage/storage.h>

#include <kvcom/ptr.h>

#include <string>
#include <vector>

namespace kvhost {

class CMemoryStream : public kv::ComImpl<CMemoryStream, IStream> {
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

protected:
    ~CMemoryStream() override = default;

private:
    std::vector<BYTE> m_data;
    size_t m_pos = 0;
};

// A read-only window on `size` bytes of another stream from `start` on, read
// where they lie through a clone of that stream (so the other stream's
// position stays where it is). Reads answer like the memory stream's.
class CWindowStream : public kv::ComImpl<CWindowStream, IStream> {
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

protected:
    ~CWindowStream() override = default;

private:
    kv::ComPtr<IStream> m_source;  // a clone of its own
    uint64_t m_start;
    uint64_t m_size;
    uint64_t m_pos = 0;
    bool m_sourceAtPos = false;  // the source's position is m_start + m_pos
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
