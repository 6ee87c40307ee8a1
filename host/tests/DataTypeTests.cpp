// The basic data types: values, texts, streams and refusal of damaged streams.
#include "DataCache.h"
#include "DataTypes.h"
#include "Stream.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace kvhost;

namespace {

// Exercises the basic data objects through their COM interfaces: text in and out, stream bytes,
// number and date formats, and calls to the site. Make creates an object of a class, Text reads
// its text and Saved its stream form; the tests put a value in, read it back through these or a
// typed getter, and compare with a table or with a second way of getting the same result. The user
// language, which decides the decimal separator and the boolean words, is held outside the
// objects, so a test whose result depends on it sets it before reading.
kv::ComPtr<_IData> Make(const CLSID& clsid)
{
    kv::ComPtr<_IData> d;
    EXPECT_EQ(CreateBasicData(clsid, &d), S_OK);
    return d;
}

std::u16string Text(_IData* d)
{
    kv::Bstr b;
    EXPECT_EQ(d->get_String(&b), S_OK);
    // A null BSTR counts as an empty string in COM; handed to the std::u16string constructor it
    // would be read through.
    return b.Get() ? std::u16string(b.Get()) : std::u16string();
}

std::vector<BYTE> Saved(_IData* d)
{
    kv::ComPtr<IData> data;
    d->QueryInterface(IID_IData, data.PutVoid());
    std::vector<BYTE> bytes;
    EXPECT_EQ(SaveToBytes(data, bytes), S_OK);
    return bytes;
}

TEST(DataTypes, TextGoesInAndComesOutThroughEveryType)
{
    kv::SetUserLanguage("ru");
    // Both 1.5 and 2,25 are read under Russian settings, while the output uses the comma, so in
    // and out differ in some rows. The boolean takes 1 and shows Да.
    static const struct {
        const CLSID* clsid;
        const char16_t* in;
        const char16_t* out;
        int typeID;
    } kCases[] = {
        {&CLSID_IntegerData, u"-42", u"-42", DT_INTEGER},
        {&CLSID_DoubleData, u"1.5", u"1,5", DT_DOUBLE},
        {&CLSID_DoubleData, u"2,25", u"2,25", DT_DOUBLE},
        {&CLSID_StringData, u"Работа 1", u"Работа 1", DT_STRING},
        {&CLSID_BooleanData, u"1", u"Да", DT_BOOLEAN},
        {&CLSID_DateTimeData, u"29.02.2024", u"29.02.2024", DT_DATETIME},
        {&CLSID_GuidData, u"{42780CF6-21D0-406A-A0D8-58E324CE15C1}", u"{42780CF6-21D0-406A-A0D8-58E324CE15C1}", DT_GUID},
    };
    for (const auto& c : kCases) {
        auto d = Make(*c.clsid);
        kv::Bstr in(c.in);
        EXPECT_EQ(d->put_String(in.Get()), S_OK) << kv::ToUtf8(c.in);
        EXPECT_EQ(Text(d), c.out);
        int t = 0;
        d->get_type(&t);
        EXPECT_EQ(t, c.typeID);

        // The stream form carries the value to a new object of the type.
        auto copy = Make(*c.clsid);
        kv::ComPtr<IData> target;
        copy->QueryInterface(IID_IData, target.PutVoid());
        EXPECT_EQ(LoadFromBytes(target, Saved(d)), S_OK);
        EXPECT_EQ(Text(copy), c.out);
        // Starts as false, so an IsEqual that answers S_OK without writing its result fails the
        // check.
        VARIANT_BOOL eq = VARIANT_FALSE;
        EXPECT_EQ(d->IsEqual(copy, &eq), S_OK);
        EXPECT_EQ(eq, VARIANT_TRUE);
    }
    kv::SetUserLanguage("");
}

// A line saved into the host's data cache writes a basic data object's stream
// form itself: the cache lends a writer per class, found by the table the
// object's _IData face shows first, and it writes what the object's Save does.
TEST(DataTypes, TheCacheLendsWritersOfTheObjectsOwnStreamForm)
{
    kv::ComPtr<CDataCache> cache;
    ASSERT_EQ(kv::CreateObject(cache.ReleaseAndGetAddressOf()), S_OK);
    kv::ComPtr<common::IDataDirectSaves> lent;
    ASSERT_EQ(cache->QueryInterface(common::IDataDirectSaves::iid, lent.PutVoid()), S_OK);
    const common::DirectDataSave* saves = nullptr;
    ULONG count = 0;
    ASSERT_EQ(lent->DirectSaves(&saves, &count), S_OK);

    const std::u16string longText(3000, u'ж');  // longer than any room a writer stages
    // A null text stands for longText, which the loop puts in its place.
    static const struct {
        const CLSID* clsid;
        const char16_t* text;
    } kCases[] = {
        {&CLSID_IntegerData, u"-42"},
        {&CLSID_DoubleData, u"1.5"},
        {&CLSID_StringData, u"Работа 1"},
        {&CLSID_StringData, nullptr},
        {&CLSID_BooleanData, u"1"},
        {&CLSID_DateTimeData, u"29.02.2024"},
        {&CLSID_DateTimeData, u""},
        {&CLSID_GuidData, u"{42780CF6-21D0-406A-A0D8-58E324CE15C1}"},
    };
    for (const auto& c : kCases) {
        auto d = Make(*c.clsid);
        kv::Bstr in(c.text ? std::u16string_view(c.text) : std::u16string_view(longText));
        ASSERT_EQ(d->put_String(in.Get()), S_OK);
        const void* table = nullptr;
        // Takes the object's first pointer, the method table that objects of one class share.
        // memcpy avoids reading the object through a pointer of an unrelated type.
        std::memcpy(&table, d.Get(), sizeof table);
        const common::DirectDataSave* found = nullptr;
        for (ULONG i = 0; i < count; ++i)
            if (saves[i].table == table)
                found = &saves[i];
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->clsid, *c.clsid);
        common::ByteWriter w;
        // save gets the same _IData pointer the table was read from, and its bytes must equal the
        // object's own stream form exactly.
        found->save(d.Get(), w);
        EXPECT_EQ(w.Bytes(), Saved(d)) << (c.text ? kv::ToUtf8(c.text) : "long text");
    }
}

