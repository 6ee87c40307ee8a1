// SAFEARRAY: bounds, element ownership, copies, locks and Redim.
#include <kvcom/ptr.h>

#include "test_object.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Destroys the array at the end of a test (ASan reports what it leaks).
struct ArrayHolder {
    // Destruction must return S_OK, so a test that leaves its array locked fails here too. A null
    // pointer is accepted, which lets a test stop early when creation fails.
    SAFEARRAY* psa;
    ~ArrayHolder() { EXPECT_EQ(SafeArrayDestroy(psa), S_OK); }
};

// A null BSTR reads as empty text. Taking the length from the BSTR keeps embedded nulls.
std::u16string Text(BSTR s) { return std::u16string(s ? s : u"", SysStringLen(s)); }

TEST(SafeArray, VectorOfBstrWithLowerBound)
{
    ArrayHolder a{SafeArrayCreateVector(VT_BSTR, 1, 3)};
    ASSERT_NE(a.psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a.psa), 1u);
    // An element is the BSTR pointer itself; the characters live in separate allocations that the
    // array owns.
    EXPECT_EQ(SafeArrayGetElemsize(a.psa), sizeof(BSTR));
    EXPECT_TRUE(a.psa->fFeatures & FADF_BSTR);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(a.psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(a.psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a.psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    // Dimensions are numbered from 1, so a vector has no dimension 2.
    EXPECT_EQ(SafeArrayGetLBound(a.psa, 2, &lo), DISP_E_BADINDEX);

    const char16_t* names[] = {u"Работа", u"Связь", u"РаботыРесурсы"};
    for (LONG i = 1; i <= 3; ++i) {
        kv::Bstr name(names[i - 1]);
        // For BSTR elements the pointer itself is passed, not its address, unlike the VARIANT and
        // double cases further down.
        ASSERT_EQ(SafeArrayPutElement(a.psa, &i, name.Get()), S_OK);  // the array keeps a copy
    }
    LONG i = 2;
    kv::Bstr replaced(u"Связи");
    ASSERT_EQ(SafeArrayPutElement(a.psa, &i, replaced.Get()), S_OK);  // the old text is freed

    BSTR got = nullptr;
    // The caller owns the returned text and frees it below.
    ASSERT_EQ(SafeArrayGetElement(a.psa, &i, &got), S_OK);
    EXPECT_EQ(Text(got), u"Связи");
    BSTR* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a.psa, reinterpret_cast<void**>(&data)), S_OK);
    // Index 2 with lower bound 1 is data[1].
    EXPECT_NE(data[1], got) << "GetElement hands out a copy";
    EXPECT_EQ(Text(data[0]), u"Работа");
    EXPECT_EQ(Text(data[2]), u"РаботыРесурсы");
    ASSERT_EQ(SafeArrayUnaccessData(a.psa), S_OK);
    SysFreeString(got);

    // Valid indices are 1 to 3, so 0 and 4 test the nearest values outside. Zero would pass if the
    // lower bound were ignored.
    for (LONG bad : {0, 4, -1}) {
        BSTR none = nullptr;
        EXPECT_EQ(SafeArrayGetElement(a.psa, &bad, &none), DISP_E_BADINDEX) << bad;
        EXPECT_EQ(SafeArrayPutElement(a.psa, &bad, replaced.Get()), DISP_E_BADINDEX) << bad;
    }
    LONG last = 3;
    // Null is a legal element. Storing it drops the previous text, and reading it back succeeds
    // with a null result.
    EXPECT_EQ(SafeArrayPutElement(a.psa, &last, nullptr), S_OK);
    ASSERT_EQ(SafeArrayGetElement(a.psa, &last, &got), S_OK);
    EXPECT_EQ(got, nullptr);
}

