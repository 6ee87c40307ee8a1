#include "TestSupport.h"

#include <algorithm>
#include <cstring>

namespace brask::test {

HRESULT CMemStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    const size_t n = std::min<size_t>(cb, m_Data.size() - std::min(m_Pos, m_Data.size()));
    if (n)
        std::memcpy(pv, m_Data.data() + m_Pos, n);
    m_Pos += n;
    if (pcbRead)
        *pcbRead = ULONG(n);
    return n == cb ? S_OK : S_FALSE;
}

HRESULT CMemStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    if (m_Pos + cb > m_Data.size())
        m_Data.resize(m_Pos + cb);
    if (cb)
        std::memcpy(m_Data.data() + m_Pos, pv, cb);
    m_Pos += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CMemStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept
{
    int64_t base = dwOrigin == STREAM_SEEK_SET ? 0 : dwOrigin == STREAM_SEEK_CUR ? int64_t(m_Pos) : int64_t(m_Data.size());
    int64_t pos = base + dlibMove.QuadPart;
    if (pos < 0)
        return STG_E_INVALIDFUNCTION;
    m_Pos = size_t(pos);
    if (plibNewPosition)
        plibNewPosition->QuadPart = m_Pos;
    return S_OK;
}

HRESULT CMemStream::Stat(STATSTG* pstatstg, DWORD) noexcept
{
    std::memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = m_Data.size();
    return S_OK;
}

HRESULT CUndoRecord::NewObjectID(int* piID) noexcept
{
    *piID = nextID++;
    return S_OK;
}

HRESULT CUndoRecord::BeginObject(int iID) noexcept
{
    current = iID;
    records[iID].clear();
    return S_OK;
}

HRESULT CUndoRecord::Write(const void* pv, ULONG cb) noexcept
{
    auto& r = records[current];
    const auto* p = static_cast<const uint8_t*>(pv);
    r.insert(r.end(), p, p + cb);
    return S_OK;
}

HRESULT CUndoRecord::WriteString(LPCWSTR pwc) noexcept
{
    const std::u16string s = pwc ? std::u16string(pwc) : std::u16string();
    const uint32_t n = uint32_t(s.size());
    Write(&n, 4);
    return Write(s.data(), n * 2);
}

HRESULT CUndoRecord::Read(void* pv, ULONG cb) noexcept
{
    if (readPos + cb > reading.size())
        return E_FAIL;
    std::memcpy(pv, reading.data() + readPos, cb);
    readPos += cb;
    return S_OK;
}

HRESULT CUndoRecord::ReadString(LPWSTR* ppwc) noexcept
{
    uint32_t n = 0;
    if (FAILED(Read(&n, 4)) || readPos + size_t(n) * 2 > reading.size())
        return E_FAIL;
    std::u16string s(n, u'\0');
    std::memcpy(s.data(), reading.data() + readPos, size_t(n) * 2);
    readPos += size_t(n) * 2;
    strings.push_back(std::move(s));
    *ppwc = strings.back().data();
    return S_OK;
}

HRESULT CUndoStore::HasObject(int iID) noexcept
{
    return m_Written->records.count(iID) ? S_OK : S_FALSE;
}

HRESULT CUndoStore::OpenObject(int iID, IUndoBuffer** ppBuffer) noexcept
{
    auto it = m_Written->records.find(iID);
    if (it == m_Written->records.end())
        return E_FAIL;
    kv::ComPtr<CUndoRecord> reader;
    kv::CreateObject(reader.ReleaseAndGetAddressOf());
    reader->reading = it->second;
    ++opened;
    *ppBuffer = reader.Detach();
    return S_OK;
}

kv::ComPtr<CJobLine> NewJobLine()
{
    kv::ComPtr<CJobLine> line;
    kv::CreateObject(line.ReleaseAndGetAddressOf());
    return line;
}

kv::ComPtr<CMemStream> SaveToStream(CJobLine* line, IDataCache* cache)
{
    kv::ComPtr<CMemStream> s;
    kv::CreateObject(s.ReleaseAndGetAddressOf());
    line->Save(s.Get(), cache);
    s->Rewind();
    return s;
}

}  // namespace brask::test
