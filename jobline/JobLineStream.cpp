// The job line stream, version 15 written, versions 0 to 15 read. An
// external format: every field in its place, little-endian, no padding. The
// fields are listed in JobLineFields.h; the sub-lines stand between the
// conflict type and the comment, each after its class ID.
#include "JobLineFields.h"

#include <algorithm>

namespace brask {

HRESULT CJobLine::Save(IStream* pStream, IDataCache* pDataCache) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    // A sub-line count that the 16-bit field cannot hold would make the
    // stream unreadable: refuse before writing anything.
    if (m_SubLines.size() > 0xFFFF)
        return E_FAIL;
    // The sub-lines' objects are fetched while the job's own fields are written.
    for (const SSubLine& s : m_SubLines)
        ostrel::PrefetchLine(s.line.Get());
    CStreamFieldWriter w(pStream);
    uint8_t v = kJobLineRecordVersion;
    KV_TRY(TransferLeadingFields(w, v));
    KV_TRY(w.Stream().U16(uint16_t(m_SubLines.size())));
    SSubLine* const subLinesEnd = m_SubLines.end();
    for (SSubLine* next = m_SubLines.begin(); next != subLinesEnd;) {
        SSubLine& s = *next++;
        if (next != subLinesEnd)
            ostrel::PrefetchLine(next->line.Get());
        if (!s.line)
            return E_FAIL;
        CLSID clsid{};
        KV_TRY(s.line->GetClassID(&clsid));
        KV_TRY(w.Stream().GuidOrIndex(pDataCache, clsid));
        KV_TRY(w.Stream().Flush());
        KV_TRY(s.line->Save(pStream, pDataCache));
    }
    KV_TRY(TransferTrailingFields(w, v));
    return w.Stream().Flush();
}

HRESULT CJobLine::Load(IStream* pStream, IDataCache* pDataCache) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    ostrel::CLoadDepth depth;
    if (depth.TooDeep())
        return E_FAIL;
    SRefreshCellsOnExit refresh{this};
    CStreamFieldReader r(pStream);
    uint8_t v = 0;
    KV_TRY(TransferLeadingFields(r, v));
    ClearSubLines();
    uint16_t k = 0;
    KV_TRY(r.Reader().U16(k));
    // Room for the sub-lines the stream counts, up to a bound a damaged
    // count cannot make costly; past it the list grows as it reads.
    constexpr uint16_t kMostReserved = 256;
    m_SubLines.Reserve(std::min(k, kMostReserved));
    for (uint16_t i = 0; i < k; ++i) {
        CLSID clsid{};
        KV_TRY(r.Reader().GuidOrIndex(pDataCache, clsid));
        KV_TRY(AppendSubLineFromStream(clsid, r.Reader().Stream(), pDataCache));
    }
    return TransferTrailingFields(r, v);
}

}  // namespace brask
