// CStreamOnHeap: a plain in-memory IStream over one zero-filled block that
// grows as it is written, for packed and unpacked line data. The owner keeps
// the object (it is not reference-counted) and may fill the block directly.
#pragma once

#include <kvcom/unknown.h>
#include <kvstorage/storage.h>

#include <cstdint>
#include <vector>

namespace pellix {

class CStreamOnHeap final : public IStream {
public:
    // A block of `size` zero bytes; IsValid() tells whether it could be had.
    explicit CStreamOnHeap(size_t size) noexcept;
    CStreamOnHeap(const CStreamOnHeap&) = delete;
    CStreamOnHeap& operator=(const CStreamOnHeap&) = delete;
    virtual ~CStreamOnHeap() = default;

    bool IsValid() const noexcept { return m_valid; }
    // The block, its usable size, the current position and the end of what
    // the block holds (the largest position written). An owner that fills the
    // block directly sets that end with SetDataEnd.
    uint8_t* Data() noexcept { return m_block.data(); }
    size_t Size() const noexcept { return m_block.size(); }
    size_t Position() const noexcept { return m_position; }
    void SetPosition(size_t position) noexcept { m_position = position; }
    size_t DataEnd() const noexcept { return m_dataEnd; }
    void SetDataEnd(size_t end) noexcept;

    // IUnknown: the owner destroys the object; nothing is counted.
    HRESULT QueryInterface(REFIID, void** ppv) noexcept override;
    ULONG AddRef() noexcept override { return 1; }
    ULONG Release() noexcept override { return 1; }

    // IStream
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) noexcept override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT Revert() noexcept override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) noexcept override { return E_NOTIMPL; }

private:
    // Twice the size, else 1 MiB more, else 4096 bytes more; the contents
    // stay and the new part is zero.
    bool Grow() noexcept;

    std::vector<uint8_t> m_block;
    size_t m_position = 0;
    size_t m_dataEnd = 0;
    bool m_valid = false;
};

}  // namespace pellix
