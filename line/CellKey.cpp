#include "CellKey.h"

#include <functional>
#include <mutex>
#include <new>
#include <unordered_set>

namespace ostrel {

namespace {

struct SCellKeyHash {
    size_t operator()(const CCellKey::SRecord& r) const noexcept
    {
        const size_t h = std::hash<std::u16string_view>{}(r.name);
        return h ^ (size_t(uint32_t(r.id)) * 0x9E3779B97F4A7C15ull) ^ (size_t(uint32_t(r.flags)) << 1);
    }
};

struct SSharedCellKeys {
    std::mutex mutex;
    // Nodes never move: cells point into them.
    std::unordered_set<CCellKey::SRecord, SCellKeyHash> records;
};

// Never destroyed: lines may still be released by other libraries' destructors at exit.
SSharedCellKeys& SharedCellKeys()
{
    static auto* keys = new SSharedCellKeys;
    return *keys;
}

const CCellKey::SRecord& EmptyCellKey()
{
    static const auto* empty = new CCellKey::SRecord;
    return *empty;
}

}  // namespace

CCellKey::CCellKey(const CCellKey& other) : m_p(0)
{
    *this = other;
}

CCellKey& CCellKey::operator=(const CCellKey& other)
{
    if (this == &other)
        return *this;
    if (other.m_p & kOwned) {
        const SRecord& r = other.Record();
        Assign(r.id, r.name, r.flags);
        return *this;
    }
    Drop();
    m_p = other.m_p;
    return *this;
}

CCellKey& CCellKey::operator=(CCellKey&& other) noexcept
{
    if (this != &other) {
        Drop();
        m_p = other.m_p;
        other.m_p = 0;
    }
    return *this;
}

void CCellKey::Assign(int id, std::u16string_view name, int flags)
{
    uintptr_t p = 0;
    if (id != 0 || flags != 0 || !name.empty()) {
        SRecord record{id, flags, std::u16string(name)};
        SSharedCellKeys& shared = SharedCellKeys();
        std::lock_guard lock(shared.mutex);
        auto it = shared.records.find(record);
        if (it == shared.records.end() && shared.records.size() < kMostShared)
            it = shared.records.insert(std::move(record)).first;
        if (it != shared.records.end())
            p = reinterpret_cast<uintptr_t>(&*it);
        else
            p = reinterpret_cast<uintptr_t>(new SRecord(std::move(record))) | kOwned;
    }
    Drop();
    m_p = p;
}

const CCellKey::SRecord& CCellKey::Record() const noexcept
{
    if (!m_p)
        return EmptyCellKey();
    return *reinterpret_cast<const SRecord*>(m_p & ~kOwned);
}

const std::u16string& CCellKey::Name() const noexcept
{
    return Record().name;
}

void CCellKey::Drop() noexcept
{
    if (m_p & kOwned)
        delete reinterpret_cast<SRecord*>(m_p & ~kOwned);
    m_p = 0;
}

}  // namespace ostrel
