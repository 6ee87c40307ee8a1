// CLineIndex: the lines below one root line by ID, for the lookups of one
// recalculation call.
#pragma once

#include "idl/QMDataSetLibrary.h"

#include "common/FlatMap.h"
#include "common/GuidHash.h"

#include <kvcom/ptr.h>

#include <array>
#include <cstdint>
#include <vector>

namespace osgard {

// A change batch names its lines by ID. The top line of a tree of the line
// layer (one that answers ISubLineWalk and whose host is no line) keeps an
// index of every line below it, kept up to date as lines come, go and change
// their IDs: such a root is asked directly, which costs one hash lookup.
// Below any other root the line layer finds an ID by walking the whole tree,
// so the index lists that tree once, on the first lookup (and again when
// asked for another root), and answers from a hash table after that. An
// answer is checked before it is given: a line that was removed since (its
// chain of hosts no longer reaches the root) or whose ID changed is dropped
// and looked up by the walk; a line added since is found by the walk and
// kept. Forget() drops a removed line at once, so that the index does not
// keep it alive. The last answer is given again, with no lookup, while the
// line trees' serial reads as it did then: a change's items mostly name the
// line the item before named.
class CLineIndex {
public:
    CLineIndex() = default;
    ~CLineIndex() { Withdraw(); }
    CLineIndex(const CLineIndex&) = delete;
    CLineIndex& operator=(const CLineIndex&) = delete;

    // The line with this ID at any level below `root`; null when none.
    kv::ComPtr<ILine> Find(ILine* root, const GUID& id);
    // `kept`, a line a caller held on to from an earlier answer for `id`,
    // when it still has that ID and its hosts still reach `root` (its own
    // record and the few group lines above it are read, no table of the
    // whole tree); otherwise Find(root, id).
    kv::ComPtr<ILine> Confirm(ILine* root, ILine* kept, const GUID& id);
    void Forget(const GUID& id) noexcept
    {
        m_Lines.Erase(id);
        if (id == m_LastID)
            m_pLast = nullptr;
    }
    void Clear() noexcept
    {
        m_pLast = nullptr;
        m_Lines.Clear();
        m_RootAliases.clear();
        m_pRoot = nullptr;
        m_pRootLine = nullptr;
        ForgetHosts();
        m_bBuilt = false;
        m_bRootKeepsIndex = false;
    }

    // The index that stands for a root line on this thread while a
    // recalculation call runs (null outside one): helpers that are handed
    // only the root line find their lines through it.
    static CLineIndex* ForRoot(ILine* root) noexcept;
    // Lets ForRoot answer this index for `root` until Withdraw().
    void Offer(ILine* root) noexcept;
    void Withdraw() noexcept;

private:
    void Build(ILine* root);
    // Find's lookup, without the last answer.
    kv::ComPtr<ILine> Look(ILine* root, const GUID& id);
    bool StillBelow(ILine* line, const GUID& id) noexcept;
    // The hosts a climb of StillBelow found to reach the root, while the
    // trees of lines read m_nHostsSerial (kv::SharedSerial::LineTrees): a
    // line whose host is one of them reaches the root through it too.
    bool HostKnownBelow(IUnknown* host) const noexcept
    {
        return m_KnownHosts[HostSlot(host)] == host;
    }
    static size_t HostSlot(IUnknown* host) noexcept
    {
        return (reinterpret_cast<uintptr_t>(host) >> 4) % kKnownHosts;
    }
    void ForgetHosts() noexcept
    {
        m_KnownHosts.fill(nullptr);
        m_nHostsSerial = 0;
    }

    // Flat: a plan of 100,000 jobs holds some 500,000 lines, and every job's
    // step looks a few of them up.
    common::FlatMap<GUID, kv::ComPtr<ILine>, common::GuidHash> m_Lines;
    kv::ComPtr<IUnknown> m_pRoot;  // identity of the root the index lists
    // Other interface pointers of that root, as its lines name it for their
    // host; compared only, valid while m_pRoot holds the root.
    std::vector<IUnknown*> m_RootAliases;
    ILine* m_pRootLine = nullptr;   // the pointer it was asked with, compared only
    bool m_bBuilt = false;
    // The root keeps its own index of the lines below it: it is asked, and
    // m_Lines stays empty.
    bool m_bRootKeepsIndex = false;
    ILine* m_pOffered = nullptr;
    // Compared only: valid while no tree changed, as the trees hold them then.
    static constexpr size_t kKnownHosts = 64;
    std::array<IUnknown*, kKnownHosts> m_KnownHosts{};
    uint64_t m_nHostsSerial = 0;
    // The last line answered, for m_LastID, while the line trees' serial
    // reads m_nLastSerial. Held by no reference: while no tree changed it is
    // still in the tree, which holds it; once one did it is not read.
    ILine* m_pLast = nullptr;
    GUID m_LastID{};
    uint64_t m_nLastSerial = 0;
};

}  // namespace osgard