TEST(SafeArray, TwoDimensionsOfVariantsFirstIndexRunsFastest)
{
    // Each bound gives the element count first and the lower bound second.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};  // rows 1..2, columns 0..2
    ArrayHolder a{SafeArrayCreate(VT_VARIANT, 2, bounds)};
    ASSERT_NE(a.psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a.psa), 2u);
    LONG lo, hi;
    ASSERT_EQ(SafeArrayGetLBound(a.psa, 1, &lo), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a.psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    ASSERT_EQ(SafeArrayGetLBound(a.psa, 2, &lo), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a.psa, 2, &hi), S_OK);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);

    for (LONG row = 1; row <= 2; ++row) {
        for (LONG col = 0; col <= 2; ++col) {
            LONG idx[2] = {row, col};
            kv::Variant value(std::u16string(u"r") + char16_t(u'0' + row) + u"c" + char16_t(u'0' + col));
            // VARIANT elements are passed by address. The array keeps its own copy, so value can
            // be destroyed at the end of each pass.
            ASSERT_EQ(SafeArrayPutElement(a.psa, idx, &value), S_OK);
        }
    }
    VARIANT* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a.psa, reinterpret_cast<void**>(&data)), S_OK);
    // (row, col) lives at (row - 1) + col * 2.
    EXPECT_EQ(Text(data[0].bstrVal), u"r1c0");
    EXPECT_EQ(Text(data[1].bstrVal), u"r2c0");
    EXPECT_EQ(Text(data[2].bstrVal), u"r1c1");
    // Row 2, column 2 gives (2 - 1) + 2 * 2 = 5, the last of the six elements.
    EXPECT_EQ(Text(data[5].bstrVal), u"r2c2");
    EXPECT_EQ(SafeArrayUnaccessData(a.psa), S_OK);

    LONG idx[2] = {2, 1};
    void* element = nullptr;
    // This returns a pointer into the array's own storage, so the element must not be cleared or
    // freed through it.
    ASSERT_EQ(SafeArrayPtrOfIndex(a.psa, idx, &element), S_OK);
    EXPECT_EQ(Text(static_cast<VARIANT*>(element)->bstrVal), u"r2c1");

    kv::Variant out(LONG(5));  // GetElement replaces what the variant held
    ASSERT_EQ(SafeArrayGetElement(a.psa, idx, &out), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(Text(out.bstrVal), u"r2c1");

    // Row 3 is past the upper bound of 2 while the column is valid, so each index has to be
    // checked against its own dimension.
    LONG outside[2] = {3, 0};
    EXPECT_EQ(SafeArrayGetElement(a.psa, outside, &out), DISP_E_BADINDEX);
}

TEST(SafeArray, TwoDimensionsOfBstr)
{
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, 0}};
    ArrayHolder a{SafeArrayCreate(VT_BSTR, 2, bounds)};
    ASSERT_NE(a.psa, nullptr);
    for (LONG i = 0; i < 3; ++i) {
        for (LONG j = 0; j < 2; ++j) {
            LONG idx[2] = {i, j};
            // The suffix numbers the elements 0 to 5, so a misplaced element shows in its text:
            // indices (2, 1) give 2 * 2 + 1 = 5.
            kv::Bstr s(std::u16string(u"Работа") + char16_t(u'0' + i * 2 + j));
            ASSERT_EQ(SafeArrayPutElement(a.psa, idx, s.Get()), S_OK);
        }
    }
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a.psa, &copy), S_OK);
    // The copy gets its own holder, so both arrays are destroyed and a text shared between them
    // would be freed twice.
    ArrayHolder b{copy};
    LONG idx[2] = {2, 1};
    BSTR fromOriginal = nullptr, fromCopy = nullptr;
    ASSERT_EQ(SafeArrayGetElement(a.psa, idx, &fromOriginal), S_OK);
    ASSERT_EQ(SafeArrayGetElement(b.psa, idx, &fromCopy), S_OK);
    EXPECT_EQ(Text(fromCopy), u"Работа5");
    EXPECT_EQ(Text(fromOriginal), Text(fromCopy));
    SysFreeString(fromOriginal);
    SysFreeString(fromCopy);
    void* p1;
    void* p2;
    ASSERT_EQ(SafeArrayPtrOfIndex(a.psa, idx, &p1), S_OK);
    ASSERT_EQ(SafeArrayPtrOfIndex(b.psa, idx, &p2), S_OK);
    // The BSTR pointers are compared, not the characters, which were already found equal.
    EXPECT_NE(*static_cast<BSTR*>(p1), *static_cast<BSTR*>(p2)) << "the copy owns its own texts";
}

