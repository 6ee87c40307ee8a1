/*
 * Three streams share the IStream contract here: one over a growable byte vector, one that reads a
 * fixed range of another stream, and one that gathers small writes before passing them on. The two
 * reading kinds also lend their bytes through Peek, after which the caller moves the position with
 * Advance. The window keeps its own position, its buffer's range and the source's position apart,
 * and brings them together only when the buffer has to be filled or passed by. The writer's
 * buffered bytes belong before whatever the target does next, so its other calls flush first and
 * stop if that fails.
 */
#include "Stream.h"

#include "common/Guarded.h"
#include "common/StreamLength.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace kvhost {

namespace {

// A field's few bytes copied without a call: the readers and writers of a
// line tree move millions of them.
inline void CopyField(uint8_t* to, const uint8_t* from, ULONG n) noexcept
{
    // Each constant size lets the compiler turn memcpy into a plain load and store; the default
    // case covers the remaining lengths, 0 included.
    switch (n) {
    case 1: *to = *from; return;
    case 2: std::memcpy(to, from, 2); return;
    case 4: std::memcpy(to, from, 4); return;
    case 8: std::memcpy(to, from, 8); return;
    case 16: std::memcpy(to, from, 16); return;
    default: std::memcpy(to, from, n); return;
    }
}

}  // namespace

HRESULT CMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    // The position can lie past the end, since SetSize may shrink the data under it, so it is
    // compared before subtracting. With 10 bytes held, a read of 4 at position 8 gives 2 and at
    // position 12 gives 0. A short read still answers S_OK, so callers must look at the count.
    size_t n = m_pos < m_data.size() ? std::min<size_t>(cb, m_data.size() - m_pos) : 0;
    if (n)
        std::memcpy(pv, m_data.data() + m_pos, n);
    m_pos += n;
    if (pcbRead)
        *pcbRead = ULONG(n);
    return S_OK;
}

HRESULT CMemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    // Growing the vector can throw and this method is noexcept, so only the growth runs under
    // Guarded; the position and the bytes are touched after it has succeeded. A write past the end
    // leaves a gap of zeros: with 4 bytes held and the position at 6, writing 2 grows the data to
    // 8 and bytes 4 and 5 are 0.
    KV_TRY(common::Guarded([&] {
        if (m_pos + cb > m_data.size())
            m_data.resize(m_pos + cb);
        return S_OK;
    }, STG_E_MEDIUMFULL));
    if (cb)
        std::memcpy(m_data.data() + m_pos, pv, cb);
    m_pos += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CMemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept
{
    uint64_t p = 0;
    if (!common::SeekInMemory(m_pos, m_data.size(), move, origin, p))
        return STG_E_INVALIDFUNCTION;
    m_pos = size_t(p);
    if (newPos)
        newPos->QuadPart = p;
    return S_OK;
}

HRESULT CMemoryStream::SetSize(ULARGE_INTEGER size) noexcept
{
    KV_TRY(common::Guarded([&] {
        // Added bytes are zeros. The position is left alone even when the data now ends before it.
        m_data.resize(size_t(size.QuadPart));
        return S_OK;
    }, STG_E_MEDIUMFULL));
    return S_OK;
}

HRESULT CMemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                              ULARGE_INTEGER* pcbWritten) noexcept
{
    if (!pstm)
        return STG_E_INVALIDPOINTER;
    size_t avail = m_pos < m_data.size() ? m_data.size() - m_pos : 0;
    size_t n = std::min<uint64_t>(cb.QuadPart, avail);
    ULONG written = 0;
    HRESULT hr = pstm->Write(m_data.data() + m_pos, ULONG(n), &written);
    // The position moves by the bytes offered, whatever the target took; a caller sees the
    // difference by comparing the two counts, which are filled in on failure too.
    m_pos += n;
    if (pcbRead)
        pcbRead->QuadPart = n;
    if (pcbWritten)
        pcbWritten->QuadPart = written;
    return hr;
}

