/*
 * Implements IStream over a byte vector with a single position that Read, Write and Seek share, so
 * bytes just written can be read back only after a seek or Rewind to their start.
 */
#include "MemStream.h"

#include <algorithm>
#include <cstring>

namespace ostrel::test {

kv::ComPtr<CMemStream> CMemStream::Make(std::vector<uint8_t> bytes)
{
    CMemStream* p = nullptr;
    kv::CreateObject(&p, std::move(bytes));
    kv::ComPtr<CMemStream> s;
    s.Attach(p);
    return s;
}

HRESULT CMemStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    // A position past the end reads nothing. It is tested first because the unsigned subtraction
    // would wrap.
    size_t n = m_Pos < m_Bytes.size() ? std::min<size_t>(cb, m_Bytes.size() - m_Pos) : 0;
    if (n)
        std::memcpy(pv, m_Bytes.data() + m_Pos, n);
    m_Pos += n;
    if (pcbRead)
        *pcbRead = ULONG(n);
    return n == cb ? S_OK : S_FALSE;
}

HRESULT CMemStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    // Writing past the end zero-fills the gap: with 4 bytes held and the position at 6, writing 2
    // gives 8 bytes.
    if (m_Pos + cb > m_Bytes.size())
        m_Bytes.resize(m_Pos + cb);
    if (cb)
        std::memcpy(m_Bytes.data() + m_Pos, pv, cb);
    m_Pos += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CMemStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept
{
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(m_Pos) : int64_t(m_Bytes.size());
    int64_t pos = base + move.QuadPart;
    // A refused move leaves the position as it was, while a move past the end is allowed.
    if (pos < 0)
        return STG_E_INVALIDFUNCTION;
    m_Pos = size_t(pos);
    if (newPos)
        newPos->QuadPart = m_Pos;
    return S_OK;
}

HRESULT CMemStream::SetSize(ULARGE_INTEGER size) noexcept
{
    m_Bytes.resize(size_t(size.QuadPart));
    return S_OK;
}

HRESULT CMemStream::Stat(STATSTG* st, DWORD) noexcept
{
    if (!st)
        return E_INVALIDARG;
    *st = {};
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = m_Bytes.size();
    return S_OK;
}

}  // namespace ostrel::test