TEST(SafeArray, ArraysOfInterfacesHoldReferences)
{
    // The object is declared outside the inner block, so it outlives the array that refers to it.
    TestValueObject object;
    {
        ArrayHolder a{SafeArrayCreateVector(VT_DISPATCH, 0, 2)};
        LONG i = 0;
        // An interface pointer is passed directly, like a BSTR. The array adds a reference to the
        // object's own, making two.
        ASSERT_EQ(SafeArrayPutElement(a.psa, &i, static_cast<IDispatch*>(&object)), S_OK);
        EXPECT_EQ(object.Refs(), 2u);
        IDispatch* got = nullptr;
        ASSERT_EQ(SafeArrayGetElement(a.psa, &i, &got), S_OK);
        EXPECT_EQ(got, &object);
        // GetElement adds a third reference for the caller, who must release it.
        EXPECT_EQ(object.Refs(), 3u);
        got->Release();
        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(a.psa, &copy), S_OK);
        // The Release above brought the count to two; the copied array takes its own reference,
        // and destroying that copy gives it back.
        EXPECT_EQ(object.Refs(), 3u);
        EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
        EXPECT_EQ(object.Refs(), 2u);
    }
    EXPECT_EQ(object.Refs(), 1u);
}

// The expected 8 bytes for an interface pointer and 24 for a VARIANT hold for 64-bit builds.
TEST(SafeArray, ScalarElementsEveryType)
{
    struct Case {
        VARTYPE vt;
        UINT size;
    } cases[] = {
        {VT_I1, 1}, {VT_UI1, 1}, {VT_I2, 2}, {VT_UI2, 2}, {VT_BOOL, 2}, {VT_I4, 4},    {VT_UI4, 4},
        {VT_INT, 4}, {VT_UINT, 4}, {VT_R4, 4}, {VT_ERROR, 4}, {VT_I8, 8}, {VT_UI8, 8}, {VT_R8, 8},
        {VT_CY, 8}, {VT_DATE, 8}, {VT_UNKNOWN, 8}, {VT_VARIANT, 24},
    };
    for (const Case& c : cases) {
        // Four elements from lower bound -2 cover indices -2 to 1, so every type is also created
        // with a negative bound.
        ArrayHolder a{SafeArrayCreateVector(c.vt, -2, 4)};
        ASSERT_NE(a.psa, nullptr) << c.vt;
        EXPECT_EQ(SafeArrayGetElemsize(a.psa), c.size) << c.vt;
        VARTYPE vt;
        ASSERT_EQ(SafeArrayGetVartype(a.psa, &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
    }
    // VT_EMPTY and VT_NULL describe the absence of a value and have no element size, so creation
    // must fail.
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);

    ArrayHolder doubles{SafeArrayCreateVector(VT_R8, -2, 4)};
    LONG i = 1;
    double v = 2.5, got = 0;
    // Scalars are passed by address, and the element size decides how many bytes are copied.
    ASSERT_EQ(SafeArrayPutElement(doubles.psa, &i, &v), S_OK);
    ASSERT_EQ(SafeArrayGetElement(doubles.psa, &i, &got), S_OK);
    EXPECT_EQ(got, 2.5);
    double* data;
    ASSERT_EQ(SafeArrayAccessData(doubles.psa, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(data[3], 2.5);  // index 1 with the lower bound -2
    // Elements never written read as zero.
    EXPECT_EQ(data[0], 0.0);
    SafeArrayUnaccessData(doubles.psa);
}

TEST(SafeArray, LocksGuardDestroyAndRedim)
{
    // No ArrayHolder is used, because the VARIANT at the end takes over the array and frees it.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(psa, nullptr);
    void* data;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    // SafeArrayAccessData takes a lock as well, so together with the explicit one there are two,
    // and each needs its own release.
    EXPECT_EQ(psa->cLocks, 2u);
    // A refused destroy or resize must leave the array intact, since the test goes on using it.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    SAFEARRAYBOUND bigger{4, 0};
    EXPECT_EQ(SafeArrayRedim(psa, &bigger), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(psa), S_OK);
    ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
    // The count is already zero here; an extra unlock must report an error rather than wrap
    // around.
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);

    // A locked array inside a VARIANT is not freed by VariantClear either.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = psa;
    SafeArrayLock(psa);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    // The type is kept after the failure, so the VARIANT still owns the array and the clear can be
    // repeated once the lock is gone.
    EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    SafeArrayUnlock(psa);
    EXPECT_EQ(VariantClear(&v), S_OK);
}

// The leftmost index runs fastest in memory, so changing the last dimension only adds or removes
// elements at the end: four become six, then two.
TEST(SafeArray, RedimChangesTheLastDimension)
{
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    ArrayHolder a{SafeArrayCreate(VT_BSTR, 2, bounds)};
    for (LONG i = 0; i < 2; ++i) {
        for (LONG j = 0; j < 2; ++j) {
            LONG idx[2] = {i, j};
            // The letters are a for (0, 0), b for (0, 1), c for (1, 0) and d for (1, 1).
            kv::Bstr s(std::u16string(1, char16_t(u'a' + i * 2 + j)));
            ASSERT_EQ(SafeArrayPutElement(a.psa, idx, s.Get()), S_OK);
        }
    }
    SAFEARRAYBOUND grown{3, 1};  // columns 1..3 now
    ASSERT_EQ(SafeArrayRedim(a.psa, &grown), S_OK);
    LONG lo, hi;
    SafeArrayGetLBound(a.psa, 2, &lo);
    SafeArrayGetUBound(a.psa, 2, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    SafeArrayGetUBound(a.psa, 1, &hi);
    EXPECT_EQ(hi, 1) << "the first dimension stays";
    // Elements keep their position, not their index. The new lower bound of 1 moves the second
    // column from index 1 to index 2.
    LONG kept[2] = {1, 2};  // was (1, 1)
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(a.psa, kept, &got), S_OK);
    EXPECT_EQ(Text(got), u"d");
    SysFreeString(got);
    LONG added[2] = {1, 3};
    ASSERT_EQ(SafeArrayGetElement(a.psa, added, &got), S_OK);
    // Columns added by growth start as null BSTRs.
    EXPECT_EQ(got, nullptr);

    SAFEARRAYBOUND shrunk{1, 0};  // frees the texts of the dropped column (ASan checks)
    ASSERT_EQ(SafeArrayRedim(a.psa, &shrunk), S_OK);
    // One column is left and its lower bound is 0 again, so c, first stored at (1, 0), is back at
    // that index.
    LONG only[2] = {1, 0};
    ASSERT_EQ(SafeArrayGetElement(a.psa, only, &got), S_OK);
    EXPECT_EQ(Text(got), u"c");
    SysFreeString(got);
}

TEST(SafeArray, VariantsHoldingArraysCopyThem)
{
    kv::Variant v;
    v.vt = VT_ARRAY | VT_VARIANT;
    // The VARIANT owns this array from here on, so there is no separate destroy call.
    v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    LONG i = 1;
    kv::Variant element(u"Связь");
    ASSERT_EQ(SafeArrayPutElement(v.parray, &i, &element), S_OK);

    kv::Variant copy(v);
    // Different array pointers show a deep copy; sharing one would make both destructors free the
    // same array.
    EXPECT_NE(copy.parray, v.parray);
    kv::Variant got;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &i, &got), S_OK);
    EXPECT_EQ(Text(got.bstrVal), u"Связь");

    kv::Variant out;
    // An array does not convert to text, even though its one filled element is a string. Asking
    // for the type it already has succeeds and produces another copy.
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_ARRAY | VT_VARIANT), S_OK);
    EXPECT_NE(out.parray, v.parray);

    SAFEARRAY* empty = nullptr;
    // Copying a null array succeeds with a null result, and destroying null is a successful no-op.
    EXPECT_EQ(SafeArrayCopy(nullptr, &empty), S_OK);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

}  // namespace
