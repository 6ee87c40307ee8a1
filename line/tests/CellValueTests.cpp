// CCellValue keeping a cell's data object in the bytes of the value: one
// reference per value that keeps it, dropped by whatever replaces or ends it.
#include "line/CellValue.h"
#include "idl/Host.h"
#include "support/TestObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>

namespace ostrel::test {
namespace {

ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// The stream form of an integer held as a value: its version, then the value.
HRESULT ReadInteger(CCellValue& value, int v)
{
    const uint8_t bytes[] = {1, uint8_t(v), 0, 0, 0};
    common::ByteReader r(bytes, sizeof bytes);
    return value.Read(r, CellValueKind::Integer);
}

TEST(CellValue, KeepsOneReferenceToItsObjectPerValue)
{
    auto object = Make<CTestData>();
    _IData* data = object.Get();
    const ULONG alone = References(data);
    {
        CCellValue value;
        value.SetObject(kv::ComPtr<_IData>(data));
        EXPECT_EQ(value.Object(), data);
        EXPECT_FALSE(value.Held());
        EXPECT_EQ(References(data), alone + 1);

        CCellValue copy(value);
        EXPECT_EQ(copy.Object(), data);
        EXPECT_EQ(References(data), alone + 2);
        CCellValue moved(std::move(copy));
        EXPECT_EQ(copy.Object(), nullptr);
        EXPECT_EQ(References(data), alone + 2);

        // A value read over the object replaces it.
        ASSERT_EQ(ReadInteger(moved, 7), S_OK);
        EXPECT_EQ(moved.Object(), nullptr);
        EXPECT_TRUE(moved.Held());
        EXPECT_EQ(References(data), alone + 1);

        // And an object set over a value replaces the value.
        moved.SetObject(kv::ComPtr<_IData>(data));
        EXPECT_FALSE(moved.Held());
        EXPECT_EQ(References(data), alone + 2);
        moved.SetObject(nullptr);
        EXPECT_EQ(moved.Kind(), CellValueKind::None);
        EXPECT_EQ(References(data), alone + 1);
    }
    EXPECT_EQ(References(data), alone);
}

// Texts round the seven units a value keeps in place, and long ones that
// values read from streams share: read, copied, moved and written back
// unchanged, each value's text outliving the others.
TEST(CellValue, KeepsTextsOfEveryLength)
{
    const std::u16string longest(200, u'ж');
    for (std::u16string_view text :
         {std::u16string_view(u""), std::u16string_view(u"ш"), std::u16string_view(u"м3"),
          std::u16string_view(u"1234567"), std::u16string_view(u"Создание"),
          std::u16string_view(u"Бетон тяжёлый класса B25"), std::u16string_view(longest)}) {
        common::ByteWriter form;
        form.U8(1);
        form.Text(text);
        CCellValue value;
        common::ByteReader r(form.Bytes());
        ASSERT_EQ(value.Read(r, CellValueKind::String), S_OK);
        CCellValue copy(value);
        CCellValue moved(std::move(value));
        {
            CCellValue first;
            common::ByteReader again(form.Bytes());
            ASSERT_EQ(first.Read(again, CellValueKind::String), S_OK);
        }
        for (const CCellValue* v : {&copy, &moved}) {
            std::u16string_view seen;
            ASSERT_EQ(v->ViewString(&seen), S_OK);
            EXPECT_EQ(seen, text);
            common::ByteWriter back;
            v->Write(back);
            EXPECT_EQ(back.Bytes(), form.Bytes());
        }
    }
}

// Every basic kind's stream form, its fields at their edges, comes back
// unchanged through a read, a copy and a move, and the owner's marks stay
// beside it whatever value is read over them.
TEST(CellValue, KeepsEveryKindBesideItsMarks)
{
    SYSTEMTIME date{};
    date.wYear = 2027;
    date.wMonth = 12;
    date.wDayOfWeek = 0xBEEF;  // kept as the stream gives it
    date.wDay = 31;
    date.wHour = 23;
    date.wMinute = 59;
    date.wSecond = 59;
    date.wMilliseconds = 999;
    const GUID guid = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0xFF}};
    const struct {
        CellValueKind kind;
        std::function<void(common::ByteWriter&)> value;
    } cases[] = {
        {CellValueKind::Integer, [](common::ByteWriter& w) { w.I32(-2147483647 - 1); }},
        {CellValueKind::Double,
         [](common::ByteWriter& w) {
             w.F64(-1.5e300);
             w.I32(15);
             w.I32(-1);
             w.I32(-1);
         }},
        {CellValueKind::Boolean, [](common::ByteWriter& w) { w.U8(1); }},
        {CellValueKind::DateTime,
         [&](common::ByteWriter& w) {
             w.U8(1);
             w.Time(date);
             w.I32(DTF_TIME);
         }},
        {CellValueKind::DateTime,
         [](common::ByteWriter& w) {
             w.U8(0);
             w.Time(SYSTEMTIME{});
             w.I32(DTF_DATE_TIME);
         }},
        {CellValueKind::Guid, [&](common::ByteWriter& w) { w.Guid(guid); }},
        {CellValueKind::Guid, [](common::ByteWriter& w) { w.Guid(GUID_NULL); }},
        {CellValueKind::String, [](common::ByteWriter& w) { w.Text(u"1234567"); }},
    };
    for (const uint8_t marks : {uint8_t(0), uint8_t(0x50), CCellValue::kMarkBits}) {
        for (const auto& c : cases) {
            common::ByteWriter form;
            form.U8(1);
            c.value(form);
            CCellValue value;
            value.SetMarks(marks);
            ASSERT_EQ(ReadInteger(value, 5), S_OK);
            common::ByteReader r(form.Bytes());
            ASSERT_EQ(value.Read(r, c.kind), S_OK) << int(c.kind);
            CCellValue copy(value);
            CCellValue moved(std::move(value));
            EXPECT_EQ(value.Marks(), marks);
            for (const CCellValue* v : {&copy, &moved}) {
                EXPECT_EQ(v->Kind(), c.kind);
                EXPECT_EQ(v->Marks(), marks);
                common::ByteWriter back;
                v->Write(back);
                EXPECT_EQ(back.Bytes(), form.Bytes()) << int(c.kind);
            }
            moved.Clear();
            EXPECT_EQ(moved.Marks(), marks);
        }
    }
}

}  // namespace
}  // namespace ostrel::test
