#include "processors/job/JobLinkLists.h"

#include "recalc/CellAccess.h"
#include "recalc/CellIndices.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/Data.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

namespace osgard::jobproc {

SJobLink CJobLinkLists::Read(ILine* link, const int* cells)
{
    SJobLink out;
    if (!link)
        return out;
    if (FAILED(GetCellGuidByID(link, cells[LC_StartJobID], &out.from)))
        out.from = GUID_NULL;
    out.toKnown = SUCCEEDED(GetCellGuidByID(link, cells[LC_FinishJobID], &out.to));
    if (FAILED(GetCellIntByID(link, cells[LC_Type], &out.type)))
        out.type = -1;
    kv::ComPtr<_IData> delay;
    if (FAILED(GetCellDataByID(link, cells[LC_Delay], delay.GetAddressOf())) || !delay)
        return out;
    if (SUCCEEDED(delay->get_Int(&out.delay))) {
        out.delayState = SJobLink::EDelay::Read;
        return out;
    }
    // A link without a lag keeps an empty text: that is a lag of 0.
    kv::Bstr text;
    if (SUCCEEDED(delay->get_String(&text)) && text.View().find_first_not_of(u' ') == std::u16string_view::npos) {
        out.delay = 0;
        out.delayState = SJobLink::EDelay::Read;
    }
    return out;
}

void CJobLinkLists::Build(ILine* linksRoot, const GUID& linkType, const int* cells)
{
    m_Links.clear();
    m_From.clear();
    m_To.clear();
    m_ByLine.clear();
    m_bBuilt = true;
    std::vector<kv::ComPtr<ILine>> lines;
    if (!linksRoot || FAILED(ListSubLines(linksRoot, linkType, 0, lines)))
        return;
    m_Links.reserve(lines.size());
    for (const auto& line : lines) {
        if (!line)
            continue;
        GUID id{};
        line->GetID(&id);
        const size_t index = m_Links.size();
        m_Links.push_back(Read(line, cells));
        const SJobLink& link = m_Links.back();
        m_ByLine.emplace(id, index);
        if (link.from != GUID_NULL)
            m_From[link.from].push_back(index);
        if (link.toKnown)
            m_To[link.to].push_back(index);
    }
}

std::vector<const SJobLink*> CJobLinkLists::LinksFrom(const GUID& job) const
{
    std::vector<const SJobLink*> out;
    for (size_t i : LinkIndicesFrom(job))
        out.push_back(&m_Links[i]);
    return out;
}

std::span<const size_t> CJobLinkLists::LinkIndicesFrom(const GUID& job) const
{
    auto at = m_From.find(job);
    return at == m_From.end() ? std::span<const size_t>() : std::span<const size_t>(at->second);
}

std::span<const size_t> CJobLinkLists::LinkIndicesTo(const GUID& job) const
{
    auto at = m_To.find(job);
    return at == m_To.end() ? std::span<const size_t>() : std::span<const size_t>(at->second);
}

std::vector<GUID> CJobLinkLists::PredecessorsOf(const GUID& job) const
{
    std::vector<GUID> out;
    for (size_t i : LinkIndicesTo(job))
        if (m_Links[i].from != GUID_NULL)
            out.push_back(m_Links[i].from);
    return out;
}

const SJobLink* CJobLinkLists::Find(const GUID& link) const
{
    auto at = m_ByLine.find(link);
    return at == m_ByLine.end() ? nullptr : &m_Links[at->second];
}

}  // namespace osgard::jobproc
