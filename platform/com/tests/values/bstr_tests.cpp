// BSTR allocation, the task allocator and the kv::Bstr / kv::Variant owners.
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include "test_object.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Bstr, LengthPrefixAndTerminator)
{
    BSTR s = SysAllocString(u"Работа");
    ASSERT_NE(s, nullptr);
    uint32_t prefix;
    // The byte count sits in the four bytes just before the text pointer: six Cyrillic letters of
    // two bytes each give 12, terminator excluded.
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 12u);
    EXPECT_EQ(SysStringLen(s), 6u);
    EXPECT_EQ(SysStringByteLen(s), 12u);
    EXPECT_EQ(s[6], u'\0');
    SysFreeString(s);

    // The explicit length carries the embedded null through; a scan for the terminator would stop
    // after one character.
    BSTR withNul = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(withNul), 3u);
    EXPECT_EQ(withNul[2], u'b');
    SysFreeString(withNul);

    BSTR bytes = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    // Three bytes hold only one whole UTF-16 unit, so the character length rounds down from 1.5 to
    // 1.
    EXPECT_EQ(SysStringLen(bytes), 1u);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes), "abc");
    SysFreeString(bytes);

    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(zeroed), 4u);
    EXPECT_EQ(zeroed[4], u'\0');
    SysFreeString(zeroed);

    // Null is a valid BSTR: it has length zero and may be freed.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, ReallocFromItsOwnText)
{
    BSTR s = SysAllocString(u"РаботыРесурсы");
    // The source lies inside the block being reallocated. Skipping the six letters of the first
    // word leaves the seven of the second, which must survive even if the old block is moved or
    // freed.
    ASSERT_TRUE(SysReAllocStringLen(&s, s + 6, 7));
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"Ресурсы");
    ASSERT_TRUE(SysReAllocString(&s, s + 1));
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"есурсы");
    // A null source still reports success but leaves the BSTR null, so nothing remains to free.
    ASSERT_TRUE(SysReAllocString(&s, nullptr));
    EXPECT_EQ(s, nullptr);
}

TEST(TaskMemory, AllocReallocFree)
{
    // A zero-byte request still returns a real pointer, which has to be reallocated or freed.
    void* p = CoTaskMemAlloc(0);
    EXPECT_NE(p, nullptr);
    p = CoTaskMemRealloc(p, 64);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 64);
    // Resizing to zero frees the block, so p must not be freed again after this.
    EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);
    void* q = CoTaskMemRealloc(nullptr, 8);
    EXPECT_NE(q, nullptr);
    CoTaskMemFree(q);
    CoTaskMemFree(nullptr);
}

TEST(BstrClass, OwnsCopiesAndConverts)
{
    kv::Bstr a(u"Связь");
    kv::Bstr b = a;
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(b.View(), u"Связь");
    EXPECT_EQ(b.Utf8(), "Связь");
    kv::Bstr c = std::move(a);
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(c.Length(), 5u);
    c = c;  // self-assignment keeps the text
    EXPECT_EQ(c.Str(), u"Связь");
    // The view points into the buffer that the assignment replaces, so the new text has to be
    // copied before the old one is released.
    c = c.View().substr(1);  // from its own text
    EXPECT_EQ(c.Str(), u"вязь");
    EXPECT_EQ(kv::Bstr::FromUtf8("Ёж").Str(), u"Ёж");

    BSTR out = nullptr;
    ASSERT_EQ(c.CopyTo(&out), S_OK);
    EXPECT_EQ(std::u16string(out), u"вязь");
    SysFreeString(out);
    EXPECT_EQ(c.CopyTo(nullptr), E_POINTER);

    // An empty string and a null one differ: the first owns an allocated BSTR, while the second
    // holds no pointer and copies out as null.
    kv::Bstr empty(u"");
    EXPECT_NE(empty.Get(), nullptr);
    EXPECT_TRUE(empty.IsEmpty());
    kv::Bstr none(nullptr);
    ASSERT_EQ(none.CopyTo(&out), S_OK);
    EXPECT_EQ(out, nullptr);

    kv::Bstr filled;
    *&filled = SysAllocString(u"x");  // the out-parameter form
    EXPECT_EQ(filled.Str(), u"x");
    // Detach hands the BSTR over and Attach takes it back, so raw needs no SysFreeString of its
    // own.
    BSTR raw = filled.Detach();
    EXPECT_EQ(filled.Get(), nullptr);
    filled.Attach(raw);
    EXPECT_EQ(filled.Str(), u"x");
}

