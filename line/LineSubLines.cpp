// The generic line as its CSubLineList sees it, and the rules every line type
// of QMLine follows; the sub-line methods themselves forward to the list
// (KV_LINE_FACES).
#include "Line.h"

#include "SiteObject.h"

namespace ostrel {

namespace {

const SSubLineRules kLineRules{IID_ILine, nullptr, true, true, IID_ILine};

}  // namespace

SSubLineOwner CLine::SubLineOwner() noexcept
{
    return SSubLineOwner{AsLine(), m_pLineSite.Get(), m_dwCookie, m_LineID,
                         static_cast<ILineSite*>(SiteObject()), m_Undo.modified, kLineRules};
}

HRESULT CLine::SiteSubLine(ILine* line) noexcept
{
    return CSubLineList::SiteSubLine(SubLineOwner(), line);
}

}  // namespace ostrel