// A number shown without a display setting keeps fifteen digits, as printf's
// "%.15g" writes them, and one with a display setting as "%.*f" writes it,
// with the user's decimal separator.
TEST(DataTypes, NumberReadsAsPrintfWritesIt)
{
    kv::SetUserLanguage("ru");
    // The values sit around the points where %.15g changes shape. 1e14 is written out in full and
    // 1e15 becomes 1e+15; 1e-4 gives 0.0001 and 1e-5 gives 1e-05. 1234567890123456 has sixteen
    // digits and is rounded to 1.23456789012346e+15, and 99999999999999.95 carries over to
    // 100000000000000. Negative zero, the smallest subnormal and the largest finite double are
    // among the rest.
    static const double kValues[] = {0.0, -0.0, 1.0, -7.0, 0.1, 1.0 / 3, -2.5, 123456789012345.0, -123456789012345.0,
                                     999999999999999.0, 1234567890123456.0, 1e-5, 1e-4, 1e14, 1e15, 1e16, 1e300,
                                     5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -1.7976931348623157e308,
                                     99999999999999.95, 0.000123456789012345678};
    for (const int display : {-1, 0, 2, 15}) {
        for (const double v : kValues) {
            auto d = Make(CLSID_DoubleData);
            kv::ComPtr<INumberFormat> nf;
            ASSERT_EQ(d->QueryInterface(IID_INumberFormat, nf.PutVoid()), S_OK);
            ASSERT_EQ(nf->SetDisplayDecimals(display), S_OK);
            ASSERT_EQ(d->put_Double(v), S_OK);
            // The expected text is built from the number the object kept, so the test judges the
            // formatting and not the storing.
            double held = 0;
            ASSERT_EQ(d->get_Double(&held), S_OK);
            // Room for the longest case: -1.7976931348623157e308 with 15 decimals takes a sign,
            // 309 digits, a point and 15 more digits, 326 characters plus the terminator.
            char buf[400];
            if (display < 0)
                std::snprintf(buf, sizeof buf, "%.15g", held);
            else
                std::snprintf(buf, sizeof buf, "%.*f", display, held);
            std::u16string expected = kv::FromUtf8(buf);
            for (auto& c : expected)
                if (c == u'.')
                    c = u',';
            EXPECT_EQ(Text(d), expected) << buf << " display " << display;
        }
    }
    kv::SetUserLanguage("");
}

