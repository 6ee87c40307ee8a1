// CStreamCompressor: an IStream in front of another stream that packs what is
// written into blocks of the block LZW codec, or unpacks them when read
// (FORMATS.md, "Compressed block stream"). It never holds more than one block
// of data and one of packed bytes, whatever the stream's length.
#pragma once

#include "PellixInterfaces.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <vector>

namespace pellix {

// Data bytes of one block, and the most its packed form may take.
inline constexpr size_t kBlockDataSize = 0x4000;
inline constexpr size_t kBlockPackedSize = 0x8000;

class CStreamCompressor : public kv::ComImpl<CStreamCompressor, IStreamCompressor, IStream> {
public:
    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    // IStreamCompressor
    HRESULT Init(IStream* inner, IStream** stream, int mode) noexcept override;

    // IStream
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) noexcept override { return E_FAIL; }
    HRESULT SetSize(ULARGE_INTEGER) noexcept override { return E_FAIL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override { return E_FAIL; }
    HRESULT Commit(DWORD grfCommitFlags) noexcept override;
    HRESULT Revert() noexcept override { return E_FAIL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_FAIL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_FAIL; }
    HRESULT Stat(STATSTG*, DWORD) noexcept override { return E_FAIL; }
    HRESULT Clone(IStream**) noexcept override { return E_FAIL; }

protected:
    ~CStreamCompressor() override = default;

private:
    bool IsOpenFor(CompressorMode mode) const noexcept { return m_initialised && !m_closed && m_mode == mode; }
    HRESULT FlushBlock() noexcept;
    HRESULT LoadBlock() noexcept;

    CompressorMode m_mode = CompressorMode::Read;
    bool m_initialised = false;
    bool m_closed = false;
    kv::ComPtr<IStream> m_inner;
    std::vector<uint8_t> m_data;    // kBlockDataSize
    std::vector<uint8_t> m_packed;  // kBlockPackedSize
    size_t m_waiting = 0;           // write: data bytes not yet flushed
    size_t m_blockLength = 0;       // read: unpacked length of the current block
    size_t m_left = 0;              // read: its bytes not yet read
};

}  // namespace pellix