TEST(VariantClass, ConstructorsAndOwnership)
{
    struct Case {
        kv::Variant v;
        VARTYPE vt;
    } cases[] = {
        {kv::Variant(LONG(1)), VT_I4},           {kv::Variant(2, VT_I2), VT_I2},
        {kv::Variant(3, VT_ERROR), VT_ERROR},    {kv::Variant(1.5), VT_R8},
        {kv::Variant(1.5, VT_DATE), VT_DATE},    {kv::Variant(true), VT_BOOL},
        {kv::Variant(u"a"), VT_BSTR},            {kv::Variant(std::u16string_view(u"b")), VT_BSTR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.v.vt, c.vt);
    // VARIANT_TRUE is -1 with all bits set, so storing a C++ true as 1 would fail here.
    EXPECT_EQ(kv::Variant(true).boolVal, VARIANT_TRUE);

    TestValueObject object;
    {
        // The object starts with one reference; a and its copy b add one each, making three.
        // Moves, Detach and Attach then transfer a reference without changing the count.
        kv::Variant a(static_cast<IDispatch*>(&object));
        kv::Variant b = a;
        EXPECT_EQ(object.Refs(), 3u);
        kv::Variant c = std::move(b);
        EXPECT_EQ(b.vt, VT_EMPTY);
        EXPECT_EQ(object.Refs(), 3u);
        VARIANT raw = c.Detach();
        EXPECT_EQ(c.vt, VT_EMPTY);
        kv::Variant d;
        d.Attach(raw);
        EXPECT_EQ(raw.vt, VT_EMPTY);
        EXPECT_EQ(object.Refs(), 3u);
        // Overwriting d releases the reference it took over from c, leaving the object's own and
        // the one in a.
        d = kv::Variant(LONG(4));
        EXPECT_EQ(object.Refs(), 2u);
        // The target is deliberately not initialised here: CopyTo must overwrite it without first
        // clearing what it seems to hold.
        VARIANT out;
        ASSERT_EQ(a.CopyTo(&out), S_OK);
        EXPECT_EQ(object.Refs(), 3u);
        VariantClear(&out);
    }
    EXPECT_EQ(object.Refs(), 1u);

    // The Russian setting makes the decimal separator a comma, for formatting and for parsing the
    // text back.
    LanguageScope ru("ru");
    kv::Variant n(2.5);
    ASSERT_EQ(n.ChangeType(VT_BSTR), S_OK);
    EXPECT_EQ(kv::Bstr(n.bstrVal).Str(), u"2,5");
    kv::Variant m;
    // The source is now the text "2,5". Rounding halves upwards would give 3, while the expected
    // result is 2.
    ASSERT_EQ(m.ChangeType(VT_I4, &n), S_OK);
    EXPECT_EQ(m.lVal, 2);
}

TEST(SameObject, ComparesIdentities)
{
    TestValueObject a, b;
    EXPECT_TRUE(kv::SameObject(static_cast<IDispatch*>(&a), static_cast<IUnknown*>(&a)));
    EXPECT_FALSE(kv::SameObject(&a, &b));
    EXPECT_FALSE(kv::SameObject(&a, nullptr));
    EXPECT_TRUE(kv::SameObject(nullptr, nullptr));
    // The comparisons must give back any reference they take while finding the identity.
    EXPECT_EQ(a.Refs(), 1u);
}

}  // namespace
