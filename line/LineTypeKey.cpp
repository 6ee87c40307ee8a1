#include "LineTypeKey.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_set>

namespace ostrel {

namespace {

struct SLineTypeKeyHash {
    size_t operator()(const CLineTypeKey::SRecord& r) const noexcept
    {
        uint64_t words[2];
        static_assert(sizeof words == sizeof r.id);
        std::memcpy(words, &r.id, sizeof words);
        const size_t h = std::hash<std::u16string_view>{}(r.name);
        return h ^ (words[0] * 0x9E3779B97F4A7C15ull) ^ (words[1] + (size_t(uint32_t(r.flags)) << 1));
    }
};

struct SSharedLineTypeKeys {
    std::mutex mutex;
    // Nodes never move: lines point into them.
    std::unordered_set<CLineTypeKey::SRecord, SLineTypeKeyHash> records;
};

// Never destroyed: lines may still be released by other libraries' destructors at exit.
SSharedLineTypeKeys& SharedLineTypeKeys()
{
    static auto* keys = new SSharedLineTypeKeys;
    return *keys;
}

}  // namespace

const CLineTypeKey::SRecord& CLineTypeKey::Empty() noexcept
{
    static const auto* empty = new SRecord;
    return *empty;
}

CLineTypeKey& CLineTypeKey::operator=(CLineTypeKey&& other) noexcept
{
    if (this != &other) {
        Drop();
        m_p = other.m_p;
        other.m_p = 0;
    }
    return *this;
}

void CLineTypeKey::Assign(const GUID& id, int flags, std::u16string_view name)
{
    if (m_p) {
        const SRecord& now = Record();
        if (now.id == id && now.flags == flags && now.name == name)
            return;
    }
    uintptr_t p = 0;
    if (id != GUID{} || flags != 0 || !name.empty()) {
        // Lines of one type come one after another: the last record this
        // thread was given is asked first, with no lock.
        thread_local const SRecord* last = nullptr;
        if (last && last->id == id && last->flags == flags && last->name == name) {
            p = reinterpret_cast<uintptr_t>(last);
        } else {
            SRecord record{id, flags, std::u16string(name)};
            SSharedLineTypeKeys& shared = SharedLineTypeKeys();
            std::lock_guard lock(shared.mutex);
            auto it = shared.records.find(record);
            if (it == shared.records.end() && shared.records.size() < kMostShared)
                it = shared.records.insert(std::move(record)).first;
            if (it != shared.records.end()) {
                last = &*it;
                p = reinterpret_cast<uintptr_t>(last);
            } else {
                p = reinterpret_cast<uintptr_t>(new SRecord(std::move(record))) | kOwned;
            }
        }
    }
    Drop();
    m_p = p;
}

void CLineTypeKey::Drop() noexcept
{
    if (m_p & kOwned)
        delete reinterpret_cast<SRecord*>(m_p & ~kOwned);
    m_p = 0;
}

}  // namespace ostrel
