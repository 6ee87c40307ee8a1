// A growable in-memory IStream of this library (initial values, undo
// records, clones); the field reads and writes over any IStream come from
// common/ByteIO.h.
#pragma once

#include "common/ByteIO.h"

#include <kvcom/object.h>
#include <kvstorage/storage.h>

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