TEST(DataTypes, BadTextIsRefusedAndTheValueStays)
{
    // The bad texts fail for different reasons: a letter left over after the digits, a number
    // beyond the int limit of 2147483647, no number at all, a day February does not have, and a
    // malformed GUID.
    static const struct {
        const CLSID* clsid;
        const char16_t* good;
        const char16_t* bad;
    } kCases[] = {
        {&CLSID_IntegerData, u"7", u"7x"},       {&CLSID_IntegerData, u"7", u"99999999999"},
        {&CLSID_DoubleData, u"3", u"abc"},       {&CLSID_DateTimeData, u"01.03.2023", u"31.02.2023"},
        {&CLSID_GuidData, u"{42780CF6-21D0-406A-A0D8-58E324CE15C1}", u"{nonsense}"},
    };
    for (const auto& c : kCases) {
        auto d = Make(*c.clsid);
        kv::Bstr good(c.good), bad(c.bad);
        ASSERT_EQ(d->put_String(good.Get()), S_OK);
        // The object's own text is the reference, not good, because a value may be shown in
        // another form than it was typed.
        std::u16string before = Text(d);
        EXPECT_TRUE(FAILED(d->put_String(bad.Get()))) << kv::ToUtf8(c.bad);
        EXPECT_EQ(Text(d), before);
    }
}

