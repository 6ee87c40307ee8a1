// The sub-line methods of the generic line: its CSubLineList does the work
// under the rules every line type of QMLine follows.
#include "Line.h"

#include "SiteObject.h"

namespace ostrel {

namespace {

const SSubLineRules kLineRules{IID_ILine, nullptr, true, true, IID_ILine};

}  // namespace

SSubLineOwner CLine::SubLineOwner() noexcept
{
    return SSubLineOwner{AsLine(), m_pLineSite.Get(), m_dwCookie, m_LineID,
                         static_cast<ILineSite*>(m_pSiteObject.Get()), m_bModified, kLineRules};
}

HRESULT CLine::SiteSubLine(ILine* line) noexcept
{
    return line->SetSite(static_cast<ILineSite*>(m_pSiteObject.Get()), ULONG(reinterpret_cast<uintptr_t>(line)));
}

HRESULT CLine::GetSubLineCount(GUID guidTypeID, int* piCount, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLineCount(guidTypeID, piCount, bOnlyFirstLevel);
}

HRESULT CLine::GetSubLineIDs(GUID guidTypeID, tagCAUUID* pIDs, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLineIDs(guidTypeID, pIDs, bOnlyFirstLevel);
}

HRESULT CLine::GetSubLines(GUID guidTypeID, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLines(guidTypeID, pLines, bOnlyFirstLevel);
}

HRESULT CLine::GetSubLineCountByTypeName(const OLECHAR* pwcTypeName, int* piCount, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLineCountByTypeName(SubLineOwner(), pwcTypeName, piCount, bOnlyFirstLevel);
}

HRESULT CLine::GetSubLinesByTypeName(const OLECHAR* pwcTypeName, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept
{
    return m_SubLines.GetSubLinesByTypeName(SubLineOwner(), pwcTypeName, pLines, bOnlyFirstLevel);
}

HRESULT CLine::GetSubLine(GUID guidID, ILine** ppLine) noexcept
{
    if (!ppLine)
        return E_POINTER;
    *ppLine = nullptr;
    if (FindInCache(guidID, ppLine) == S_OK)
        return S_OK;
    return m_SubLines.GetSubLine(guidID, ppLine);
}

HRESULT CLine::InsertSubLine(INSERT_SUBLINE_STRUCT* pInsert) noexcept
{
    SSubLineOwner o = SubLineOwner();
    return m_SubLines.InsertSubLine(o, pInsert);
}

HRESULT CLine::RemoveSubLine(GUID guidID, ILine** ppLine) noexcept
{
    SSubLineOwner o = SubLineOwner();
    return m_SubLines.RemoveSubLine(o, guidID, ppLine);
}

HRESULT CLine::MoveSubLine(GUID guidID, GUID guidPosID, int iPos) noexcept
{
    SSubLineOwner o = SubLineOwner();
    return m_SubLines.MoveSubLine(o, guidID, guidPosID, iPos);
}

HRESULT CLine::ChangeLineLevel(GUID guidLineID, int bDir, int bTestOnly) noexcept
{
    SSubLineOwner o = SubLineOwner();
    return m_SubLines.ChangeLineLevel(o, guidLineID, bDir, bTestOnly);
}

HRESULT CLine::RemoveAllSubLines() noexcept
{
    return m_SubLines.RemoveAllSubLines();
}

HRESULT CLine::get_SubLines(VARIANT varType, _ILines** ppLines) noexcept
{
    return m_SubLines.get_SubLines(SubLineOwner(), varType, ppLines);
}

HRESULT CLine::AddSubLine(BSTR bstrTypeName, int iPos, VARIANT varPosLine, _ILine** ppNewLine) noexcept
{
    SSubLineOwner o = SubLineOwner();
    return m_SubLines.AddSubLine(o, bstrTypeName, iPos, varPosLine, ppNewLine);
}

HRESULT CLine::DelSubLine(_ILine* pDelLine) noexcept
{
    SSubLineOwner o = SubLineOwner();
    return m_SubLines.DelSubLine(o, pDelLine);
}

}  // namespace ostrel
