// The job line's sub-lines: the line library's CSubLineList (the methods
// forward to it through KV_LINE_FACES) under the job line's rules. Every
// direct sub-line counts as a job without being asked, requests aimed further
// down and moves one level up go to job lines only, a sub-line added by a
// script runs no "OnCreate" script, and scripts may delete job lines only.
#include "JobLine.h"

namespace brask {

namespace {

const ostrel::SSubLineRules kJobLineRules{IID_IPlanJobLine, kJobLineTypeName, false, false, IID_IPlanJobLine};

}  // namespace

ostrel::SSubLineOwner CJobLine::SubLineOwner() noexcept
{
    return ostrel::SSubLineOwner{AsLine(), m_pLineSite.Get(), m_dwCookie, m_LineID,
                                 SiteObjectAsLineSite(), m_Undo.modified, kJobLineRules};
}

void CJobLine::ClearSubLines() noexcept
{
    for (SSubLine& s : m_SubLines.Replace({}))
        s.line->SetSite(nullptr, 0);
}

HRESULT CJobLine::AppendSubLineFromStream(const CLSID& clsid, IStream* pStream, IDataCache* pDataCache) noexcept
{
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_CREATE | ISS_LOAD | ISS_INSERT;
    iss.clsid = clsid;
    iss.pStream = pStream;
    iss.pDataCache = pDataCache;
    iss.iPos = ISP_LAST;
    return InsertSubLine(&iss);
}

}  // namespace brask
