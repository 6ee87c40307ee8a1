// The links of a plan as lists per job: the links that start at a job (its
// successors) and the jobs whose links end at it (its predecessors), read
// from the link lines once and then kept up to date from each link line's
// change (Insert, Erase, Update); a change they cannot follow has them built
// anew.
#pragma once

#include "recalc/JobLines.h"

#include "common/FlatMap.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

struct ILine;

namespace osgard::jobproc {

// One link line as the float reads it.
struct SJobLink {
    // How the "Delay" cell answered: a number, an empty text (no lag, 0), or
    // no cell or data at all.
    enum class EDelay { Read, Missing };

    GUID from{};
    GUID to{};
    int type = -1;  // LinkType; -1 when the cell could not be read
    int delay = 0;
    EDelay delayState = EDelay::Missing;
    bool toKnown = false;
};

class CJobLinkLists {
public:
    // Reads every link line below the root (all levels, list order). `cells`
    // are the engine's link cell indices.
    void Build(ILine* linksRoot, const GUID& linkType, const int* cells);
    bool Built() const noexcept { return m_bBuilt; }
    void Invalidate() noexcept { m_bBuilt = false; }

    // The links that start at the job, in the order of the link lines.
    std::vector<const SJobLink*> LinksFrom(const GUID& job) const;
    // The same as positions for Link(), without a list built.
    std::span<const size_t> LinkIndicesFrom(const GUID& job) const;
    // The links that end at the job, as positions for Link().
    std::span<const size_t> LinkIndicesTo(const GUID& job) const;

    // Each job a link names has a slot, 0 to SlotCount() - 1, that stays its
    // own until the lists are built anew (a job that loses its last link
    // keeps its slot, with empty lists); kNoSlot for a job no link names.
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    uint32_t JobSlot(const GUID& job) const;
    size_t SlotCount() const noexcept { return m_Ends.size(); }
    std::span<const size_t> LinkIndicesFromSlot(uint32_t slot) const
    {
        return slot < m_Ends.size() ? std::span<const size_t>(m_Ends[slot].from) : std::span<const size_t>();
    }
    // The slot of the job a link ends at; kNoSlot when its finish job is not known.
    uint32_t ToSlot(size_t index) const noexcept { return m_ToSlot[index]; }
    // The slot of the job a link starts at; kNoSlot when it names none.
    uint32_t FromSlot(size_t index) const noexcept { return m_FromSlot[index]; }
    std::span<const size_t> LinkIndicesToSlot(uint32_t slot) const
    {
        return slot < m_Ends.size() ? std::span<const size_t>(m_Ends[slot].to) : std::span<const size_t>();
    }
    // Asks the memory for what a walk of the slot's successors reads first
    // (its entry; with `lists`, its list of links from it, once the entry is
    // in), for a pass that knows which job it counts a few jobs ahead.
    void PrefetchSlot(uint32_t slot, bool lists) const noexcept
    {
        if (slot >= m_Ends.size())
            return;
        if (!lists)
            __builtin_prefetch(&m_Ends[slot]);
        else if (!m_Ends[slot].from.empty())
            __builtin_prefetch(m_Ends[slot].from.data());
    }
    // The same for the links that start at the slot's job and their end slots.
    void PrefetchLinksFrom(uint32_t slot) const noexcept
    {
        for (size_t index : LinkIndicesFromSlot(slot)) {
            __builtin_prefetch(&m_Links[index]);
            __builtin_prefetch(&m_ToSlot[index]);
        }
    }
    // Counts the builds: slots taken from one build hold while it stays the same.
    unsigned long long Generation() const noexcept { return m_nGeneration; }
    const SJobLink& Link(size_t index) const { return m_Links[index]; }
    // The jobs whose links end at the job, in the order of the link lines.
    std::vector<GUID> PredecessorsOf(const GUID& job) const;
    // The job a link line starts at, as read when the lists were built;
    // null when the line was not among them.
    const SJobLink* Find(const GUID& link) const;

    // How one link line reads (exposed for the callers that meet a single line).
    static SJobLink Read(ILine* link, const int* cells);

    // Following one line's change instead of a Build: each answers false when
    // the lists cannot follow it, and the caller then has them built anew.
    // The line `id` came in below the root and reads `link`: it is taken in
    // when it is the last link line of the tree, as a Build would list it.
    bool Insert(ILine* linksRoot, const GUID& linkType, ILine* line, const GUID& id, const SJobLink& link);
    // The line `id` left the tree (one never listed is no change).
    void Erase(const GUID& id);
    // A cell of the line `id` changed and it now reads `link`; it keeps its
    // place in the order of the lines.
    bool Update(const GUID& id, const SJobLink& link);

private:
    // A job's links both ways in one entry: the float reads a job's
    // predecessors and its successors one after the other.
    struct SJobEnds {
        std::vector<size_t> from, to;
    };
    using Side = std::vector<size_t> SJobEnds::*;
    // The job's slot, given one when it has none.
    uint32_t SlotOf(const GUID& job);
    void Enter(Side side, const GUID& job, size_t index);
    void Leave(Side side, const GUID& job, size_t index);
    // Lists a link just appended to m_Links at `index`.
    void Append(size_t index);

    // Positions in m_Links follow the order of the lines, so each job's list
    // is in ascending order; a line erased leaves its entry unlisted.
    bool m_bBuilt = false;
    std::vector<SJobLink> m_Links;
    std::vector<uint32_t> m_ToSlot, m_FromSlot;  // by position in m_Links
    unsigned long long m_nGeneration = 0;
    common::FlatMap<GUID, uint32_t, GuidHash> m_Jobs;  // slots into m_Ends
    std::vector<SJobEnds> m_Ends;
    std::unordered_map<GUID, size_t, GuidHash> m_ByLine;
    size_t m_nErased = 0;
};

}  // namespace osgard::jobproc
