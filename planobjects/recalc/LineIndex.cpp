#include "recalc/LineIndex.h"

#include "recalc/PlanRecalcEngine.h"

#include "idl/SubLineWalk.h"

#include <kvcom/serial.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

namespace osgard {

namespace {

kv::ComPtr<IUnknown> Identity(IUnknown* object) noexcept
{
    kv::ComPtr<IUnknown> identity;
    if (object)
        object->QueryInterface(IID_IUnknown, identity.PutVoid());
    return identity;
}

// Whether the root is the top line of a tree of the line layer, which keeps
// an index of every line below it and answers GetSubLine from it.
bool KeepsIndex(ILine* root) noexcept
{
    kv::ComPtr<ISubLineWalk> walk;
    if (root->QueryInterface(IID_ISubLineWalk, walk.PutVoid()) != S_OK || !walk)
        return false;
    kv::ComPtr<IUnknown> host;
    if (FAILED(root->GetHost(host.GetAddressOf())) || !host)
        return false;
    kv::ComPtr<ILine> hostLine;
    return host->QueryInterface(ILine::iid, hostLine.PutVoid()) != S_OK || !hostLine;
}

// Deeper than any plan: a chain of hosts this long is taken for a loop.
constexpr int kMaxDepth = 4096;

struct SOffer {
    ILine* root;
    CLineIndex* index;
};

std::vector<SOffer>& Offers() noexcept
{
    static thread_local std::vector<SOffer> offers;
    return offers;
}

}  // namespace

CLineIndex* CLineIndex::ForRoot(ILine* root) noexcept
{
    if (!root)
        return nullptr;
    for (const SOffer& o : Offers())
        if (o.root == root)
            return o.index;
    return nullptr;
}

void CLineIndex::Offer(ILine* root) noexcept
{
    Withdraw();
    if (!root)
        return;
    try {
        Offers().push_back({root, this});
        m_pOffered = root;
    } catch (const std::bad_alloc&) {
        // Not offered: the helpers walk the tree.
    }
}

void CLineIndex::Withdraw() noexcept
{
    if (!m_pOffered)
        return;
    auto& offers = Offers();
    offers.erase(std::remove_if(offers.begin(), offers.end(), [this](const SOffer& o) { return o.index == this; }),
                 offers.end());
    m_pOffered = nullptr;
}

bool CLineIndex::StillBelow(ILine* line, const GUID& id) noexcept
{
    GUID current{};
    if (FAILED(line->GetID(&current)) || current != id)
        return false;
    // While no tree of lines changed, a host once climbed through to the
    // root still reaches it, and its pointer names no other object.
    const uint64_t serial = kv::ReadSerial(kv::SharedSerial::LineTrees);
    if (serial != m_nHostsSerial) {
        m_KnownHosts.fill(nullptr);
        m_nHostsSerial = serial;
    }
    // The hosts climbed through, kept as reaching the root once it is met.
    IUnknown* climbed[8];
    int nClimbed = 0;
    auto reached = [&] {
        for (int i = 0; i < nClimbed; ++i)
            m_KnownHosts[HostSlot(climbed[i])] = climbed[i];
        return true;
    };
    // The caller holds `line`; each host climbed to is held here.
    ILine* cur = line;
    kv::ComPtr<ILine> held;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        kv::ComPtr<IUnknown> host;
        if (FAILED(cur->GetHost(host.GetAddressOf())) || !host)
            return false;
        // A host answers with one of its interfaces, the same one each time:
        // the root's are known once met, and need no identity query.
        IUnknown* const raw = host.Get();
        if (raw == m_pRoot.Get() || std::find(m_RootAliases.begin(), m_RootAliases.end(), raw) != m_RootAliases.end())
            return reached();
        if (HostKnownBelow(raw))
            return reached();
        if (Identity(raw).Get() == m_pRoot.Get()) {
            try {
                m_RootAliases.push_back(raw);
            } catch (const std::bad_alloc&) {
                // Not kept: the identity is asked again next time.
            }
            return reached();
        }
        kv::ComPtr<ILine> next;
        if (raw->QueryInterface(ILine::iid, next.PutVoid()) != S_OK || !next)
            return false;
        if (nClimbed < int(std::size(climbed)))
            climbed[nClimbed++] = raw;
        held = std::move(next);
        cur = held.Get();
    }
    return false;
}

void CLineIndex::Build(ILine* root)
{
    m_bBuilt = true;
    m_pRoot = Identity(root);
    m_pRootLine = root;
    m_bRootKeepsIndex = KeepsIndex(root);
    if (m_bRootKeepsIndex)
        return;
    try {
        std::vector<kv::ComPtr<ILine>> lines;
        if (FAILED(ListSubLines(root, GUID_NULL, 0, lines)))
            return;
        m_Lines.Reserve(lines.size());
        for (kv::ComPtr<ILine>& line : lines) {
            GUID id{};
            if (line && SUCCEEDED(line->GetID(&id)))
                m_Lines.TryEmplace(id, std::move(line));
        }
    } catch (const std::bad_alloc&) {
        // What was listed stays; the rest is found by the walk.
    }
}

kv::ComPtr<ILine> CLineIndex::Confirm(ILine* root, ILine* kept, const GUID& id)
{
    if (!root)
        return nullptr;
    if (!m_bBuilt || root != m_pRootLine) {
        Clear();
        Build(root);
    }
    if (kept && StillBelow(kept, id))
        return kept;
    return Find(root, id);
}

kv::ComPtr<ILine> CLineIndex::Find(ILine* root, const GUID& id)
{
    if (!root)
        return nullptr;
    if (!m_bBuilt || root != m_pRootLine) {
        Clear();
        Build(root);
    }
    const uint64_t serial = kv::ReadSerial(kv::SharedSerial::LineTrees);
    if (m_pLast && serial == m_nLastSerial && id == m_LastID)
        return m_pLast;
    kv::ComPtr<ILine> line = Look(root, id);
    m_pLast = line.Get();
    m_LastID = id;
    m_nLastSerial = serial;
    return line;
}

kv::ComPtr<ILine> CLineIndex::Look(ILine* root, const GUID& id)
{
    if (m_bRootKeepsIndex) {
        kv::ComPtr<ILine> line;
        if (FAILED(root->GetSubLine(id, line.GetAddressOf())))
            return nullptr;
        return line;
    }
    if (kv::ComPtr<ILine>* known = m_Lines.Find(id)) {
        if (StillBelow(known->Get(), id))
            return *known;
        m_Lines.Erase(id);
    }
    kv::ComPtr<ILine> line;
    if (FAILED(root->GetSubLine(id, line.GetAddressOf())) || !line)
        return nullptr;
    try {
        *m_Lines.TryEmplace(id).first = line;
    } catch (const std::bad_alloc&) {
        // Not kept: found by the walk again next time.
    }
    return line;
}

}  // namespace osgard
