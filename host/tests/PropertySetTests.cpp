// A property set's lookup by name: the answers of a walk over the entries
// with A-Z case ignored, kept right across every replacement of the entries.
#include "Catalogue.h"
#include "PropertySet.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvhost;

namespace {

std::vector<PropertyEntry> EntriesNamed(const std::vector<std::u16string>& names)
{
    std::vector<PropertyEntry> entries;
    for (const auto& n : names) {
        PropertyEntry e;
        e.type = PROPERTY_DATA_CELL;
        e.name = n;
        entries.push_back(std::move(e));
    }
    return entries;
}

int WalkFind(const std::vector<std::u16string>& names, std::u16string_view name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualsAsciiNoCase(names[i], name))
            return int(i);
    return -1;
}

TEST(PropertySet, FindByNameAnswersAsAWalkAcrossReplacedEntries)
{
    std::vector<std::u16string> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(u"Cell" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(size_t(i / 26), u'x'));
    // Each set of entries in turn replaces the one before: a property renamed,
    // removed, added, names equal but for case, none at all.
    const std::vector<std::vector<std::u16string>> kGenerations = {
        {u"Calendar", u"StartDate", u"Работа", u"calendar", u""},
        {u"WorkCalendar", u"StartDate", u"Работа"},
        {u"StartDate"},
        {},
        many,
        {u"CALENDAR", u"Calendar"},
    };
    const std::u16string kAsked[] = {
        u"Calendar", u"CALENDAR", u"calendar", u"calendaR ", u"WorkCalendar", u"workcalendar", u"StartDate",
        u"startdate", u"StartDatE", u"StartDatf", u"Работа", u"работа", u"", u"Start", u"celld",
        u"CELLZXXXXXXXXXXX", u"CellAxxxxxxxxxxx", u"cellqx"};
    PropertySet set;
    for (const auto& names : kGenerations) {
        set.Adopt(EntriesNamed(names));
        ASSERT_EQ(set.Count(), names.size());
        std::vector<std::u16string> asked(std::begin(kAsked), std::end(kAsked));
        asked.insert(asked.end(), names.begin(), names.end());
        for (const auto& name : asked)
            EXPECT_EQ(set.FindByName(name), WalkFind(names, name))
                << kv::ToUtf8(name) << " among " << names.size();
    }
}

}  // namespace
