// StreamCompressor ("Stavel4.StreamCompressor"): a stream in front of another
// whose bytes the inner stream keeps as zlib-packed blocks (FORMATS.md,
// "Compressed stream"). The compressor hands out a stream of its own; a
// written stream's last block and end mark reach the inner stream when that
// stream is released. At most one block of data and one packed block are
// held, whatever the length.
#pragma once

#include "idl/Host.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <cstdint>
#include <vector>

namespace kvhost {

// Data bytes of one block; its packed form never exceeds kMaxPackedBlock.
inline constexpr uint32_t kCompressedBlockSize = 0x10000;
extern const uint32_t kMaxPackedBlock;

class CCompressedStream : public kv::ComImpl<CCompressedStream, IStream> {
public:
    explicit CCompressedStream(IStream* inner, bool writing);
    // Write: the version byte. Read: the version byte checked.
    HRESULT FinalConstruct() noexcept;
    // Write: the last block and the end mark (failures cannot be told here:
    // Commit first to learn them).
    void FinalRelease() noexcept;

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
    // Only the position: offset 0 from STREAM_SEEK_CUR (bytes of data so far).
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept override;
    HRESULT SetSize(ULARGE_INTEGER) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    // Write: the data so far as a block, then the inner stream's Commit.
    HRESULT Commit(DWORD flags) noexcept override;
    HRESULT Revert() noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    // The data's length is not known before its end: no size to tell.
    HRESULT Stat(STATSTG*, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT Clone(IStream**) noexcept override { return E_NOTIMPL; }

protected:
    ~CCompressedStream() override = default;

private:
    HRESULT FlushBlock() noexcept;
    HRESULT NextBlock() noexcept;

    kv::ComPtr<IStream> m_inner;
    const bool m_writing;
    std::vector<uint8_t> m_data;    // write: data waiting; read: the current block
    std::vector<uint8_t> m_packed;  // one packed block
    size_t m_at = 0;                // read: next byte of m_data
    bool m_ended = false;           // read: the end mark was met
    HRESULT m_failure = S_OK;       // the first failure, answered by every later call
    uint64_t m_position = 0;        // data bytes read or written
};

class CStreamCompressor : public kv::ComImpl<CStreamCompressor, IStreamCompressor> {
public:
    // Once per compressor: E_UNEXPECTED after the first success.
    HRESULT Init(IStream* inner, IStream** out, int mode) noexcept override;

protected:
    ~CStreamCompressor() override = default;

private:
    bool m_initialised = false;
};

}  // namespace kvhost