HRESULT CMemoryStream::Stat(STATSTG* st, DWORD) noexcept
{
    if (!st)
        return STG_E_INVALIDPOINTER;
    *st = STATSTG{};
    st->type = STGTY_STREAM;
    // Only the type and size are told. The name stays null whatever the flags ask, so the caller
    // has no string to free.
    st->cbSize.QuadPart = m_data.size();
    return S_OK;
}

HRESULT CMemoryStream::Clone(IStream** out) noexcept
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    CMemoryStream* p = nullptr;
    // The new stream gets its own copy of the bytes, so later writes to either one do not show in
    // the other.
    HRESULT hr = kv::CreateObject(&p, m_data);
    if (FAILED(hr))
        return hr;
    p->m_pos = m_pos;
    *out = p;
    return S_OK;
}

// The pointer leads straight into the vector, so it holds only until a Write or SetSize that
// reallocates it. The wanted length is ignored because all the remaining bytes are already in
// memory.
HRESULT CMemoryStream::Peek(ULONG, const uint8_t** bytes, ULONG* count) noexcept
{
    if (!bytes || !count)
        return E_POINTER;
    // At or past the end the answer is a null pointer with count 0 and S_OK, not an error.
    const size_t left = m_pos < m_data.size() ? m_data.size() - m_pos : 0;
    *bytes = left ? m_data.data() + m_pos : nullptr;
    *count = ULONG(std::min<size_t>(left, std::numeric_limits<ULONG>::max()));
    return S_OK;
}

HRESULT CWindowStream::ReadSource(uint64_t at, void* pv, ULONG cb, ULONG& got) noexcept
{
    got = 0;
    // Consecutive reads find the source already in place and skip the seek. Positions here count
    // from the window's start, and m_start is added only for the seek: with a start of 100, window
    // position 40 is source position 140.
    if (m_sourcePos != at) {
        LARGE_INTEGER to{};
        to.QuadPart = int64_t(m_start + at);
        HRESULT hr = m_source->Seek(to, STREAM_SEEK_SET, nullptr);
        if (FAILED(hr)) {
            m_sourcePos = UINT64_MAX;
            return hr;
        }
        m_sourcePos = at;
    }
    HRESULT hr = m_source->Read(pv, cb, &got);
    if (FAILED(hr)) {
        // After a failed read the source may be anywhere, so marking its position unknown makes
        // the next call seek. Clearing the count keeps a partial read from being taken for data.
        m_sourcePos = UINT64_MAX;
        got = 0;
        return hr;
    }
    m_sourcePos += got;
    return S_OK;
}

HRESULT CWindowStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    // Most reads are a field that the buffer holds whole.
    if (pv && m_pos >= m_bufferAt && m_pos - m_bufferAt < m_buffered && cb <= m_buffered - (m_pos - m_bufferAt)) {
        // The test subtracts rather than adds, so a large cb cannot overflow it. With the buffer
        // at 1000 holding 500 bytes and the position at 1200, a read of 300 is served here, while
        // 301 goes on to the loop.
        CopyField(static_cast<uint8_t*>(pv), m_buffer.get() + (m_pos - m_bufferAt), cb);
        m_pos += cb;
        if (pcbRead)
            *pcbRead = cb;
        return S_OK;
    }
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    ULONG n = m_pos < m_size ? ULONG(std::min<uint64_t>(cb, m_size - m_pos)) : 0;
    auto* out = static_cast<uint8_t*>(pv);
    ULONG done = 0;
    HRESULT hr = S_OK;
    while (done < n) {
        // What the buffer holds from the position on.
        if (m_pos >= m_bufferAt && m_pos < m_bufferAt + m_buffered) {
            // A read that straddles the buffer's end takes the held part first, and the next round
            // fetches the rest.
            const ULONG k = std::min<ULONG>(n - done, ULONG(m_bufferAt + m_buffered - m_pos));
            std::memcpy(out + done, m_buffer.get() + (m_pos - m_bufferAt), k);
            done += k;
            m_pos += k;
            continue;
        }
        ULONG got = 0;
        if (n - done >= kBufferBytes) {
            // A large read goes straight to its caller.
            if (FAILED(hr = ReadSource(m_pos, out + done, n - done, got)))
                break;
            done += got;
            m_pos += got;
        } else {
            // Refill starts the buffer at m_pos and copies nothing out; the next round does that.
            // Its byte count serves below as the sign of progress.
            if (FAILED(hr = Refill()))
                break;
            got = m_buffered;
        }
        // The source can end before the window's stated size does. Stopping here gives a short
        // read with S_OK instead of looping for ever.
        if (got == 0)
            break;
    }
    // The count is set on failure as well, and m_pos has already moved past exactly those bytes.
    if (pcbRead)
        *pcbRead = done;
    return hr;
}

