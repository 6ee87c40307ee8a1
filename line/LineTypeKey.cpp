/*
 * Gives lines of one type a handle on one shared record. Assign tries the key's present record,
 * then the one this thread took last, and only then the hashed table. A key with no record reads
 * as Empty().
 */
#include "LineTypeKey.h"

#include "SharedRecordTable.h"

#include <cstring>
#include <functional>

namespace ostrel {

template class CSharedRecord<CLineTypeKey::SRecord, CLineTypeKey::SHash, CLineTypeKey::kMostShared>;

// Equal records must hash alike, so only fields that operator== compares go in.
size_t CLineTypeKey::SHash::operator()(const SRecord& r) const noexcept
{
    uint64_t words[2];
    static_assert(sizeof words == sizeof r.id);
    std::memcpy(words, &r.id, sizeof words);
    const size_t h = std::hash<std::u16string_view>{}(r.name);
    return h ^ (words[0] * 0x9E3779B97F4A7C15ull) ^ (words[1] + (size_t(uint32_t(r.flags)) << 1));
}

const CLineTypeKey::SRecord& CLineTypeKey::Empty() noexcept
{
    static const auto* empty = new SRecord;
    return *empty;
}

void CLineTypeKey::Assign(const GUID& id, int flags, std::u16string_view name)
{
    const SRecord& now = Record();
    if (now.id == id && now.flags == flags && now.name == name)
        return;
    // Lines of one type come one after another: the last record this thread
    // was given is asked first, with no lock.
    thread_local const SRecord* last = nullptr;
    if (last && last->id == id && last->flags == flags && last->name == name) {
        m_record.AssignShared(last);
        return;
    }
    m_record.Assign(SRecord{id, flags, std::u16string(name)});
    // Shared() is null for a record the key owns, which must not be remembered: it dies with its
    // key.
    if (const SRecord* shared = m_record.Shared())
        last = shared;
}

}  // namespace ostrel