TEST(DataTypes, DamagedStreamsAreRefusedAndNothingHalfLoaded)
{
    auto s = Make(CLSID_StringData);
    kv::Bstr v(u"keep");
    s->put_String(v.Get());
    kv::ComPtr<IData> data;
    s->QueryInterface(IID_IData, data.PutVoid());
    // A string's stream opens with a version byte, 1, and a four-byte length, lowest byte first.
    // The third row claims 5 and holds a single UTF-16 character; the fourth claims 4294967295, or
    // -1 when read as signed, so a bound check has to hold for both readings.
    static const std::vector<BYTE> kBad[] = {
        {},                                  // empty
        {2, 0, 0, 0, 0},                     // unknown version
        {1, 5, 0, 0, 0, 'a', 0},             // length beyond the stream
        {1, 0xFF, 0xFF, 0xFF, 0xFF},         // absurd length
    };
    for (const auto& b : kBad) {
        EXPECT_TRUE(FAILED(LoadFromBytes(data, b)));
        EXPECT_EQ(Text(s), u"keep");
    }
    auto date = Make(CLSID_DateTimeData);
    kv::ComPtr<IData> dd;
    date->QueryInterface(IID_IData, dd.PutVoid());
    // set, 31 February 2023
    std::vector<BYTE> feb31 = {1, 1, 0xE7, 7, 2, 0, 0, 0, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // 0xE7, 7 is 0x07E7, the year 2023, with month 2 and day 31 after it. Each number is in range
    // by itself, so it takes a check of the whole date to refuse it.
    EXPECT_TRUE(FAILED(LoadFromBytes(dd, feb31)));
    EXPECT_EQ(Text(date), u"");
}

// The number a text reads as is kept with the text: every way of changing
// the text must make it read afresh, and a failed read hands out what the
// reader took (a leading part, an infinity) or leaves the variable alone.
TEST(DataTypes, TextReadAsNumberFollowsEveryChangeOfTheText)
{
    kv::SetUserLanguage("ru");
    auto s = Make(CLSID_StringData);
    kv::ComPtr<IData> data;
    s->QueryInterface(IID_IData, data.PutVoid());
    // Builds the bytes in a separate object, so that s changes through LoadFromBytes alone.
    const auto bytesOf = [](std::u16string_view t) {
        auto d = Make(CLSID_StringData);
        kv::Bstr b(std::u16string(t).c_str());
        d->put_String(b.Get());
        return Saved(d.Get());
    };
    enum How { String, Int, Double, ValueText, ValueNumber, Load, CloneOf };
    constexpr double kUntouched = -77;
    // The steps run on one object, and each starts with the text and number the step before left,
    // so their order matters. 3abc hands out 3; if abc were then answered from that old number, v
    // would be 3 instead of staying -77. inf and the overflowing 1e400 fail but still hand out
    // HUGE_VAL.
    static const struct {
        How how;
        const char16_t* text;  // String, ValueText, Load, CloneOf
        double number;         // Int, Double, ValueNumber
        HRESULT hr;
        double read;           // kUntouched: the variable keeps its value
    } kSteps[] = {
        {String, u"1,5", 0, S_OK, 1.5},
        {String, u"2.25 ", 0, S_OK, 2.25},
        {String, u"3abc", 0, DISP_E_TYPEMISMATCH, 3},
        {String, u"abc", 0, DISP_E_TYPEMISMATCH, kUntouched},
        {Int, nullptr, 42, S_OK, 42},
        {String, u"", 0, DISP_E_TYPEMISMATCH, kUntouched},
        {Double, nullptr, 0.125, S_OK, 0.125},
        {String, u"inf", 0, DISP_E_TYPEMISMATCH, HUGE_VAL},
        {ValueText, u"7,75", 0, S_OK, 7.75},
        {ValueNumber, nullptr, 9, S_OK, 9},
        {Load, u"-4,5", 0, S_OK, -4.5},
        {Load, u"x", 0, DISP_E_TYPEMISMATCH, kUntouched},
        {CloneOf, u"6,5", 0, S_OK, 6.5},
        {CloneOf, u"1e400", 0, DISP_E_TYPEMISMATCH, HUGE_VAL},
    };
    for (const auto& st : kSteps) {
        SCOPED_TRACE(testing::Message() << int(st.how) << " " << st.number);
        double before = 0;
        s->get_Double(&before);  // the old text's number is kept by now
        kv::ComPtr<_IData> reader = s;
        switch (st.how) {
        case String:
        case ValueText: {
            kv::Bstr b(st.text);
            if (st.how == String) {
                ASSERT_EQ(s->put_String(b.Get()), S_OK);
            } else {
                VARIANT v;
                VariantInit(&v);
                v.vt = VT_BSTR;
                // v borrows the string that b owns, so there is no VariantClear here: it would
                // free the string and b would free it again.
                v.bstrVal = b.Get();
                ASSERT_EQ(s->put_Value(v), S_OK);
            }
            break;
        }
        case Int:
            ASSERT_EQ(s->put_Int(int(st.number)), S_OK);
            break;
        case Double:
            ASSERT_EQ(s->put_Double(st.number), S_OK);
            break;
        case ValueNumber: {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_R8;
            v.dblVal = st.number;
            ASSERT_EQ(s->put_Value(v), S_OK);
            break;
        }
        case Load:
            ASSERT_EQ(LoadFromBytes(data, bytesOf(st.text)), S_OK);
            break;
        case CloneOf: {
            kv::Bstr b(st.text);
            ASSERT_EQ(s->put_String(b.Get()), S_OK);
            // Read before cloning, so the copy is taken from an object that already keeps a number
            // for this text.
            s->get_Double(&before);
            kv::ComPtr<_IData> copy;
            ASSERT_EQ(s->Clone(&copy), S_OK);
            reader = copy;
            break;
        }
        }
        // The second round asks again for a number already read, and must answer as the first did,
        // failures included. v is set anew each time, so an earlier write cannot carry over.
        for (int again = 0; again < 2; ++again) {
            double v = kUntouched;
            EXPECT_EQ(reader->get_Double(&v), st.hr);
            EXPECT_EQ(v, st.read);
        }
    }
}

TEST(DataTypes, DateTimeIsSetAnswersAsTheEngineReadsIt)
{
    auto d = Make(CLSID_DateTimeData);
    kv::ComPtr<IDateTimeData> dt;
    ASSERT_EQ(d->QueryInterface(IID_IDateTimeData, dt.PutVoid()), S_OK);
    EXPECT_EQ(dt->IsSet(), 0);  // empty: the plan is scheduled from its start date
    // The third field is the weekday, so this is 17 May 2024, 08:30. The 0 says Sunday although
    // that day is a Friday; SetValue takes it all the same.
    SYSTEMTIME t{2024, 5, 0, 17, 8, 30, 0, 0};
    EXPECT_EQ(dt->SetValue(t), S_OK);
    EXPECT_NE(dt->IsSet(), 0);
    SYSTEMTIME back{};
    EXPECT_EQ(dt->GetValue(&back), S_OK);
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wDay, 17);
    EXPECT_EQ(back.wMinute, 30);
    kv::ComPtr<IDateTimeFormat> f;
    ASSERT_EQ(d->QueryInterface(IID_IDateTimeFormat, f.PutVoid()), S_OK);
    kv::Bstr fmt;
    EXPECT_EQ(f->GetFormat(&fmt), S_OK);
    EXPECT_EQ(std::u16string(fmt.Get()), u"dd.MM.yyyy");
}