HRESULT CWindowStream::Refill() noexcept
{
    if (!m_buffer) {
        m_buffer.reset(new (std::nothrow) uint8_t[kBufferBytes]);
        if (!m_buffer)
            return E_OUTOFMEMORY;
    }
    // The buffer is declared empty before the source is read, so a failure cannot leave old bytes
    // passing for those at the new position.
    m_buffered = 0;
    m_bufferAt = m_pos;
    if (m_pos >= m_size)
        return S_OK;
    ULONG got = 0;
    HRESULT hr = ReadSource(m_pos, m_buffer.get(), ULONG(std::min<uint64_t>(kBufferBytes, m_size - m_pos)), got);
    if (SUCCEEDED(hr))
        m_buffered = got;
    return hr;
}

HRESULT CWindowStream::Peek(ULONG want, const uint8_t** bytes, ULONG* count) noexcept
{
    if (!bytes || !count)
        return E_POINTER;
    *bytes = nullptr;
    *count = 0;
    if (m_pos >= m_size)
        return S_OK;
    want = ULONG(std::min<uint64_t>({want, kMostPeeked, m_size - m_pos}));
    const bool held = m_pos >= m_bufferAt && m_pos - m_bufferAt <= m_buffered;
    // The lent bytes must be contiguous, so a remainder that is too short is dropped and read
    // again from m_pos. With 65536 bytes buffered from 0, the position at 65530 and 20 wanted, the
    // 6 left do not do, and the source is sought back to 65530. A want of 0 still asks for one
    // byte, so a used-up buffer is refilled.
    if (!held || m_buffered - (m_pos - m_bufferAt) < std::max<ULONG>(want, 1)) {
        HRESULT hr = Refill();
        if (FAILED(hr))
            return hr;
    }
    // The pointer holds until the next refill. The count may exceed what was wanted, or fall short
    // of it where the source gives less, so the caller must go by the count.
    const ULONG at = ULONG(m_pos - m_bufferAt);
    *bytes = m_buffer.get() + at;
    *count = m_buffered - at;
    return S_OK;
}

HRESULT CWindowStream::Write(const void*, ULONG, ULONG* pcbWritten) noexcept
{
    if (pcbWritten)
        *pcbWritten = 0;
    return STG_E_ACCESSDENIED;
}

HRESULT CWindowStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept
{
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    // Offsets from the end use the window's size, not the source's. A position past the end is
    // accepted and reads nothing there; the buffer is kept, since Read and Peek check whether the
    // position lies in it.
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(m_pos) : int64_t(m_size);
    int64_t p = base + move.QuadPart;
    if (p < 0)
        return STG_E_INVALIDFUNCTION;
    m_pos = uint64_t(p);
    if (newPos)
        newPos->QuadPart = m_pos;
    return S_OK;
}

HRESULT CWindowStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                              ULARGE_INTEGER* pcbWritten) noexcept
{
    if (!pstm)
        return STG_E_INVALIDPOINTER;
    uint64_t left = std::min<uint64_t>(cb.QuadPart, m_pos < m_size ? m_size - m_pos : 0);
    uint64_t read = 0, written = 0;
    HRESULT hr = S_OK;
    BYTE buf[16384];
    while (left) {
        ULONG got = 0;
        // Going through Read uses up buffered bytes first and keeps the position in step.
        if (FAILED(hr = Read(buf, ULONG(std::min<uint64_t>(left, sizeof buf)), &got)) || got == 0)
            break;
        read += got;
        left -= got;
        ULONG put = 0;
        hr = pstm->Write(buf, got, &put);
        written += put;
        // A target that takes less than it was given ends the copy, even with a success code; the
        // position has then already passed the whole piece read.
        if (FAILED(hr) || put != got)
            break;
    }
    if (pcbRead)
        pcbRead->QuadPart = read;
    if (pcbWritten)
        pcbWritten->QuadPart = written;
    return hr;
}

