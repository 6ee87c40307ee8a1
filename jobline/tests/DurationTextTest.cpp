/*
 * Table-driven checks of the conversion between typed durations and SYSTEMTIME records. Texts are
 * parsed into records and formatted back to their normal form, and refused texts must leave the
 * record alone. ApplyDurationText is then run on a text and a record together: it either updates
 * both or restores the text from the old record. MessageSinkTest collects what would be shown to
 * the user, so the tests can tell refusals with a message from silent ones.
 */
#include "DurationText.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brask;

namespace {

// The record reuses SYSTEMTIME members: wMonth counts months, wDayOfWeek weeks, and wMilliseconds
// holds the kind, 0 for working and 1 for calendar days. Year and second stay zero.
SYSTEMTIME Record(WORD months, WORD weeks, WORD days, WORD hours, WORD minutes, WORD kind)
{
    return SYSTEMTIME{0, months, weeks, days, hours, minutes, 0, kind};
}

std::string Format(const SYSTEMTIME& r)
{
    kv::Bstr text;
    EXPECT_EQ(FormatDurationText(&r, &text), S_OK);
    return text.Utf8();
}

// Collects the messages that would reach the user.
class MessageSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDurationMessageSink([this](const char16_t* m) { messages.push_back(kv::ToUtf8(m)); });
    }
    // The sink captures this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { SetDurationMessageSink(nullptr); }
    std::vector<std::string> messages;
};

}  // namespace

// The limit is inclusive, as 3000 passes at 3000, and binds working days only: 65535 calendar days
// parse under a limit of 10. Case, spacing and shortened units are accepted, and formatting brings
// them all to one spelling.
TEST(DurationText, ParsesWorkingAndCalendarDays)
{
    struct Case {
        const char16_t* text;
        WORD limit;
        WORD days;
        WORD kind;
        const char* normal;
    } cases[] = {
        {u"5", 3000, 5, 0, "5дн"},          {u"5дн", 3000, 5, 0, "5дн"},
        {u"5 дн", 3000, 5, 0, "5дн"},       {u"5 Д", 3000, 5, 0, "5дн"},
        {u"5   де", 3000, 5, 0, "5дн"},     {u"12 КДН", 3000, 12, 1, "12кдн"},
        {u"12кд", 3000, 12, 1, "12кдн"},    {u"3 кде", 3000, 3, 1, "3кдн"},
        {u"0", 3000, 0, 0, "0дн"},          {u"0007 дн", 3000, 7, 0, "7дн"},
        {u"  8  ", 3000, 8, 0, "8дн"},      {u"3000", 3000, 3000, 0, "3000дн"},
        {u"65535 кдн", 10, 65535, 1, "65535кдн"},
    };
    for (const Case& c : cases) {
        SYSTEMTIME r{};
        ASSERT_EQ(ParseDurationText(c.text, c.limit, &r), S_OK) << kv::ToUtf8(c.text);
        EXPECT_EQ(r.wDay, c.days) << kv::ToUtf8(c.text);
        EXPECT_EQ(r.wMilliseconds, c.kind) << kv::ToUtf8(c.text);
        EXPECT_EQ(r.wYear + r.wMonth + r.wDayOfWeek + r.wHour + r.wMinute + r.wSecond, 0);
        EXPECT_EQ(Format(r), c.normal) << kv::ToUtf8(c.text);
    }
}

// E_INVALIDARG marks a text that does not fit the grammar, E_UNEXPECTED a number that is too large
// or too long. "000001 дн" is worth 1 but has six digits and is refused, while "0007 дн" with four
// is read as 7.
TEST(DurationText, RefusesTextsOutsideTheGrammar)
{
    struct Case {
        const char16_t* text;
        HRESULT expected;
    } cases[] = {
        {u"", E_INVALIDARG},          {u"   ", E_INVALIDARG},        {u"дн", E_INVALIDARG},
        {u"5 дн 6", E_INVALIDARG},    {u"5 дн 6 дн", E_INVALIDARG},  {u"5 дн 6 де", E_INVALIDARG},
        {u"5 нед", E_INVALIDARG},     {u"-5 дн", E_INVALIDARG},      {u"5 дн 6 кдн", E_INVALIDARG},
        {u"5\tдн", E_INVALIDARG},     {u"дн 5", E_INVALIDARG},       {u"5 6", E_INVALIDARG},
        {u"5notкдн", E_INVALIDARG},   {u"3001", E_UNEXPECTED},       {u"3001 дн", E_UNEXPECTED},
        {u"70000 кдн", E_UNEXPECTED}, {u"000001 дн", E_UNEXPECTED},  {u"123456", E_UNEXPECTED},
    };
    for (const Case& c : cases) {
        // Nines in the fields make a stray write by a failing parse visible.
        SYSTEMTIME r = Record(9, 9, 9, 9, 9, 0);
        EXPECT_EQ(ParseDurationText(c.text, 3000, &r), c.expected) << kv::ToUtf8(c.text);
        EXPECT_EQ(r.wDay, 9) << "the record is written only on success";
    }
    SYSTEMTIME r{};
    EXPECT_EQ(ParseDurationText(nullptr, 3000, &r), E_POINTER);
    EXPECT_EQ(ParseDurationText(u"5", 3000, nullptr), E_POINTER);
}

