#include "Stream.h"

#include <algorithm>
#include <cstring>

namespace kvhost {

HRESULT CMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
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
    try {
        if (m_pos + cb > m_data.size())
            m_data.resize(m_pos + cb);
    } catch (...) {
        return STG_E_MEDIUMFULL;
    }
    if (cb)
        std::memcpy(m_data.data() + m_pos, pv, cb);
    m_pos += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CMemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept
{
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(m_pos) : int64_t(m_data.size());
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    int64_t p = base + move.QuadPart;
    if (p < 0)
        return STG_E_INVALIDFUNCTION;
    m_pos = size_t(p);
    if (newPos)
        newPos->QuadPart = uint64_t(p);
    return S_OK;
}

HRESULT CMemoryStream::SetSize(ULARGE_INTEGER size) noexcept
{
    try {
        m_data.resize(size_t(size.QuadPart));
    } catch (...) {
        return STG_E_MEDIUMFULL;
    }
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
    st->cbSize.QuadPart = m_data.size();
    return S_OK;
}

HRESULT CMemoryStream::Clone(IStream** out) noexcept
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    CMemoryStream* p = nullptr;
    HRESULT hr = kv::CreateObject(&p, m_data);
    if (FAILED(hr))
        return hr;
    p->m_pos = m_pos;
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
