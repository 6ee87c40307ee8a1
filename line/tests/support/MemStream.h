// A memory stream for tests and the fuzz target: bytes in a vector.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <cstdint>
#include <vector>

namespace ostrel::test {

// Owns its bytes and position, so a test can pass it as an IStream and afterwards inspect both
// directly.
class CMemStream : public kv::ComImpl<CMemStream, IStream> {
public:
    CMemStream() = default;
    explicit CMemStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    static kv::ComPtr<CMemStream> Make(std::vector<uint8_t> bytes = {});

    // Refers to the live vector: a later Write or SetSize shows through it and may invalidate
    // pointers into its data.
    const std::vector<uint8_t>& Bytes() const noexcept { return m_Bytes; }
    size_t Position() const noexcept { return m_Pos; }
    void Rewind() noexcept { m_Pos = 0; }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept override;
    HRESULT SetSize(ULARGE_INTEGER size) noexcept override;
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    // Writes land in the vector at once, so nothing is pending here.
    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* st, DWORD flags) noexcept override;
    HRESULT Clone(IStream**) noexcept override { return E_NOTIMPL; }

protected:
    // Protected, so a stream can't live on the stack or be deleted directly from outside.
    ~CMemStream() override = default;

private:
    std::vector<uint8_t> m_Bytes;
    // May exceed m_Bytes.size() after Seek or SetSize; Read then returns no bytes.
    size_t m_Pos = 0;
};

}  // namespace ostrel::test
