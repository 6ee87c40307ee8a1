/*
 * Puts framed LZW blocks on an inner stream, or takes them off it. Init comes first and fixes the
 * direction; the header byte passes there, and each block after it is a 32-bit packed length
 * followed by that many bytes. Write gathers plain bytes in m_data and has FlushBlock pack them
 * through m_packed; Read goes the other way, draining m_data and calling LoadBlock when it is
 * empty. Commit sends out what is still waiting and closes the object, after which Read and Write
 * answer E_FAIL.
 */
#include "StreamCompressor.h"

#include "model/BlockLzw.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"

#include <algorithm>
#include <cstring>

namespace pellix {

namespace {
constexpr uint8_t kHeaderByte = 0;
}  // namespace

HRESULT CStreamCompressor::FinalConstruct() noexcept
{
    return common::Guarded([&] {
        m_data.resize(kBlockDataSize);
        m_packed.resize(kBlockPackedSize);
        return S_OK;
    });
}

void CStreamCompressor::FinalRelease() noexcept
{
    // A writer released without Commit still leaves its last block; nobody
    // is left to hear whether that worked.
    if (IsOpenFor(CompressorMode::Write))
        (void)FlushBlock();
    m_inner = nullptr;
}

HRESULT CStreamCompressor::Init(IStream* inner, IStream** stream, int mode) noexcept
{
    if (!inner || !stream)
        return E_INVALIDARG;
    if (m_initialised || m_closed)
        return E_FAIL;
    if (mode != int(CompressorMode::Read) && mode != int(CompressorMode::Write))
        return E_INVALIDARG;
    m_mode = CompressorMode(mode);
    *stream = static_cast<IStream*>(this);
    AddRef();
    m_inner = inner;
    m_initialised = true;
    // The header byte says nothing a reader needs: what the transfer answers
    // shows with the first block.
    uint8_t header = kHeaderByte;
    ULONG moved = 0;
    if (m_mode == CompressorMode::Write)
        (void)m_inner->Write(&header, 1, &moved);
    else
        (void)m_inner->Read(&header, 1, &moved);
    return S_OK;
}

HRESULT CStreamCompressor::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    if (!IsOpenFor(CompressorMode::Read))
        return E_FAIL;
    if (!pv)
        return E_INVALIDARG;
    auto* out = static_cast<uint8_t*>(pv);
    size_t done = 0;
    while (done < cb) {
        // Running out of blocks is a failure too: a caller asking for 100 bytes when 40 remain
        // gets E_FAIL with 40 in pcbRead.
        if (m_left == 0 && FAILED(LoadBlock())) {
            if (pcbRead)
                *pcbRead = ULONG(done);
            return E_FAIL;
        }
        const size_t n = std::min(size_t(cb) - done, m_left);
        // The unread bytes lie at the end of the block: with 100 unpacked and 30 left, copying
        // starts at offset 70.
        std::memcpy(out + done, m_data.data() + (m_blockLength - m_left), n);
        m_left -= n;
        done += n;
    }
    if (pcbRead)
        *pcbRead = cb;
    return S_OK;
}

HRESULT CStreamCompressor::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    if (!IsOpenFor(CompressorMode::Write))
        return E_FAIL;
    if (!pv)
        return E_INVALIDARG;
    auto* in = static_cast<const uint8_t*>(pv);
    size_t left = cb;
    // A full buffer waits for more data or Commit: the last block is never
    // an empty one after a full one.
    while (left > kBlockDataSize - m_waiting) {
        // Starting empty, a write of 20000 bytes flushes one block of 16384 and leaves 3616
        // waiting; a write of exactly 16384 flushes nothing yet.
        const size_t n = kBlockDataSize - m_waiting;
        std::memcpy(m_data.data() + m_waiting, in, n);
        m_waiting = kBlockDataSize;
        in += n;
        left -= n;
        if (FAILED(FlushBlock())) {
            if (pcbWritten)
                *pcbWritten = ULONG(cb - left);
            return E_FAIL;
        }
    }
    std::memcpy(m_data.data() + m_waiting, in, left);
    m_waiting += left;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CStreamCompressor::Commit(DWORD) noexcept
{
    if (!m_initialised || m_closed)
        return E_FAIL;
    if (m_mode == CompressorMode::Write && FAILED(FlushBlock()))
        return E_FAIL;
    m_closed = true;
    return S_OK;
}

HRESULT CStreamCompressor::FlushBlock() noexcept
{
    const auto packed = LzwCompress({m_data.data(), m_waiting}, m_packed);
    if (!packed || *packed == 0)
        return E_FAIL;
    KV_TRY(common::WriteLE32(m_inner.Get(), uint32_t(*packed)));
    KV_TRY(common::WriteExact(m_inner.Get(), m_packed.data(), ULONG(*packed)));
    // Reset last, so that a failed write does not drop the waiting data.
    m_waiting = 0;
    return S_OK;
}

HRESULT CStreamCompressor::LoadBlock() noexcept
{
    uint32_t packedLength = 0;
    KV_TRY(common::ReadLE32(m_inner.Get(), packedLength));
    // The length comes from the stream, so it is held against the size of m_packed before
    // ReadExact fills that buffer.
    if (packedLength > kBlockPackedSize)
        return E_FAIL;
    KV_TRY(common::ReadExact(m_inner.Get(), m_packed.data(), packedLength));
    const auto unpacked = LzwDecompress({m_packed.data(), packedLength}, m_data);
    // An empty block is refused, so each success gives Read at least one byte to hand out.
    if (!unpacked || *unpacked == 0)
        return E_FAIL;
    m_blockLength = *unpacked;
    m_left = *unpacked;
    return S_OK;
}

}  // namespace pellix
