/*
 * Checks how resource link records are matched and how the free resource search picks rows. The
 * first test runs variants of one base record through four comparisons of differing strictness,
 * then checks that labour matches nothing. The second splits search texts into keywords and
 * matches them against the texts built from one row, asking for any keyword and then for all of
 * them. The user language has to be set before those texts are built, since one case looks for a
 * price fraction written with a comma.
 */
#include "pages/model/FreeResourceSearch.h"
#include "pages/model/ResLinkRecord.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

namespace osgard::pages::test {

namespace {

SResLinkRecord Record(int kind, const char16_t* code, double price, double rate)
{
    SResLinkRecord r;
    r.kind = kind;
    r.code = kv::Bstr(code);
    r.name = kv::Bstr(u"Цемент");
    r.unit = kv::Bstr(u"т");
    r.price = price;
    r.rate = rate;
    // SYSTEMTIME holds the weekday before the day, so this reads Monday, 2 March 2026, 08:00.
    r.start = r.finish = SYSTEMTIME{2026, 3, 1, 2, 8, 0, 0, 0};
    return r;
}

}  // namespace

TEST(ResLinkRecord, MatchingRules)
{
    const SResLinkRecord base = Record(RLK_MATERIAL, u"С-101", 4500, 0.5);
    // The four flags are the answers expected of IsSameResource, IsSameResourceAndRate,
    // IsSameIdentity and IsSameRecord, in that order; `what` names the row when a check fails.
    struct Case {
        const char* what;
        SResLinkRecord other;
        bool sameResource, sameAndRate, sameIdentity, sameRecord;
    };
    SResLinkRecord inactive = base;
    inactive.active = false;
    SResLinkRecord otherAmount = base;
    otherAmount.amount = 3;
    SResLinkRecord otherStart = base;
    otherStart.start.wMinute = 1;
    // A price off by one part in 10^12, here 4.5e-9, still counts as the same, while 4501 against
    // 4500 does not. The inactive row shows that the two key tests refuse an inactive record and
    // the two record tests ignore the flag.
    const Case cases[] = {
        {"equal", base, true, true, true, true},
        {"another rate", Record(RLK_MATERIAL, u"С-101", 4500, 0.7), true, false, true, false},
        {"a price nearly equal", Record(RLK_MATERIAL, u"С-101", 4500 * (1 + 1e-12), 0.5), true, true, true, true},
        {"another price", Record(RLK_MATERIAL, u"С-101", 4501, 0.5), false, false, false, false},
        {"a code in other letter case", Record(RLK_MATERIAL, u"с-101", 4500, 0.5), false, false, false, false},
        {"another kind", Record(RLK_MACHINE, u"С-101", 4500, 0.5), false, false, false, false},
        {"labour", Record(RLK_LABOUR, u"С-101", 4500, 0.5), false, false, false, false},
        {"another amount", otherAmount, true, true, true, false},
        {"another start", otherStart, true, true, true, false},
        {"an inactive record", inactive, false, false, true, true},
    };
    for (const Case& c : cases) {
        // The record side is `other`, the key side the base.
        const ResourceKey key{base.kind, base.code.Get(), base.name.Get(), base.unit.Get(), base.price, base.rate};
        EXPECT_EQ(IsSameResource(c.other, key), c.sameResource && c.other.kind == base.kind) << c.what;
        EXPECT_EQ(IsSameResourceAndRate(c.other, key), c.sameAndRate && c.other.kind == base.kind) << c.what;
        EXPECT_EQ(IsSameIdentity(c.other, base), c.sameIdentity) << c.what;
        EXPECT_EQ(IsSameRecord(c.other, base), c.sameRecord) << c.what;
    }
    // Labour never matches, not even itself.
    const SResLinkRecord labour = Record(RLK_LABOUR, u"1-100", 10, 1);
    const ResourceKey labourKey{RLK_LABOUR, labour.code.Get(), labour.name.Get(), labour.unit.Get(), 10, 1};
    EXPECT_FALSE(IsSameResource(labour, labourKey));
    EXPECT_FALSE(IsSameRecord(labour, labour));
}

TEST(FreeResourceSearch, KeywordsAndMatches)
{
    // Letter case is folded and each letter becomes one byte. The second literal is split after
    // its escape because a hex escape would otherwise take in the digits 400.
    EXPECT_EQ(SearchKeywords(u"  Цемент   М400 "), (std::vector<std::string>{"\xf6\xe5\xec\xe5\xed\xf2", "\xec" "400"}));
    EXPECT_TRUE(SearchKeywords(u"    ").empty());
    SFreeResource row;
    row.code = kv::Bstr(u"С-101");
    row.name = kv::Bstr(u"ЦЕМЕНТ портландский");
    row.unit = kv::Bstr(u"т");
    row.price = 4500.25;
    kv::SetUserLanguage("ru");
    const std::vector<std::string> texts = SearchTexts(row);
    // Keywords may hit different fields: "с-1" is found in the code and "портл" in the name. A
    // blank search gives no keywords, so "any" fails and "all" holds.
    struct Case {
        const char16_t* search;
        bool any, all;
    } const cases[] = {
        {u"цемент", true, true},
        {u"цемент кирпич", true, false},
        {u"портл с-1", true, true},
        {u"0,25", true, true},
        {u"   ", false, true},
        {u"кирпич", false, false},
    };
    for (const Case& c : cases) {
        const auto keywords = SearchKeywords(c.search);
        EXPECT_EQ(MatchesKeywords(texts, keywords, true), c.any) << kv::ToUtf8(c.search);
        EXPECT_EQ(MatchesKeywords(texts, keywords, false), c.all) << kv::ToUtf8(c.search);
    }
    kv::SetUserLanguage("");
}

}  // namespace osgard::pages::test