HRESULT CWindowStream::Stat(STATSTG* st, DWORD) noexcept
{
    if (!st)
        return STG_E_INVALIDPOINTER;
    *st = STATSTG{};
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = m_size;
    return S_OK;
}

HRESULT CWindowStream::Clone(IStream** out) noexcept
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    *out = nullptr;
    kv::ComPtr<IStream> source;
    // Each window needs a source of its own, because ReadSource relies on nobody else moving it.
    // The new window starts with no buffer and an unknown source position, so its first read from
    // the source seeks.
    HRESULT hr = m_source->Clone(&source);
    if (FAILED(hr))
        return hr;
    CWindowStream* p = nullptr;
    if (FAILED(hr = kv::CreateObject(&p, std::move(source), m_start, m_size)))
        return hr;
    p->m_pos = m_pos;
    *out = p;
    return S_OK;
}

CBufferedWriter::CBufferedWriter(kv::ComPtr<IStream> target) noexcept : m_target(std::move(target))
{
    if (m_target && m_target->QueryInterface(common::IStreamRoom::iid, m_targetRoom.PutVoid()) != S_OK)
        m_targetRoom = nullptr;
}

CBufferedWriter::~CBufferedWriter()
{
    Flush();
}

HRESULT CBufferedWriter::Flush() noexcept
{
    if (m_buffered == 0)
        return S_OK;
    const ULONG n = m_buffered;
    // The count is cleared before the write, so bytes whose write failed are not sent again by a
    // later flush or by the release; part of them may already be in the target.
    m_buffered = 0;
    return WriteExact(m_target.Get(), m_buffer.get(), n);
}

HRESULT CBufferedWriter::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    // Most writes are a field that fits beside what is buffered.
    if (pv && m_buffer && cb <= kBufferBytes - m_buffered && cb < kBufferBytes) {
        // The buffer may become exactly full here without being flushed: 65530 bytes plus 6 make
        // 65536, and the next write that does not fit sends them on.
        CopyField(m_buffer.get() + m_buffered, static_cast<const uint8_t*>(pv), cb);
        m_buffered += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    // Earlier small writes must reach the target before this large one, or the bytes would change
    // order.
    if (cb >= kBufferBytes) {
        HRESULT hr = Flush();
        return FAILED(hr) ? hr : m_target->Write(pv, cb, pcbWritten);
    }
    if (!m_buffer) {
        m_buffer.reset(new (std::nothrow) uint8_t[kBufferBytes]);
        // Without memory for a buffer the write goes straight to the target: slower, with the same
        // bytes in the same order.
        if (!m_buffer)
            return m_target->Write(pv, cb, pcbWritten);
    }
    // One flush is enough, since cb is below kBufferBytes by now and fits an empty buffer.
    if (m_buffered + cb > kBufferBytes) {
        HRESULT hr = Flush();
        if (FAILED(hr))
            return hr;
    }
    if (cb)
        std::memcpy(m_buffer.get() + m_buffered, pv, cb);
    m_buffered += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CBufferedWriter::ReserveRoom(ULONG want, uint8_t** room, ULONG* count) noexcept
{
    if (!room || !count)
        return E_POINTER;
    *room = nullptr;
    *count = 0;
    // Cleared first, so that a CommitRoom after a failed or buffer-backed reservation is not
    // passed to the target.
    m_roomInTarget = false;
    if (m_targetRoom) {
        // What is buffered goes first; the target's room then holds the
        // fields where they stay.
        HRESULT hr = Flush();
        if (FAILED(hr))
            return hr;
        if (SUCCEEDED(m_targetRoom->ReserveRoom(want, room, count)) && *room &&
            *count >= std::min(want, kMostLent)) {
            m_roomInTarget = true;
            return S_OK;
        }
        // A target that lends none (a stream written into its file as it
        // grows) takes the buffer's writes from now on, a few large ones.
        m_targetRoom = nullptr;
        *room = nullptr;
        *count = 0;
    }
    if (!m_buffer) {
        m_buffer.reset(new (std::nothrow) uint8_t[kBufferBytes]);
        if (!m_buffer)
            return E_OUTOFMEMORY;
    }
    // Room counts as enough once it reaches the smaller of want and kMostLent, so a caller asking
    // for more must check the count it gets.
    if (kBufferBytes - m_buffered < std::min(want, kMostLent)) {
        HRESULT hr = Flush();
        if (FAILED(hr))
            return hr;
    }
    *room = m_buffer.get() + m_buffered;
    *count = kBufferBytes - m_buffered;
    return S_OK;
}

// Must follow the ReserveRoom it belongs to, with no other call on the stream between them: the
// lent room starts at m_buffered, and a Write would put its own bytes there. n is not checked and
// must not exceed the lent count.
void CBufferedWriter::CommitRoom(ULONG n) noexcept
{
    if (m_roomInTarget) {
        m_roomInTarget = false;
        m_targetRoom->CommitRoom(n);
    } else
        m_buffered += n;
}

HRESULT CBufferedWriter::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    HRESULT hr = Flush();
    if (FAILED(hr)) {
        if (pcbRead)
            *pcbRead = 0;
        return hr;
    }
    return m_target->Read(pv, cb, pcbRead);
}

