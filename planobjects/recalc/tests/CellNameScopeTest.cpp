// The cell IDs kept by line type and cell name: how long each is kept, and
// that a name is matched by its text, wherever the text lies.
#include "recalc/CellNameScope.h"

#include <gtest/gtest.h>

#include <string>

using osgard::CCellNameScope;

namespace osgard::test {
namespace {

constexpr GUID kTypeA = kv::MakeGuid("5E0C1A2B-0001-4C3D-8E9F-A0B1C2D3E4F5");
constexpr GUID kTypeB = kv::MakeGuid("5E0C1A2B-0002-4C3D-8E9F-A0B1C2D3E4F5");

// -1 when nothing is kept.
int Kept(const GUID& type, const char16_t* name, bool* forGood = nullptr)
{
    int id = -2;
    return CCellNameScope::Find(type, name, id, forGood) ? id : -1;
}

TEST(CellNameScope, ScopeIDsGoWithTheOuterScopeAndOthersStay)
{
    CCellNameScope::Keep(kTypeA, u"Rate", 4);  // no scope: not kept
    EXPECT_EQ(Kept(kTypeA, u"Rate"), -1);
    {
        CCellNameScope outer;
        {
            CCellNameScope inner;
            CCellNameScope::Keep(kTypeA, u"Rate", 4);
            CCellNameScope::KeepForGood(kTypeB, u"Rate", 9);
        }
        bool forGood = true;
        EXPECT_EQ(Kept(kTypeA, u"Rate", &forGood), 4);
        EXPECT_FALSE(forGood);
        EXPECT_EQ(Kept(kTypeB, u"Rate", &forGood), 9);
        EXPECT_TRUE(forGood);
        EXPECT_EQ(Kept(kTypeA, u"Price"), -1);
    }
    EXPECT_EQ(Kept(kTypeA, u"Rate"), -1);
    EXPECT_EQ(Kept(kTypeB, u"Rate"), 9);
    // Another plan may number the type's cells otherwise.
    CCellNameScope again;
    EXPECT_EQ(Kept(kTypeA, u"Rate"), -1);
    CCellNameScope::Keep(kTypeA, u"Rate", 6);
    EXPECT_EQ(Kept(kTypeA, u"Rate"), 6);
}

TEST(CellNameScope, NamesAreMatchedByTheirText)
{
    CCellNameScope scope;
    CCellNameScope::Keep(kTypeA, u"StartDate", 11);
    CCellNameScope::Keep(kTypeA, u"Start", 12);
    std::u16string buffer = u"StartDate";
    EXPECT_EQ(Kept(kTypeA, buffer.c_str()), 11);
    // The same place holding another name, shorter, longer or of another case.
    struct Case {
        const char16_t* text;
        int id;
    };
    const Case cases[] = {
        {u"Start", 12}, {u"StartDateX", -1}, {u"startdate", -1}, {u"StartDate", 11}, {u"", -1},
    };
    for (const Case& c : cases) {
        buffer = c.text;
        EXPECT_EQ(Kept(kTypeA, buffer.c_str()), c.id) << std::string(buffer.begin(), buffer.end());
    }
}

}  // namespace
}  // namespace osgard::test
