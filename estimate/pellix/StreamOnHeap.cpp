/*
 * Serves reads and writes from one block of memory with a shared position. m_dataEnd marks how far
 * the block holds real data: Write moves it forward, SetDataEnd sets it for an owner that filled
 * the block directly, and Read stops there. A failed first allocation is kept in m_valid and makes
 * Read and Write answer E_OUTOFMEMORY.
 */
#include "StreamOnHeap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pellix {

CStreamOnHeap::CStreamOnHeap(size_t size) noexcept
{
    try {
        m_block.resize(size);
        m_valid = true;
    } catch (const std::bad_alloc&) {
        m_valid = false;
    }
}

void CStreamOnHeap::SetDataEnd(size_t end) noexcept
{
    m_dataEnd = std::min(end, m_block.size());
}

HRESULT CStreamOnHeap::QueryInterface(REFIID, void** ppv) noexcept
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CStreamOnHeap::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    if (!m_valid)
        return E_OUTOFMEMORY;
    if (!pv && cb)
        return E_INVALIDARG;
    // Only what was put into the block is handed out; past it the count
    // comes up short.
    const size_t available = m_position < m_dataEnd ? m_dataEnd - m_position : 0;
    const size_t n = std::min<size_t>(cb, available);
    if (n)
        std::memcpy(pv, m_block.data() + m_position, n);
    m_position += n;
    if (pcbRead)
        *pcbRead = ULONG(n);
    return S_OK;
}

HRESULT CStreamOnHeap::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!m_valid)
        return E_OUTOFMEMORY;
    if (!pv && cb)
        return E_INVALIDARG;
    // Growing may move the block, so a pointer taken from Data() before a write must be fetched
    // again.
    while (m_position + cb > m_block.size())
        if (!Grow())
            return E_OUTOFMEMORY;
    if (cb)
        std::memcpy(m_block.data() + m_position, pv, cb);
    m_position += cb;
    m_dataEnd = std::max(m_dataEnd, m_position);
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

bool CStreamOnHeap::Grow() noexcept
{
    const size_t size = m_block.size();
    for (size_t grown : {size * 2, size + 0x100000, size + 4096}) {
        // Skips a step that gains nothing: for an empty block doubling gives 0, so the next size,
        // 1 MiB, is tried. A sum that wraps round is skipped here too.
        if (grown <= size)
            continue;
        try {
            m_block.resize(grown);
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    return false;
}

}  // namespace pellix
