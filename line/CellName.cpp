/*
 * Keeps each name as one word that is zero, a pointer into a process-wide set, or a pointer tagged
 * as the name's own. Assigning text picks among the three, under the set's mutex when the text is
 * not empty. Copying a shared name copies just the word, without the lock, which works because
 * texts are never erased from the set.
 */
#include "CellName.h"

#include <functional>
#include <mutex>
#include <new>
#include <unordered_set>

namespace ostrel {

namespace {

struct SCellNameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const noexcept { return std::hash<std::u16string_view>{}(s); }
};

struct SSharedCellNames {
    std::mutex mutex;
    // Nodes never move: cells point into them.
    std::unordered_set<std::u16string, SCellNameHash, std::equal_to<>> texts;
};

// Never destroyed: lines may still be released by other libraries' destructors at exit.
SSharedCellNames& SharedCellNames()
{
    static auto* names = new SSharedCellNames;
    return *names;
}

const std::u16string& EmptyCellName()
{
    static const auto* empty = new std::u16string;
    return *empty;
}

}  // namespace

CCellName::CCellName(const CCellName& other) : m_p(0)
{
    *this = other;
}

CCellName& CCellName::operator=(const CCellName& other)
{
    if (this == &other)
        return *this;
    // An own string has a single owner, so the copy goes through the text assignment instead of
    // taking the pointer.
    if (other.m_p & kOwned)
        return *this = std::u16string_view(other.str());
    Drop();
    m_p = other.m_p;
    return *this;
}

CCellName& CCellName::operator=(CCellName&& other) noexcept
{
    if (this != &other) {
        Drop();
        m_p = other.m_p;
        other.m_p = 0;
    }
    return *this;
}

CCellName& CCellName::operator=(std::u16string_view text)
{
    uintptr_t p = 0;
    if (!text.empty()) {
        SSharedCellNames& shared = SharedCellNames();
        std::lock_guard lock(shared.mutex);
        auto it = shared.texts.find(text);
        // A full set still answers for the texts it has; a new one falls through to a string of
        // its own.
        if (it == shared.texts.end() && shared.texts.size() < kMostShared)
            it = shared.texts.emplace(text).first;
        if (it != shared.texts.end())
            p = reinterpret_cast<uintptr_t>(&*it);
        else
            p = reinterpret_cast<uintptr_t>(new std::u16string(text)) | kOwned;
    }
    // Dropped only now, since text may view this name's own string, and a throw above must leave
    // the old name whole.
    Drop();
    m_p = p;
    return *this;
}

const std::u16string& CCellName::str() const noexcept
{
    if (!m_p)
        return EmptyCellName();
    return *reinterpret_cast<const std::u16string*>(m_p & ~kOwned);
}

void CCellName::Drop() noexcept
{
    if (m_p & kOwned)
        delete reinterpret_cast<std::u16string*>(m_p & ~kOwned);
    m_p = 0;
}

}  // namespace ostrel
