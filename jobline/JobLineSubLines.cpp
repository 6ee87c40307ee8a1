// The job line's sub-lines: the line library's CSubLineList under the job
// line's rules. Every direct sub-line counts as a job without being asked,
// requests aimed further down and moves one level up go to job lines only, a
// sub-line added by a script runs no "OnCreate" script, and scripts may
// delete job lines only.
#include "JobLine.h"

namespace brask {

namespace {

const ostrel::SSubLineRules kJobLineRules{IID_IPlanJobLine, kJobLineTypeName, false, false, IID_IPlanJobLine};

}  // namespace

ostrel::SSubLineOwner CJobLine::SubLineOwner() noexcept
{
    return ostrel::SSubLineOwner{AsLine(), m_pLineSite.Get(), m_dwCookie,  m_LineID,
                                 SiteObjectAsLineSite(), m_bModified, kJobLineRules};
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

HRESULT CJobLine::GetSubLineCount(GUID guidTypeID, int* piCount, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLineCount(guidTypeID, piCount, bOnlyFirstLevel);
}

HRESULT CJobLine::GetSubLineIDs(GUID guidTypeID, tagCAUUID* pIDs, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLineIDs(guidTypeID, pIDs, bOnlyFirstLevel);
}

HRESULT CJobLine::GetSubLines(GUID guidTypeID, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLines(guidTypeID, pLines, bOnlyFirstLevel);
}

HRESULT CJobLine::GetSubLineCountByTypeName(const OLECHAR* pwcTypeName, int* piCount, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLineCountByTypeName(SubLineOwner(), pwcTypeName, piCount, bOnlyFirstLevel);
}

HRESULT CJobLine::GetSubLinesByTypeName(const OLECHAR* pwcTypeName, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLinesByTypeName(SubLineOwner(), pwcTypeName, pLines, bOnlyFirstLevel);
}

HRESULT CJobLine::GetSubLine(GUID guidID, ILine** ppLine) noexcept
{
    if (!ppLine)
        return E_POINTER;
    *ppLine = nullptr;
    if (FindInCache(guidID, ppLine) == S_OK)
        return S_OK;
    return m_SubLines.GetSubLine(guidID, ppLine);
}

HRESULT CJobLine::InsertSubLine(INSERT_SUBLINE_STRUCT* pISS) noexcept
{
    ostrel::SSubLineOwner o = SubLineOwner();
    return m_SubLines.InsertSubLine(o, pISS);
}

HRESULT CJobLine::RemoveSubLine(GUID guidID, ILine** ppLine) noexcept
{
    ostrel::SSubLineOwner o = SubLineOwner();
    return m_SubLines.RemoveSubLine(o, guidID, ppLine);
}

HRESULT CJobLine::MoveSubLine(GUID guidID, GUID guidPosID, int iPos) noexcept
{
    ostrel::SSubLineOwner o = SubLineOwner();
    return m_SubLines.MoveSubLine(o, guidID, guidPosID, iPos);
}

HRESULT CJobLine::ChangeLineLevel(GUID guidLineID, int bDir, int bTestOnly) noexcept
{
    ostrel::SSubLineOwner o = SubLineOwner();
    return m_SubLines.ChangeLineLevel(o, guidLineID, bDir, bTestOnly);
}

HRESULT CJobLine::RemoveAllSubLines() noexcept
{
    return m_SubLines.RemoveAllSubLines();
}

HRESULT CJobLine::get_SubLines(VARIANT varType, _ILines** ppLines) noexcept
{
    return m_SubLines.get_SubLines(SubLineOwner(), varType, ppLines);
}

HRESULT CJobLine::AddSubLine(BSTR bstrTypeName, int iPos, VARIANT varPosLine, _ILine** ppNewLine) noexcept
{
    ostrel::SSubLineOwner o = SubLineOwner();
    return m_SubLines.AddSubLine(o, bstrTypeName, iPos, varPosLine, ppNewLine);
}

HRESULT CJobLine::DelSubLine(_ILine* pDelLine) noexcept
{
    ostrel::SSubLineOwner o = SubLineOwner();
    return m_SubLines.DelSubLine(o, pDelLine);
}

}  // namespace brask