HRESULT CBufferedWriter::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept
{
    // Seeking from the current position or the end is right only once the buffered bytes are in
    // the target. With the target at 100 and 10 bytes buffered, asking for the position must give
    // 110.
    HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_target->Seek(move, origin, newPos);
}

HRESULT CBufferedWriter::SetSize(ULARGE_INTEGER size) noexcept
{
    HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_target->SetSize(size);
}

HRESULT CBufferedWriter::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                ULARGE_INTEGER* pcbWritten) noexcept
{
    HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_target->CopyTo(pstm, cb, pcbRead, pcbWritten);
}

HRESULT CBufferedWriter::Commit(DWORD flags) noexcept
{
    HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_target->Commit(flags);
}

HRESULT CBufferedWriter::Revert() noexcept
{
    HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_target->Revert();
}

HRESULT CBufferedWriter::Stat(STATSTG* st, DWORD flags) noexcept
{
    HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_target->Stat(st, flags);
}

HRESULT CBufferedWriter::Clone(IStream** out) noexcept
{
    // The clone comes from the target itself and has no buffer of this kind in front of it.
    HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_target->Clone(out);
}

HRESULT NewWindowStream(IStream* source, uint64_t size, IStream** out) noexcept
{
    if (!source || !out)
        return E_POINTER;
    *out = nullptr;
    ULARGE_INTEGER start{};
    LARGE_INTEGER zero{}, skip{};
    skip.QuadPart = int64_t(size);
    kv::ComPtr<IStream> clone;
    HRESULT hr;
    // The start is noted before the source is moved. Where the clone stands does not matter, since
    // the window seeks to absolute positions. If creating the window fails afterwards, the source
    // has already moved past the bytes.
    if (FAILED(hr = source->Seek(zero, STREAM_SEEK_CUR, &start)) || FAILED(hr = source->Clone(&clone)) ||
        FAILED(hr = source->Seek(skip, STREAM_SEEK_CUR, nullptr)))
        return hr;
    CWindowStream* p = nullptr;
    if (FAILED(hr = kv::CreateObject(&p, std::move(clone), start.QuadPart, size)))
        return hr;
    *out = p;
    return S_OK;
}

HRESULT NewMemoryStream(std::vector<BYTE> data, IStream** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CMemoryStream* p = nullptr;
    HRESULT hr = kv::CreateObject(&p, std::move(data));
    if (SUCCEEDED(hr))
        *out = p;
    return hr;
}

}  // namespace kvhost
