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

HRESULT CWindowStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    const ULONG n = m_pos < m_size ? ULONG(std::min<uint64_t>(cb, m_size - m_pos)) : 0;
    if (n == 0)
        return S_OK;
    if (!m_sourceAtPos) {
        LARGE_INTEGER to{};
        to.QuadPart = int64_t(m_start + m_pos);
        HRESULT hr = m_source->Seek(to, STREAM_SEEK_SET, nullptr);
        if (FAILED(hr))
            return hr;
        m_sourceAtPos = true;
    }
    ULONG got = 0;
    HRESULT hr = m_source->Read(pv, n, &got);
    if (FAILED(hr)) {
        m_sourceAtPos = false;
        return hr;
    }
    m_pos += got;
    if (pcbRead)
        *pcbRead = got;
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
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(m_pos) : int64_t(m_size);
    int64_t p = base + move.QuadPart;
    if (p < 0)
        return STG_E_INVALIDFUNCTION;
    if (uint64_t(p) != m_pos)
        m_sourceAtPos = false;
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
        if (FAILED(hr = Read(buf, ULONG(std::min<uint64_t>(left, sizeof buf)), &got)) || got == 0)
            break;
        read += got;
        left -= got;
        ULONG put = 0;
        hr = pstm->Write(buf, got, &put);
        written += put;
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
