// CCellValue keeping a cell's data object in the bytes of the value: one
// reference per value that keeps it, dropped by whatever replaces or ends it.
#include "line/CellValue.h"
#include "support/TestObjects.h"

#include <gtest/gtest.h>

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

// Texts round the seven units a value keeps in place: read, copied, moved and
// written back unchanged.
TEST(CellValue, KeepsTextsOfEveryLength)
{
    for (std::u16string_view text : {u"", u"ш", u"м3", u"1234567", u"Создание", u"Бетон тяжёлый класса B25"}) {
        common::ByteWriter form;
        form.U8(1);
        form.Text(text);
        CCellValue value;
        common::ByteReader r(form.Bytes());
        ASSERT_EQ(value.Read(r, CellValueKind::String), S_OK);
        CCellValue copy(value);
        CCellValue moved(std::move(value));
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

}  // namespace
}  // namespace ostrel::test
