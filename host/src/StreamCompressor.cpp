/*
 * Packs written data into independent zlib blocks on an inner stream, or unpacks such blocks as
 * they are read; the direction is fixed when the stream is made. Both directions share one data
 * buffer and one packed buffer: writing fills the data buffer and flushes it when full, reading
 * empties it and then loads the next block. The first failure in a block is kept and stops further
 * reads, writes and commits, because the inner stream may then stand in the middle of a block.
 */
#include "StreamCompressor.h"

#include "common/ByteIO.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kvhost {

namespace {

constexpr uint8_t kCompressedStreamVersion = 1;

}  // namespace

// compressBound gives zlib's worst case for a full block. It sizes the output buffer when packing
// and is the largest packed length accepted when reading.
const uint32_t kMaxPackedBlock = uint32_t(compressBound(kCompressedBlockSize));

CCompressedStream::CCompressedStream(IStream* inner, bool writing) : m_inner(inner), m_writing(writing)
{
    // Reserving both buffers at their largest here means that the later resizes and inserts in
    // noexcept methods stay within capacity and do not allocate.
    m_packed.reserve(kMaxPackedBlock);
    m_data.reserve(kCompressedBlockSize);
}

HRESULT CCompressedStream::FinalConstruct() noexcept
{
    if (m_writing)
        return common::WriteExact(m_inner.Get(), &kCompressedStreamVersion, 1);
    uint8_t version = 0;
    KV_TRY(common::ReadExact(m_inner.Get(), &version, 1));
    return version == kCompressedStreamVersion ? S_OK : STG_E_DOCFILECORRUPT;
}

void CCompressedStream::FinalRelease() noexcept
{
    // After a failure no end mark is written, so a stream cut off in a block is not closed as if
    // it were complete.
    if (!m_writing || FAILED(m_failure))
        return;
    if (SUCCEEDED(FlushBlock()))
        common::WriteLE32(m_inner.Get(), 0);
}

HRESULT CCompressedStream::FlushBlock() noexcept
{
    // An empty block must not be written: its length of 0 would read as the end mark.
    if (m_data.empty())
        return S_OK;
    m_packed.resize(kMaxPackedBlock);
    uLongf packed = kMaxPackedBlock;
    if (compress2(m_packed.data(), &packed, m_data.data(), uLong(m_data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return m_failure = E_FAIL;
    // A block is its data length, its packed length, then the packed bytes. Writing 100000 bytes
    // and releasing the stream gives blocks of 65536 and 34464, then the closing 0.
    HRESULT hr = common::WriteLE32(m_inner.Get(), uint32_t(m_data.size()));
    if (SUCCEEDED(hr))
        hr = common::WriteLE32(m_inner.Get(), uint32_t(packed));
    if (SUCCEEDED(hr))
        hr = common::WriteExact(m_inner.Get(), m_packed.data(), ULONG(packed));
    if (FAILED(hr))
        return m_failure = hr;
    m_data.clear();
    return S_OK;
}

HRESULT CCompressedStream::NextBlock() noexcept
{
    uint32_t length = 0, packed = 0;
    HRESULT hr = common::ReadLE32(m_inner.Get(), length);
    if (FAILED(hr))
        return m_failure = hr;
    m_data.clear();
    m_at = 0;
    // The end mark is a lone zero length with no packed length after it, so reading must stop here
    // and leave whatever follows in the inner stream.
    if (length == 0) {
        m_ended = true;
        return S_OK;
    }
    // Lengths come from the stream, so they are checked before they size a buffer; this also keeps
    // the resizes within the reserved capacity.
    if (length > kCompressedBlockSize)
        return m_failure = STG_E_DOCFILECORRUPT;
    if (FAILED(hr = common::ReadLE32(m_inner.Get(), packed)))
        return m_failure = hr;
    if (packed == 0 || packed > kMaxPackedBlock)
        return m_failure = STG_E_DOCFILECORRUPT;
    m_packed.resize(packed);
    if (FAILED(hr = common::ReadExact(m_inner.Get(), m_packed.data(), packed)))
        return m_failure = hr;
    m_data.resize(length);
    uLongf unpacked = length;
    // The block must unpack to exactly the stated length. Clearing the data on a mismatch keeps
    // half-unpacked bytes from being handed out.
    if (uncompress(m_data.data(), &unpacked, m_packed.data(), packed) != Z_OK || unpacked != length) {
        m_data.clear();
        return m_failure = STG_E_DOCFILECORRUPT;
    }
    return S_OK;
}

HRESULT CCompressedStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    if (m_writing)
        return STG_E_ACCESSDENIED;
    if (FAILED(m_failure))
        return m_failure;
    auto* out = static_cast<uint8_t*>(pv);
    ULONG done = 0;
    while (done < cb) {
        // Also true before the first read, when both are 0, so the first block is loaded only on
        // demand.
        if (m_at == m_data.size()) {
            if (m_ended)
                break;
            // The caller gets the failure with a count of 0, even if earlier blocks already filled
            // part of its buffer; m_position does not count those bytes.
            if (HRESULT hr = NextBlock(); FAILED(hr))
                return hr;
            continue;
        }
        const size_t n = std::min<size_t>(cb - done, m_data.size() - m_at);
        std::memcpy(out + done, m_data.data() + m_at, n);
        m_at += n;
        done += ULONG(n);
    }
    m_position += done;
    if (pcbRead)
        *pcbRead = done;
    return S_OK;
}

HRESULT CCompressedStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    if (!m_writing)
        return STG_E_ACCESSDENIED;
    if (FAILED(m_failure))
        return m_failure;
    const auto* in = static_cast<const uint8_t*>(pv);
    ULONG done = 0;
    while (done < cb) {
        // There is room for at least one byte each round, because a full block is flushed at once
        // below. With 65000 bytes waiting, a write of 1000 puts 536 in this block and 464 in the
        // next.
        const size_t n = std::min<size_t>(cb - done, kCompressedBlockSize - m_data.size());
        m_data.insert(m_data.end(), in + done, in + done + n);
        done += ULONG(n);
        if (m_data.size() == kCompressedBlockSize)
            if (HRESULT hr = FlushBlock(); FAILED(hr))
                return hr;
    }
    m_position += done;
    if (pcbWritten)
        *pcbWritten = done;
    return S_OK;
}

HRESULT CCompressedStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept
{
    if (origin != STREAM_SEEK_CUR || move.QuadPart != 0)
        return STG_E_INVALIDFUNCTION;
    if (position)
        position->QuadPart = m_position;
    return S_OK;
}

HRESULT CCompressedStream::Commit(DWORD flags) noexcept
{
    if (!m_writing)
        return S_OK;
    if (FAILED(m_failure))
        return m_failure;
    // This closes the current block early, so frequent commits make small blocks that pack less
    // well. No end mark is written, and writing may go on afterwards.
    KV_TRY(FlushBlock());
    return m_inner->Commit(flags);
}

HRESULT CStreamCompressor::Init(IStream* inner, IStream** out, int mode) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!inner || (mode != SCM_READ && mode != SCM_WRITE))
        return E_INVALIDARG;
    if (m_initialised)
        return E_UNEXPECTED;
    HRESULT hr = kv::CreateInstance<CCompressedStream>(IID_IStream, reinterpret_cast<void**>(out), inner,
                                                       mode == SCM_WRITE);
    // A failed attempt leaves the flag clear, so Init may be called again.
    m_initialised = SUCCEEDED(hr);
    return hr;
}

}  // namespace kvhost
