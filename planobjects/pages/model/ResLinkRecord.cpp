// The resource records of the job resource links page and their matching rules.
#include "ResLinkRecord.h"

#include "common/Numeric.h"

#include <kvcom/variant.h>

#include <cstring>

namespace osgard::pages {

namespace {

// Decides when two resources count as the same, in steps of growing strictness. Kind, texts and
// price form the base, to which rate and then the remaining link data are added. The wider rules
// call the narrower ones, so a change to the base reaches them too. Labour is excluded at the base
// and therefore matches nowhere.
bool SameText(BSTR a, BSTR b) noexcept { return VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ; }

bool SameTexts(const SResLinkRecord& record, BSTR code, BSTR name, BSTR unit) noexcept
{
    return SameText(record.code.Get(), code) && SameText(record.name.Get(), name) &&
           SameText(record.unit.Get(), unit);
}

}  // namespace

SResLinkRecord::SResLinkRecord() noexcept
{
    // One clock reading serves both dates, so a new record starts and finishes at the same moment.
    GetSystemTime(&start);
    finish = start;
}

bool IsSameResource(const SResLinkRecord& record, const ResourceKey& key) noexcept
{
    // Testing the key for labour is enough, because the kinds must be equal as well. Inactive
    // records never match.
    return key.kind != RLK_LABOUR && record.active && record.kind == key.kind &&
           SameTexts(record, key.code, key.name, key.unit) && common::IsNearlyEqual(record.price, key.price);
}

bool IsSameResourceAndRate(const SResLinkRecord& record, const ResourceKey& key) noexcept
{
    return IsSameResource(record, key) && common::IsNearlyEqual(record.rate, key.rate);
}

bool IsSameIdentity(const SResLinkRecord& a, const SResLinkRecord& b) noexcept
{
    // Unlike IsSameResource this ignores active, so removed records can match too.
    return a.kind == b.kind && a.kind != RLK_LABOUR && SameTexts(a, b.code.Get(), b.name.Get(), b.unit.Get()) &&
           common::IsNearlyEqual(a.price, b.price);
}

bool IsSameRecord(const SResLinkRecord& a, const SResLinkRecord& b) noexcept
{
    // The dates must agree in every field down to the milliseconds. Occurrences, active,
    // inDocument and fromFreeList play no part.
    return IsSameIdentity(a, b) && common::IsNearlyEqual(a.rate, b.rate) &&
           common::IsNearlyEqual(a.duration, b.duration) && a.costCharging == b.costCharging &&
           a.usesProfile == b.usesProfile && a.amount == b.amount &&
           std::memcmp(&a.start, &b.start, sizeof(SYSTEMTIME)) == 0 &&
           std::memcmp(&a.finish, &b.finish, sizeof(SYSTEMTIME)) == 0;
}

}  // namespace osgard::pages