// Zero fields are left out, but an entirely zero record still gives "0дн". With kind 1 hours and
// minutes are dropped, so 3 days 4 hours reads "3кдн" and 7 hours alone "0кдн".
TEST(DurationText, FormatsEveryField)
{
    struct Case {
        SYSTEMTIME record;
        const char* text;
    } cases[] = {
        {Record(1, 2, 3, 4, 5, 0), "1мес 2нед 3дн 4ч 5мин"},
        {Record(0, 2, 0, 0, 0, 0), "2нед"},
        {Record(0, 0, 3, 4, 0, 1), "3кдн"},
        {Record(1, 2, 3, 0, 0, 1), "1кмес 2кнед 3кдн"},
        {Record(0, 0, 0, 0, 0, 1), "0кдн"},
        {Record(0, 0, 0, 0, 0, 0), "0дн"},
        {Record(0, 0, 0, 0, 30, 0), "30мин"},
        {Record(0, 0, 0, 7, 0, 1), "0кдн"},
        {Record(0, 0, 65535, 0, 0, 0), "65535дн"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.record), c.text);

    // Only kinds 0 and 1 can be formatted; kind 2 fails and leaves the output pointer null.
    SYSTEMTIME bad = Record(0, 0, 1, 0, 0, 2);
    BSTR text = nullptr;
    EXPECT_EQ(FormatDurationText(&bad, &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(FormatDurationText(nullptr, &text), E_POINTER);
    EXPECT_EQ(FormatDurationText(&bad, nullptr), E_POINTER);
}

TEST_F(MessageSinkTest, ApplyTakesANewValueAndItsNormalForm)
{
    SYSTEMTIME target = Record(0, 0, 3, 0, 0, 0);
    // The BSTR is both input and output: the call may replace it, and the test frees whatever it
    // holds afterwards.
    BSTR text = SysAllocString(u"  0012  ДН");
    EXPECT_EQ(ApplyDurationText(&text, &target, 3000), S_OK);
    EXPECT_EQ(kv::ToUtf8(text), "12дн");
    EXPECT_EQ(target.wDay, 12);
    SysFreeString(text);
    EXPECT_TRUE(messages.empty());
}

// Every case fails with E_FAIL, keeps the record and rewrites the text as "4кдн". Only a number
// that is too large, such as 70000 over 65535, produces a message; a malformed or empty text is
// refused silently.
TEST_F(MessageSinkTest, ApplyOverTheLimitTellsTheUserAndShowsTheOldValue)
{
    struct Case {
        const char16_t* text;
        WORD limit;
        size_t messages;
    } cases[] = {
        {u"3001", 3000, 1}, {u"70000 кдн", 65535, 1}, {u"123456 дн", 65535, 1}, {u"5 нед", 3000, 0}, {u"", 3000, 0},
    };
    for (const Case& c : cases) {
        // The sink keeps adding to one vector, so it is emptied for the count to belong to this
        // case alone.
        messages.clear();
        SYSTEMTIME target = Record(0, 0, 4, 0, 0, 1);
        BSTR text = SysAllocString(c.text);
        EXPECT_EQ(ApplyDurationText(&text, &target, c.limit), E_FAIL) << kv::ToUtf8(c.text);
        EXPECT_EQ(kv::ToUtf8(text), "4кдн");
        EXPECT_EQ(target.wDay, 4);
        EXPECT_EQ(target.wMilliseconds, 1);
        SysFreeString(text);
        ASSERT_EQ(messages.size(), c.messages) << kv::ToUtf8(c.text);
        if (c.messages) {
            EXPECT_EQ(messages[0], "Введенная продолжительность превысила максимально допустимое значение.");
        }
    }
}
