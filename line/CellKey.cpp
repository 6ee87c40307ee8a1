/*
 * Fills, copies and hashes keys through m_record, which does the storing; a key without a record
 * reads as the empty name.
 */
#include "CellKey.h"

#include "SharedRecordTable.h"

#include <functional>

namespace ostrel {

template class CSharedRecord<CCellKey::SRecord, CCellKey::SHash, CCellKey::kMostShared>;

size_t CCellKey::SHash::operator()(const SRecord& r) const noexcept
{
    const size_t h = std::hash<std::u16string_view>{}(r.name);
    // Going through uint32_t stops sign extension: ID -1 enters the product as 0xFFFFFFFF, not as
    // 64 one bits.
    return h ^ (size_t(uint32_t(r.id)) * 0x9E3779B97F4A7C15ull) ^ (size_t(uint32_t(r.flags)) << 1);
}

CCellKey::CCellKey(const CCellKey& other)
{
    m_record.CopyFrom(other.m_record);
}

CCellKey& CCellKey::CopyOwned(const CCellKey& other)
{
    m_record.CopyFrom(other.m_record);
    return *this;
}

void CCellKey::Assign(int id, std::u16string_view name, int flags)
{
    m_record.Assign(SRecord{id, flags, std::u16string(name)});
}

const std::u16string& CCellKey::Name() const noexcept
{
    static const auto* empty = new std::u16string;
    return m_record.Get() ? m_record.Get()->name : *empty;
}

}  // namespace ostrel