// A date keeps the weekday its OLE date gives, whatever weekday it was
// handed; a year before 100 has no OLE date and keeps that of OLE day 0.
TEST(DataTypes, DateTimeKeepsTheWeekdayOfItsOleDate)
{
    auto d = Make(CLSID_DateTimeData);
    kv::ComPtr<IDateTimeData> dt;
    ASSERT_EQ(d->QueryInterface(IID_IDateTimeData, dt.PutVoid()), S_OK);
    // Given weekdays may be wrong: 29 February 2024 comes with 3 but is a Thursday, 4. 30 December
    // 1899 is OLE day 0 and the day before it is negative; 1 January 100 and 31 December 9999 are
    // the ends of the OLE range, and the last two rows lie before it.
    const SYSTEMTIME kDates[] = {
        {2024, 2, 3, 29, 23, 59, 59, 0}, {1899, 12, 0, 30, 0, 0, 0, 0},  {1899, 12, 0, 29, 6, 0, 0, 0},
        {100, 1, 0, 1, 0, 0, 0, 0},      {9999, 12, 0, 31, 23, 59, 59, 999}, {1600, 3, 0, 1, 12, 0, 0, 0},
        {2100, 3, 6, 1, 0, 0, 0, 0},     {99, 12, 2, 31, 0, 0, 0, 0},    {1, 1, 1, 1, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& t : kDates) {
        SYSTEMTIME expected{};
        // Must start at 0: for the years 99 and 1 there is no OLE date to put here, and expected
        // then takes the weekday of day 0, a Saturday.
        DATE ole = 0;
        SystemTimeToVariantTime(&t, &ole);
        VariantTimeToSystemTime(ole, &expected);
        SYSTEMTIME kept{};
        ASSERT_EQ(dt->SetValue(t), S_OK) << t.wYear;
        ASSERT_EQ(dt->GetValue(&kept), S_OK);
        EXPECT_EQ(kept.wDayOfWeek, expected.wDayOfWeek) << t.wYear << '-' << t.wMonth << '-' << t.wDay;
        // Checked against t and not expected, as the way through a DATE drops the milliseconds.
        EXPECT_EQ(kept.wMilliseconds, t.wMilliseconds);
        EXPECT_EQ(kept.wSecond, t.wSecond);
    }
}

TEST(DataTypes, NumberFormatRoundsKeptValues)
{
    auto d = Make(CLSID_DoubleData);
    kv::ComPtr<INumberFormat> nf;
    ASSERT_EQ(d->QueryInterface(IID_INumberFormat, nf.PutVoid()), S_OK);
    EXPECT_EQ(nf->SetDisplayDecimals(2), S_OK);
    // SetDecimals rounds the number kept, SetDisplayDecimals its text. 1.23456 is kept as 1.235
    // and shown as 1.24; two decimals taken straight from 1.23456 would give 1.23.
    EXPECT_EQ(nf->SetDecimals(3), S_OK);
    EXPECT_EQ(d->put_Double(1.23456), S_OK);
    double v = 0;
    d->get_Double(&v);
    EXPECT_DOUBLE_EQ(v, 1.235);
    kv::SetUserLanguage("en");
    EXPECT_EQ(Text(d), u"1.24");
    kv::SetUserLanguage("");
}

// Counts change calls and keeps the cookie of the last one, which has to be the number given to
// SetSite.
class SiteCounter : public kv::ComImpl<SiteCounter, IDataSite> {
public:
    HRESULT OnDataChange(ULONG cookie, _IData*) noexcept override
    {
        lastCookie = cookie;
        ++calls;
        return S_OK;
    }
    int calls = 0;
    ULONG lastCookie = 0;

protected:
    ~SiteCounter() override = default;
};

TEST(DataTypes, OnlyARealChangeTellsTheSite)
{
    kv::ComPtr<SiteCounter> site;
    kv::CreateObject(site.ReleaseAndGetAddressOf());
    auto d = Make(CLSID_IntegerData);
    kv::ComPtr<IData> data;
    d->QueryInterface(IID_IData, data.PutVoid());
    data->SetSite(site.Get(), 77);
    // The first 5 changes a new object's value, the second changes nothing and the 6 changes it
    // again, which makes two calls.
    d->put_Int(5);
    d->put_Int(5);
    d->put_Int(6);
    EXPECT_EQ(site->calls, 2);
    EXPECT_EQ(site->lastCookie, 77u);
    data->SetSite(nullptr, 0);
}

}  // namespace
