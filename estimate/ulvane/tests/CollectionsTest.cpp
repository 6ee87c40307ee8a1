// The value objects of Ulvane: factors and their text, the collections'
// lookups and enumerators, texts in and out, and IDispatch over the tables.
#include "VsCoefficient.h"
#include "VsExpense.h"
#include "VsExpenses.h"
#include "VsResource.h"
#include "VsResources.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <gtest/gtest.h>

namespace ulvane::test {

namespace {

// EXPECT_EQ only records a failed creation and lets the function go on, because the ASSERT forms
// cannot be used in a function that returns a value. The reference that comes with the object
// passes to the returned pointer through Attach.
template <class T>
kv::ComPtr<T> New()
{
    T* made = nullptr;
    EXPECT_EQ(kv::CreateObject(&made), S_OK);
    kv::ComPtr<T> held;
    held.Attach(made);
    return held;
}

// The code is set through the class before the interface is asked for, since the collections and
// expenses below are filled with _IVsResource pointers.
kv::ComPtr<_IVsResource> Resource(const char16_t* code)
{
    kv::ComPtr<CVsResource> resource = New<CVsResource>();
    resource->SetCode(kv::Bstr(code));
    return resource.As<_IVsResource>();
}

// A property read through IDispatch by its name.
kv::Variant ByName(IDispatch* object, const char16_t* name, HRESULT* answer = nullptr)
{
    DISPID id = 0;
    // GetIDsOfNames takes an array of non-const strings, hence the cast; here it holds a single
    // name.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << kv::ToUtf8(name);
    DISPPARAMS none{};
    kv::Variant result;
    // A property read takes no arguments, so the zeroed DISPPARAMS will do. The HRESULT goes back
    // only to a caller that passes answer.
    const HRESULT hr = object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (answer)
        *answer = hr;
    return result;
}

}  // namespace

TEST(VsObjects, CoefficientText)
{
    // The rows fix three rules. A factor of 1 is left out, a value shared by all six factors after
    // direct shrinks to one K, and direct has no part in the text: 2 there still gives K=1, and 1
    // there does not hinder K=1.2. Materials is the last column, yet Kмат stands before Kтзт and
    // Kтзм in the text, as the last row shows.
    struct Case {
        double direct, salary, machines, machSalary, labour, machLabour, materials;
        const char16_t* text;
    } const cases[] = {
        {1, 1, 1, 1, 1, 1, 1, u"K=1"},
        {2, 1, 1, 1, 1, 1, 1, u"K=1"},
        {1, 1.1, 1, 1, 1, 1, 1, u"Kзпл=1.1"},
        {1, 1.1, 1, 1, 1, 1, 0.9, u"Kзпл=1.1; Kмат=0.9"},
        {1, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, u"K=1.2"},
        {1, 1, 1.5, 0.8, 1, 1.25, 1, u"Kмаш=1.5; Kзмш=0.8; Kтзм=1.25"},
        {1, 2, 2, 2, 3, 2, 2, u"Kзпл=2; Kмаш=2; Kзмш=2; Kмат=2; Kтзт=3; Kтзм=2"},
    };
    for (const Case& c : cases) {
        // A fresh object for each row keeps the factors of one row out of the next.
        kv::ComPtr<CCoefficient> k = New<CCoefficient>();
        k->put_Direct(c.direct);
        k->put_Salary(c.salary);
        k->put_Machines(c.machines);
        k->put_MachSalary(c.machSalary);
        k->put_LabourCost(c.labour);
        k->put_MachLabourCost(c.machLabour);
        k->put_Materials(c.materials);
        kv::Bstr text;
        ASSERT_EQ(k->get_String(&text), S_OK);
        EXPECT_EQ(text.View(), c.text);
    }
}

TEST(VsObjects, ResourceLookups)
{
    kv::ComPtr<CResources> resources = New<CResources>();
    // Two codes differ only in letter case, so the index rows of the table can tell these
    // neighbours apart by the exact text they return.
    resources->SetItems({Resource(u"С-101"), Resource(u"a-7"), Resource(u"A-7")});
    kv::Variant byI2, byI4, last, negative, outside, real, byCode, unknown;
    // The tag and the union member must agree: VT_I2 goes with iVal, VT_I4 with lVal and VT_R8
    // with dblVal.
    byI2.vt = VT_I2, byI2.iVal = 0;
    byI4.vt = VT_I4, byI4.lVal = 1;
    last.vt = VT_I4, last.lVal = 2;
    negative.vt = VT_I4, negative.lVal = -1;
    outside.vt = VT_I4, outside.lVal = 3;
    // Zero would be a valid index if it were converted, so the expected DISP_E_BADVARTYPE shows
    // that the type itself is refused.
    real.vt = VT_R8, real.dblVal = 0;
    byCode = kv::Variant(u"с-101");
    unknown = kv::Variant(u"Х-1");
    // The rows point at the variants above, which have to outlive the table. A null code marks a
    // row where an error is expected and no item is examined.
    const struct {
        const char* what;
        const VARIANT* index;
        HRESULT answer;
        const char16_t* code;
    } cases[] = {
        {"index of VT_I2", &byI2, S_OK, u"С-101"},
        {"index of VT_I4", &byI4, S_OK, u"a-7"},
        {"the last index", &last, S_OK, u"A-7"},
        {"a code in other letter case", &byCode, S_OK, u"С-101"},
        {"an unknown code", &unknown, DISP_E_MEMBERNOTFOUND, nullptr},
        {"a negative index", &negative, E_INVALIDARG, nullptr},
        {"an index past the end", &outside, E_INVALIDARG, nullptr},
        {"a real number", &real, DISP_E_BADVARTYPE, nullptr},
    };
    for (const auto& c : cases) {
        kv::Variant item;
        EXPECT_EQ(resources->get_Item(*c.index, &item), c.answer) << c.what;
        if (!c.code)
            continue;
        ASSERT_EQ(item.vt, VT_DISPATCH) << c.what;
        kv::ComPtr<_IVsResource> found;
        // The item comes out as a plain IDispatch, so the resource interface has to be asked for
        // before its code can be read.
        ASSERT_EQ(item.pdispVal->QueryInterface(_IVsResource::iid, found.PutVoid()), S_OK);
        kv::Bstr code;
        found->get_Code(&code);
        EXPECT_EQ(code.View(), c.code) << c.what;
    }
    // This collection answers a null out pointer with E_INVALIDARG, whereas the getters of
    // CExpense and CVsResource checked below answer E_POINTER.
    EXPECT_EQ(resources->get_Item(byI2, nullptr), E_INVALIDARG);
    EXPECT_EQ(resources->get_Count(nullptr), E_INVALIDARG);
    EXPECT_EQ(resources->get__NewEnum(nullptr), E_INVALIDARG);
}

TEST(VsObjects, RatesAndTheirResources)
{
    kv::ComPtr<CExpense> expense = New<CExpense>();
    expense->AddResource(Resource(u"1"));
    expense->AddResource(Resource(u"2"));
    kv::ComPtr<_IVsResources> first, second;
    ASSERT_EQ(expense->get_Resources(first.GetAddressOf()), S_OK);
    ASSERT_EQ(expense->get_Resources(second.GetAddressOf()), S_OK);
    EXPECT_NE(first.Get(), second.Get()) << "a new collection at every call";
    for (int32_t i = 0; i < 2; ++i) {
        kv::Variant index, a, b;
        index.vt = VT_I4;
        index.lVal = i;
        first->get_Item(index, &a);
        second->get_Item(index, &b);
        // The two collections are different objects, but position by position they hold the same
        // resources, not copies.
        EXPECT_TRUE(kv::SameObject(a.pdispVal, b.pdispVal)) << i;
    }
    kv::ComPtr<_IVsCoefficient> k1, k2;
    expense->get_Coeff(k1.GetAddressOf());
    expense->get_Coeff(k2.GetAddressOf());
    // Unlike the resource collection, the coefficient is one object that repeated calls hand out
    // again.
    EXPECT_EQ(k1.Get(), k2.Get());
    EXPECT_EQ(expense->get_Coeff(nullptr), E_POINTER);

    kv::ComPtr<CExpenses> expenses = New<CExpenses>();
    expenses->SetItems({expense.As<_IVsExpense>()});
    kv::Variant item;
    // The index is a plain number here, not a VARIANT, and a bad one gives DISP_E_BADINDEX instead
    // of the E_INVALIDARG of CResources.
    EXPECT_EQ(expenses->get_Item(0, &item), S_OK);
    EXPECT_EQ(item.vt, VT_DISPATCH);
    // With one expense inside, 0 is the sole valid index, and these two values lie just on either
    // side of it.
    for (int32_t bad : {-1, 1}) {
        kv::Variant nothing;
        EXPECT_EQ(expenses->get_Item(bad, &nothing), DISP_E_BADINDEX) << bad;
    }

    // Enumerators, an empty collection's included.
    kv::ComPtr<CExpenses> none = New<CExpenses>();
    for (auto [collection, count] : {std::pair{expenses, 1u}, std::pair{none, 0u}}) {
        kv::ComPtr<IUnknown> unknown;
        ASSERT_EQ(collection->get__NewEnum(unknown.GetAddressOf()), S_OK);
        kv::ComPtr<IEnumVARIANT> items = unknown.As<IEnumVARIANT>();
        ASSERT_TRUE(items);
        VARIANT got[3];
        // The start value of 9 matches neither expected count, so the check also proves that Next
        // writes the count for an empty collection.
        ULONG fetched = 9;
        // Three are asked for while at most one exists. Only the first fetched entries of got are
        // filled, and the loop below clears just those.
        items->Next(3, got, &fetched);
        EXPECT_EQ(fetched, count);
        for (ULONG i = 0; i < fetched; ++i)
            VariantClear(&got[i]);
    }
}

TEST(VsObjects, TextsInAndOut)
{
    kv::ComPtr<CVsResource> resource = New<CVsResource>();
    EXPECT_EQ(resource->SetName(nullptr), E_POINTER);
    EXPECT_EQ(resource->get_Name(nullptr), E_POINTER);
    kv::Bstr name;
    ASSERT_EQ(resource->get_Name(&name), S_OK);
    // The pointer must be non-null as well as the text empty, because a null BSTR would also read
    // as an empty text.
    EXPECT_TRUE(name.Get() && name.View().empty()) << "an empty text at first";
    // A text with a zero inside comes back byte for byte.
    const char16_t raw[] = {u'Ц', 0, u'Б'};
    kv::Bstr odd;
    // The length is passed explicitly, since a copy that looked for the terminator would stop
    // after the first letter. SysStringLen below reads the stored length, so it sees all 3 units.
    odd.Attach(SysAllocStringLen(raw, 3));
    ASSERT_EQ(resource->SetName(odd.Get()), S_OK);
    ASSERT_EQ(resource->get_Name(&name), S_OK);
    EXPECT_EQ(SysStringLen(name.Get()), 3u);
    EXPECT_EQ(name.View(), std::u16string_view(raw, 3));
    kv::Bstr again;
    resource->get_Name(&again);
    // The first copy is still held at this point, so an equal address could only mean a shared
    // string.
    EXPECT_NE(again.Get(), name.Get()) << "a new copy each time";
}

TEST(VsObjects, DispatchGivesWhatTheVtableGives)
{
    kv::ComPtr<CExpense> expense = New<CExpense>();
    expense->SetCode(kv::Bstr(u"Е01-01-001"));
    expense->SetDirectCost(120.5);
    expense->SetDefiner(7);
    kv::ComPtr<IDispatch> dispatch = expense.As<IDispatch>();
    // The std::u16string on the right makes this a comparison of characters and not of addresses.
    EXPECT_EQ(ByName(dispatch.Get(), u"Code").bstrVal, std::u16string(u"Е01-01-001"));
    // The lower-case spelling is deliberate: names are matched without regard to letter case.
    EXPECT_DOUBLE_EQ(ByName(dispatch.Get(), u"directcost").dblVal, 120.5);
    EXPECT_EQ(ByName(dispatch.Get(), u"Definer").lVal, 7);
    // The variant is kept in a local because it holds the coefficient that the next read goes
    // through.
    kv::Variant coefficient = ByName(dispatch.Get(), u"Coeff");
    ASSERT_EQ(coefficient.vt, VT_DISPATCH);
    EXPECT_EQ(ByName(coefficient.pdispVal, u"String").bstrVal, std::u16string(u"K=1"));
    // The setters are not reachable through IDispatch.
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"SetCode")};
    EXPECT_NE(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);

    // A non-null start value lets the last check show that GetTypeInfo clears the pointer even
    // though it gives out no type information.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(dispatch->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    // Index 0 passes the range check, and the null pointer is then reported ahead of E_NOTIMPL.
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    EXPECT_EQ(info, nullptr);
}

}  // namespace ulvane::test
