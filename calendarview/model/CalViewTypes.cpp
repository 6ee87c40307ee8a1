// Calendar view type records, their stream and their list.
#include "model/CalViewTypes.h"

#include <kvcom/guid.h>
#include <kvcom/text.h>

#include <algorithm>

namespace orvane {

// Turns calendar view type records into bytes and back, and keeps the list of them. The record
// writer and reader follow the same field order, so a change of layout has to be made in both. The
// list's Save writes a count and passes each record to the writer, and Load takes the count and
// calls the reader that often. Lookups scan from the front and answer the list's own shared
// record, so a change made through the answer shows in the list.
HRESULT WriteCalViewType(common::ByteWriter& out, const SCalViewType& type)
{
    out.U8(kCalViewTypeVersion);
    out.Guid(type.typeID);
    if (type.name.empty()) {
        out.U32(0);
    } else {
        // The length is in bytes and counts the terminating zero: a name of 3 units gives (3 + 1)
        // * 2 = 8.
        out.U32(uint32_t((type.name.size() + 1) * 2));
        for (char16_t c : type.name)
            out.U16(uint16_t(c));
        out.U16(0);
    }
    out.Guid(type.dataFormTypeID);
    out.Guid(type.calPropID);
    out.Guid(type.startDatePropID);
    out.Guid(type.finishDatePropID);
    return out.Status();
}

HRESULT ReadCalViewType(common::ByteReader& in, SCalViewType& type)
{
    // Reading into a copy leaves the caller's record whole on failure and carries over the fields
    // the stream lacks, such as undoID.
    SCalViewType read = type;
    uint8_t version = 0;
    uint32_t n = 0;
    // Count(n, 1): from memory the name may not be longer than what is left.
    if (!in.U8(version) || !in.Guid(read.typeID) || !in.Count(n, 1))
        return E_FAIL;
    // Zero passes and gives an empty name, and so does 2, which is a lone terminator.
    if (n == 1 || n % 2 != 0 || n > kMaxCalViewTypeNameBytes)
        return E_FAIL;
    read.name.clear();
    constexpr uint32_t kPiece = 4096;
    // The text grows as its units arrive, so a stream cut short allocates no
    // more than it held.
    for (uint32_t left = n / 2; left;) {
        const uint32_t k = std::min(left, kPiece);
        for (uint32_t i = 0; i < k; ++i) {
            uint16_t c = 0;
            if (!in.U16(c))
                return E_FAIL;
            read.name.push_back(char16_t(c));
        }
        left -= k;
    }
    // The stored text ends at its terminating zero.
    read.name.resize(std::min(read.name.size(), read.name.find(u'\0')));
    if (!in.Guid(read.dataFormTypeID) || !in.Guid(read.calPropID) || !in.Guid(read.startDatePropID) ||
        !in.Guid(read.finishDatePropID))
        return E_FAIL;
    type = std::move(read);
    return S_OK;
}

HRESULT ReadCalViewType(const uint8_t* data, size_t size, SCalViewType& type)
{
    if (!data)
        return E_FAIL;
    common::ByteReader in(data, size);
    return ReadCalViewType(in, type);
}

std::u16string CCalViewTypeList::UniqueName() const
{
    std::u16string name = kCalViewTypeBaseName;
    const auto taken = [&](const std::u16string& candidate) {
        return std::any_of(m_types.begin(), m_types.end(),
                           [&](const CalViewTypePtr& t) { return kv::EqualsNoCase(t->name, candidate); });
    };
    // With the base name and "(2)" taken the answer ends in "(3)"; a number freed by a deletion is
    // used again.
    for (int n = 2; taken(name); ++n)
        name = std::u16string(kCalViewTypeBaseName) + u"(" + kv::FromUtf8(std::to_string(n)) + u")";
    return name;
}

CalViewTypePtr CCalViewTypeList::Create()
{
    auto type = std::make_shared<SCalViewType>();
    CoCreateGuid(&type->typeID);
    // The name is chosen before the record joins the list. A new record already carries the base
    // name, so once added it would count as taken by itself.
    type->name = UniqueName();
    m_types.push_back(type);
    return type;
}

void CCalViewTypeList::Append(CalViewTypePtr type)
{
    // Dropping null here lets the loops over the list dereference each entry unchecked.
    if (type)
        m_types.push_back(std::move(type));
}

CalViewTypePtr CCalViewTypeList::Find(const GUID& typeID) const noexcept
{
    for (const CalViewTypePtr& t : m_types)
        if (t->typeID == typeID)
            return t;
    return {};
}

CalViewTypePtr CCalViewTypeList::FindByDataForm(const GUID& dataFormTypeID) const noexcept
{
    // When several types show the same data form, the first in list order is answered.
    for (const CalViewTypePtr& t : m_types)
        if (t->dataFormTypeID == dataFormTypeID)
            return t;
    return {};
}

bool CCalViewTypeList::Delete(const GUID& typeID) noexcept
{
    const auto it = std::find_if(m_types.begin(), m_types.end(),
                                 [&](const CalViewTypePtr& t) { return t->typeID == typeID; });
    if (it == m_types.end())
        return false;
    m_types.erase(it);
    return true;
}

bool CCalViewTypeList::Clear() noexcept
{
    // Has to be read before the clear, which would make it false.
    const bool any = !m_types.empty();
    m_types.clear();
    return any;
}

HRESULT CCalViewTypeList::Save(common::ByteWriter& out) const
{
    out.I32(int32_t(m_types.size()));
    for (const CalViewTypePtr& t : m_types)
        WriteCalViewType(out, *t);
    return out.Status();
}

HRESULT CCalViewTypeList::Load(common::ByteReader& in)
{
    m_types.clear();
    int32_t count = 0;
    if (!in.I32(count))
        return E_FAIL;
    for (int32_t i = 0; i < count; ++i) {
        auto type = std::make_shared<SCalViewType>();
        if (FAILED(ReadCalViewType(in, *type)))
            return E_FAIL;
        type->modified = true;
        m_types.push_back(std::move(type));
    }
    return S_OK;
}

}  // namespace orvane
