// CCompactText: texts of every length round the inline limit keep their units
// and their closing zero through copies, moves and assignments, including an
// assignment of a part of the text itself.
#include "line/CompactText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace ostrel::test {
namespace {

const std::u16string kTexts[] = {u"", u"a", u"0 дн", u"Работа", u"1234567", u"Создание", u"Работа 1 длинная и ещё"};

void ExpectHolds(const CCompactText& t, std::u16string_view want)
{
    EXPECT_EQ(t.size(), want.size());
    EXPECT_EQ(t.empty(), want.empty());
    EXPECT_EQ(t.view(), want);
    EXPECT_EQ(t.c_str()[want.size()], u'\0');
    EXPECT_EQ(std::u16string_view(t.c_str()), want);
}

TEST(CompactText, KeepsEveryLengthThroughCopiesMovesAndAssignments)
{
    for (const std::u16string& text : kTexts) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        CCompactText t(text);
        ExpectHolds(t, text);
        CCompactText copy(t);
        ExpectHolds(copy, text);
        CCompactText moved(std::move(copy));
        ExpectHolds(moved, text);
        ExpectHolds(copy, u"");
        for (const std::u16string& other : kTexts) {
            CCompactText target(other);
            target = t;
            ExpectHolds(target, text);
            target = CCompactText(other);
            ExpectHolds(target, other);
            target.assign(text);
            ExpectHolds(target, text);
        }
        t.clear();
        ExpectHolds(t, u"");
    }
}

// A text of up to seven units laid out from a stream's bytes (followed by
// others) is the text assign() makes of them, byte for byte, whatever the
// target held.
TEST(CompactText, LaysShortTextsAsAssignKeepsThem)
{
    const std::u16string stream = u"Работа 1 длинная";
    for (size_t n = 0; n <= CCompactText::kLaidUnits; ++n) {
        for (const std::u16string& before : kTexts) {
            CCompactText laid(before), assigned(before);
            laid.assign_laid(reinterpret_cast<const uint8_t*>(stream.data()), n);
            assigned.assign(std::u16string_view(stream).substr(0, n));
            ExpectHolds(laid, std::u16string_view(stream).substr(0, n));
            EXPECT_EQ(std::memcmp(&laid, &assigned, sizeof laid), 0) << n;
        }
    }
}

// Texts read from a stream share the thread's block of a repeated text: each
// holder keeps it whatever becomes of the others, and a text taken over a
// shared one, or a part of one, is its own.
TEST(CompactText, SharesRepeatedTextsWithoutOwningThem)
{
    const std::u16string longest(200, u'ж');
    for (const std::u16string_view text : {std::u16string_view(kTexts[5]), std::u16string_view(kTexts[6]),
                                           std::u16string_view(kTexts[3]), std::u16string_view(longest)}) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        CCompactText kept;
        kept.assign_shared(text);
        {
            CCompactText first;
            first.assign_shared(text);
            CCompactText copy(first);
            CCompactText assigned(u"Работа 1 длинная и ещё");
            assigned = first;
            CCompactText moved(std::move(assigned));
            for (const CCompactText* t : {&first, &copy, &moved})
                ExpectHolds(*t, text);
            copy.assign(copy.view().substr(1));
            ExpectHolds(copy, text.substr(1));
            moved.assign_shared(moved.view().substr(1));
            ExpectHolds(moved, text.substr(1));
        }
        ExpectHolds(kept, text);
        kept.clear();
        ExpectHolds(kept, u"");
    }
}

TEST(CompactText, TakesAPartOfItself)
{
    for (const std::u16string& text : kTexts) {
        for (size_t from = 0; from <= text.size(); ++from) {
            CCompactText t(text);
            t.assign(t.view().substr(from));
            ExpectHolds(t, std::u16string_view(text).substr(from));
        }
    }
}

TEST(CompactText, ComparesWithTexts)
{
    CCompactText t(u"Создание");
    EXPECT_TRUE(t == u"Создание");
    EXPECT_FALSE(t == u"Создани");
    EXPECT_TRUE(t == std::u16string(u"Создание"));
    EXPECT_TRUE(CCompactText() == u"");
    EXPECT_TRUE(CCompactText() == static_cast<const char16_t*>(nullptr));
}

}  // namespace
}  // namespace ostrel::test
