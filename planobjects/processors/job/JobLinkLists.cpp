/*
 * Turns a plan's link lines into lists of positions per job and keeps them current as single lines
 * come, go or change. Build reads the lines in tree order into m_Links, and Append enters each
 * position under the slots of the jobs the link names. The later edits rely on the ascending order
 * this gives. A false answer from Insert or Update, or Built() turning false after an Erase, calls
 * for another Build. Lookups go from job to slot to a view of the stored list, so a result holds
 * only until the lists change.
 */
#include "processors/job/JobLinkLists.h"

#include "recalc/CellAccess.h"
#include "recalc/CellIndices.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Data.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <algorithm>

namespace osgard::jobproc {

namespace {

// A lag text the data object would read as this integer: blanks, an optional
// sign, at most nine digits and blanks, or blanks alone for no lag (0).
// False for any other text, which the data object reads itself.
bool PlainLag(std::u16string_view text, int& lag)
{
    size_t at = 0;
    const size_t end = text.size();
    while (at < end && text[at] == u' ')
        ++at;
    if (at == end) {
        lag = 0;
        return true;
    }
    const bool negative = text[at] == u'-';
    // A digit has to follow the sign directly: "-5" gives -5, while "-" or "- 5" reaches the digit
    // check with none counted and is refused.
    if (text[at] == u'-' || text[at] == u'+')
        ++at;
    int value = 0, digits = 0;
    for (; at < end && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
        if (digits == 9)
            return false;  // a tenth digit: not counted here, it could overflow
        value = value * 10 + (text[at] - u'0');
    }
    if (digits == 0)
        return false;
    while (at < end && text[at] == u' ')
        ++at;
    if (at != end)
        return false;
    lag = negative ? -value : value;
    return true;
}

}  // namespace

SJobLink CJobLinkLists::Read(ILine* link, const int* cells)
{
    SJobLink out;
    if (!link)
        return out;
    // A start job that cannot be read becomes GUID_NULL, which the lists treat as no start. The
    // finish end carries toKnown instead, so a null finish GUID that was read successfully is
    // still listed.
    if (FAILED(GetCellGuidByID(link, cells[LC_StartJobID], &out.from)))
        out.from = GUID_NULL;
    out.toKnown = SUCCEEDED(GetCellGuidByID(link, cells[LC_FinishJobID], &out.to));
    if (FAILED(GetCellIntByID(link, cells[LC_Type], &out.type)))
        out.type = -1;
    // A lag the line holds as a number, or as a plain integer text, is read
    // from it with no cell object made; the data object reads any other.
    const CLineCells values(link);
    std::u16string_view held;
    if (values.ViewText(cells[LC_Delay], held) ? PlainLag(held, out.delay)
                                                : SUCCEEDED(values.GetInt(cells[LC_Delay], &out.delay))) {
        out.delayState = SJobLink::EDelay::Read;
        return out;
    }
    // Cleared so that nothing a failed number read may have left is returned; without a data
    // object the link goes back with lag 0 and its state still Missing.
    out.delay = 0;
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
    // Raised before anything can fail: slots taken from the earlier lists are void from here on,
    // even when the new lists come out empty.
    ++m_nGeneration;
    m_Links.clear();
    m_ToSlot.clear();
    m_FromSlot.clear();
    m_Jobs.Clear();
    m_Ends.clear();
    m_ByLine.clear();
    m_nErased = 0;
    // Set ahead of the listing, so a missing root or a failed listing counts as built with empty
    // lists.
    m_bBuilt = true;
    std::vector<kv::ComPtr<ILine>> lines;
    if (!linksRoot || FAILED(ListSubLines(linksRoot, linkType, 0, lines)))
        return;
    m_Links.reserve(lines.size());
    m_ToSlot.reserve(lines.size());
    m_FromSlot.reserve(lines.size());
    m_Jobs.Reserve(lines.size() / 2);
    for (const auto& line : lines) {
        if (!line)
            continue;
        GUID id{};
        line->GetID(&id);
        const size_t index = m_Links.size();
        m_Links.push_back(Read(line, cells));
        m_ByLine.emplace(id, index);
        Append(index);
    }
}

// Enters the position at the end of each job's list without a search, which keeps the list
// ascending only because the index is the highest so far. Both slot arrays grow even for a link
// with no known ends, since they are read by the same index as m_Links.
void CJobLinkLists::Append(size_t index)
{
    const SJobLink& link = m_Links[index];
    m_ToSlot.push_back(kNoSlot);
    m_FromSlot.push_back(kNoSlot);
    if (link.from != GUID_NULL) {
        const uint32_t slot = SlotOf(link.from);
        m_Ends[slot].from.push_back(index);
        m_FromSlot[index] = slot;
    }
    if (link.toKnown) {
        const uint32_t slot = SlotOf(link.to);
        m_Ends[slot].to.push_back(index);
        m_ToSlot[index] = slot;
    }
}

uint32_t CJobLinkLists::SlotOf(const GUID& job)
{
    // The next free slot is the current size of m_Ends: with three jobs known, a new one gets slot
    // 3.
    const auto [slot, added] = m_Jobs.TryEmplace(job, uint32_t(m_Ends.size()));
    if (added) {
        try {
            m_Ends.emplace_back();
        } catch (...) {
            // Without this the map would keep a slot that m_Ends has no entry for.
            m_Jobs.Erase(job);
            throw;
        }
    }
    return *slot;
}

uint32_t CJobLinkLists::JobSlot(const GUID& job) const
{
    const uint32_t* slot = m_Jobs.Find(job);
    return slot ? *slot : kNoSlot;
}

// Puts the position where the ascending order wants it: 5 entered into {2, 7} gives {2, 5, 7}.
// Leave finds positions by binary search and depends on this.
void CJobLinkLists::Enter(Side side, const GUID& job, size_t index)
{
    std::vector<size_t>& list = m_Ends[SlotOf(job)].*side;
    list.insert(std::lower_bound(list.begin(), list.end(), index), index);
}

void CJobLinkLists::Leave(Side side, const GUID& job, size_t index)
{
    const uint32_t* slot = m_Jobs.Find(job);
    if (!slot)
        return;
    std::vector<size_t>& list = m_Ends[*slot].*side;
    auto it = std::lower_bound(list.begin(), list.end(), index);
    if (it != list.end() && *it == index)
        list.erase(it);
}

bool CJobLinkLists::Insert(ILine* linksRoot, const GUID& linkType, ILine* line, const GUID& id, const SJobLink& link)
{
    if (!m_bBuilt || !line)
        return false;
    // Listed by the Build that followed its coming in.
    if (m_ByLine.contains(id))
        return Update(id, link);
    // Only a line that a Build lists last is known to come after every line
    // listed; one placed among them has the lists built anew.
    ILine* last = nullptr;
    // The visitor lets the walk run to its end, so `last` is left holding the final link line, or
    // null when there is none.
    if (!linksRoot || FAILED(VisitSubLines(linksRoot, linkType, 0, [&last](ILine* sub) noexcept {
            last = sub;
            return true;
        })) ||
        last != line)
        return false;
    const size_t index = m_Links.size();
    m_Links.push_back(link);
    m_ByLine.emplace(id, index);
    Append(index);
    return true;
}

// The position itself is not reused: the entry stays in m_Links, so the indices held by other
// jobs' lists remain right.
void CJobLinkLists::Erase(const GUID& id)
{
    auto at = m_ByLine.find(id);
    if (at == m_ByLine.end())
        return;
    const size_t index = at->second;
    const SJobLink& link = m_Links[index];
    if (link.from != GUID_NULL)
        Leave(&SJobEnds::from, link.from, index);
    if (link.toKnown)
        Leave(&SJobEnds::to, link.to, index);
    m_ToSlot[index] = kNoSlot;
    m_FromSlot[index] = kNoSlot;
    m_ByLine.erase(at);
    // The entries of erased lines are dropped with the next Build once they
    // outnumber the lines listed.
    if (++m_nErased > m_ByLine.size() + 64)
        m_bBuilt = false;
}

bool CJobLinkLists::Update(const GUID& id, const SJobLink& link)
{
    auto at = m_ByLine.find(id);
    if (!m_bBuilt || at == m_ByLine.end())
        return false;
    const size_t index = at->second;
    SJobLink& kept = m_Links[index];
    // Each end is moved only if it changed, and the old job's list is left before the new one is
    // entered. A change of type or lag alone touches no list.
    if (kept.from != link.from) {
        if (kept.from != GUID_NULL)
            Leave(&SJobEnds::from, kept.from, index);
        m_FromSlot[index] = kNoSlot;
        if (link.from != GUID_NULL) {
            Enter(&SJobEnds::from, link.from, index);
            m_FromSlot[index] = JobSlot(link.from);
        }
    }
    if (kept.toKnown != link.toKnown || (link.toKnown && kept.to != link.to)) {
        if (kept.toKnown)
            Leave(&SJobEnds::to, kept.to, index);
        m_ToSlot[index] = kNoSlot;
        if (link.toKnown) {
            Enter(&SJobEnds::to, link.to, index);
            m_ToSlot[index] = JobSlot(link.to);
        }
    }
    // Stored last, because the comparisons and the Leave calls above need the old ends.
    kept = link;
    return true;
}

// The pointers lead into m_Links, so a Build, or an Insert that makes it grow, leaves them
// dangling.
std::vector<const SJobLink*> CJobLinkLists::LinksFrom(const GUID& job) const
{
    std::vector<const SJobLink*> out;
    for (size_t i : LinkIndicesFrom(job))
        out.push_back(&m_Links[i]);
    return out;
}

// A job without a slot gives kNoSlot, which lies beyond m_Ends and so yields an empty span.
std::span<const size_t> CJobLinkLists::LinkIndicesFrom(const GUID& job) const
{
    return LinkIndicesFromSlot(JobSlot(job));
}

std::span<const size_t> CJobLinkLists::LinkIndicesTo(const GUID& job) const
{
    return LinkIndicesToSlot(JobSlot(job));
}

// A job joined by two links to the same successor appears twice; links that name no start job are
// left out.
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
