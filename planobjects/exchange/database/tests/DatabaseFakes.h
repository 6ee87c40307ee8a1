// Stand-ins for the database module's partners: Vessora's rate database
// (rates with resources, machine and material lists), a view that hands
// over links and its insertion place by name, a report module that notes
// its calls, and a form that shows its one master twice.
#pragma once

#include "common/testing/FormStub.h"
#include "common/testing/FormViewStub.h"
#include "idl/PlanDatabase.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMVessaObjectsLibrary.h"

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/variant.h>

#include <string>
#include <vector>

namespace osgard::test {

// The reference that CreateObject leaves in p is taken over by Attach without adding another, so
// the returned pointer is the sole owner and the fake dies with its last holder.
template <class T>
kv::ComPtr<T> MakeFake()
{
    T* p = nullptr;
    kv::CreateObject(&p);
    kv::ComPtr<T> made;
    made.Attach(p);
    return made;
}

// Tests fill this by position, as in {3, u"P1", u"Цемент", u"т", 2, 50}, where 2 is the rate and
// 50 the price. Reordering the fields, or the two doubles, would silently change what those rows
// mean.
struct FakeResourceRow {
    int type;
    std::u16string code, name, unit;
    double rate, price;
};

class CFakeResource : public kv::ComImpl<CFakeResource, _IVsResource> {
public:
    FakeResourceRow row;
    // The getters here and in the other fakes store the value and then yield S_OK through the
    // comma operator. Strings are allocated anew on each call, and the caller owns and frees them.
    HRESULT get_Type(int32_t* v) noexcept override { return *v = row.type, S_OK; }
    HRESULT get_Code(BSTR* v) noexcept override { return *v = SysAllocString(row.code.c_str()), S_OK; }
    HRESULT get_Name(BSTR* v) noexcept override { return *v = SysAllocString(row.name.c_str()), S_OK; }
    HRESULT get_Unit(BSTR* v) noexcept override { return *v = SysAllocString(row.unit.c_str()), S_OK; }
    HRESULT get_Rate(double* v) noexcept override { return *v = row.rate, S_OK; }
    HRESULT get_Price(double* v) noexcept override { return *v = row.price, S_OK; }
    HRESULT get_AvgGrade(double* v) noexcept override { return *v = 0, S_OK; }

protected:
    ~CFakeResource() override = default;
};

// The row is copied into the new object, so later changes to the test's rows do not reach
// resources already handed out. The cast names the interface whose IDispatch base is returned.
inline kv::ComPtr<IDispatch> MakeResource(const FakeResourceRow& row)
{
    kv::ComPtr<CFakeResource> r = MakeFake<CFakeResource>();
    r->row = row;
    return kv::ComPtr<IDispatch>(static_cast<_IVsResource*>(r.Get()));
}

// The VARIANT is overwritten without being cleared, so it must hold nothing that needs freeing. A
// null object still gives VT_DISPATCH, with a null pointer; otherwise the VARIANT gets a reference
// of its own, which the caller releases.
inline void PutObject(VARIANT* out, IDispatch* object)
{
    out->vt = VT_DISPATCH;
    out->pdispVal = object;
    if (object)
        object->AddRef();
}

// An ordered list counted from zero: with three items the valid indexes are 0 to 2.
class CFakeResources : public kv::ComImpl<CFakeResources, _IVsResources> {
public:
    std::vector<kv::ComPtr<IDispatch>> items;
    HRESULT get_Item(VARIANT index, VARIANT* item) noexcept override
    {
        // Only a VT_I4 index is accepted, with no conversion from other numeric types, and a
        // refused index leaves the output VARIANT untouched. The sign is tested first because a
        // negative number cast to size_t would become a huge one.
        if (index.vt != VT_I4 || index.lVal < 0 || size_t(index.lVal) >= items.size())
            return E_INVALIDARG;
        PutObject(item, items[size_t(index.lVal)].Get());
        return S_OK;
    }
    HRESULT get_Count(int32_t* n) noexcept override { return *n = int32_t(items.size()), S_OK; }
    HRESULT get__NewEnum(IUnknown**) noexcept override { return E_NOTIMPL; }

protected:
    ~CFakeResources() override = default;
};

// Builds a new list with new resource objects on each call, in the order of the rows. Two calls
// with the same rows therefore give different objects with equal contents.
inline kv::ComPtr<_IVsResources> MakeResources(const std::vector<FakeResourceRow>& rows)
{
    kv::ComPtr<CFakeResources> list = MakeFake<CFakeResources>();
    for (const auto& row : rows)
        list->items.push_back(MakeResource(row));
    return kv::ComPtr<_IVsResources>(list.Get());
}

// A rate whose public fields the test fills directly. Only the texts, the salary and the resources
// vary; the quantity is fixed at 1, and the remaining amounts are 0.
class CFakeExpense : public kv::ComImpl<CFakeExpense, _IVsExpense> {
public:
    std::u16string code, name, unit, altCode;
    double salary = 0;
    std::vector<FakeResourceRow> resources;
    HRESULT get_Number(int32_t* v) noexcept override { return *v = 0, S_OK; }
    HRESULT get_Code(BSTR* v) noexcept override { return *v = SysAllocString(code.c_str()), S_OK; }
    HRESULT get_Name(BSTR* v) noexcept override { return *v = SysAllocString(name.c_str()), S_OK; }
    HRESULT get_Unit(BSTR* v) noexcept override { return *v = SysAllocString(unit.c_str()), S_OK; }
    HRESULT get_Quantity(double* v) noexcept override { return *v = 1, S_OK; }
    HRESULT get_DirectCost(double* v) noexcept override { return *v = 0, S_OK; }
    HRESULT get_Salary(double* v) noexcept override { return *v = salary, S_OK; }
    HRESULT get_Machines(double* v) noexcept override { return *v = 0, S_OK; }
    HRESULT get_MachSalary(double* v) noexcept override { return *v = 0, S_OK; }
    HRESULT get_LabourCost(double* v) noexcept override { return *v = 0, S_OK; }
    HRESULT get_MachLabourCost(double* v) noexcept override { return *v = 0, S_OK; }
    HRESULT get_Materials(double* v) noexcept override { return *v = 0, S_OK; }
    HRESULT get_Definer(int32_t* v) noexcept override { return *v = 0, S_OK; }
    HRESULT get_Coeff(_IVsCoefficient** v) noexcept override { return *v = nullptr, E_NOTIMPL; }
    HRESULT get_AltCode(BSTR* v) noexcept override { return *v = SysAllocString(altCode.c_str()), S_OK; }
    HRESULT get_Resources(_IVsResources** v) noexcept override
    {
        // A rate without resources answers S_OK with a null list, not with an empty one, so
        // success alone does not mean there is a list to read.
        if (resources.empty())
            return *v = nullptr, S_OK;
        *v = MakeResources(resources).Detach();
        return S_OK;
    }

protected:
    ~CFakeExpense() override = default;
};

class CFakeExpenses : public kv::ComImpl<CFakeExpenses, _IVsExpenses> {
public:
    // Typed pointers to the test's own rate objects, so a field changed in the test is seen
    // through the list too.
    std::vector<kv::ComPtr<CFakeExpense>> items;
    HRESULT get_Item(int32_t index, VARIANT* item) noexcept override
    {
        // Zero-based like the resource list, but the index comes as a plain integer, so there is
        // no VARIANT type to check.
        if (index < 0 || size_t(index) >= items.size())
            return E_INVALIDARG;
        PutObject(item, static_cast<_IVsExpense*>(items[size_t(index)].Get()));
        return S_OK;
    }
    HRESULT get_Count(int32_t* n) noexcept override { return *n = int32_t(items.size()), S_OK; }
    HRESULT get__NewEnum(IUnknown**) noexcept override { return E_NOTIMPL; }

protected:
    ~CFakeExpenses() override = default;
};

// The rate database: what it hands out is set by the test.
struct FakeRateData {
    // GetExpenses copies this vector of pointers in order, while the rate objects themselves stay
    // shared with the test.
    std::vector<kv::ComPtr<CFakeExpense>> expenses;
    std::vector<FakeResourceRow> machines, materials;
    // GetExpenseByCode notes each code here, found or not, so an empty list proves that no lookup
    // by code took place.
    std::vector<std::u16string> codesAsked;
    int registered = 0;
};
// State common to all instances. The database fake is created through its class object, so a test
// never holds that instance and sets or reads its data here instead.
FakeRateData& RateData();

class CFakeRateDatabase : public kv::ComImpl<CFakeRateDatabase, _IVsExpOrig> {
public:
    // The two numbers are ignored here and in the other queries: whatever is asked for, the whole
    // prepared list comes back.
    HRESULT GetExpenses(int32_t, int32_t, _IVsExpenses** out) noexcept override
    {
        kv::ComPtr<CFakeExpenses> list = MakeFake<CFakeExpenses>();
        list->items = RateData().expenses;
        *out = list.Detach();
        return S_OK;
    }
    HRESULT GetMaterials(int32_t, int32_t, _IVsResources** out) noexcept override
    {
        *out = MakeResources(RateData().materials).Detach();
        return S_OK;
    }
    HRESULT GetMachines(int32_t, int32_t, _IVsResources** out) noexcept override
    {
        *out = MakeResources(RateData().machines).Detach();
        return S_OK;
    }
    HRESULT GetExpenseByCode(int32_t, int32_t, BSTR code, _IVsExpense** out) noexcept override
    {
        // Noted before the search so that failed lookups are logged too; a null code is logged as
        // an empty string.
        RateData().codesAsked.emplace_back(code ? code : u"");
        *out = nullptr;
        // The first rate whose code matches exactly wins, letter case included. With no match, or
        // a null code, the result is E_FAIL and a null rate.
        for (const auto& e : RateData().expenses)
            if (code && e->code == code) {
                *out = kv::ComPtr<_IVsExpense>(e.Get()).Detach();
                return S_OK;
            }
        return E_FAIL;
    }
    HRESULT RegisterDatabase() noexcept override { return ++RateData().registered, S_OK; }
    HRESULT ShowDBWnd() noexcept override { return S_OK; }
    HRESULT InitVsExp(int32_t, HWND) noexcept override { return S_OK; }

protected:
    ~CFakeRateDatabase() override = default;
};

// The calling view: its insertion place and the links it hands over.
struct ITestDatabaseView : IDispatch {
    KV_INTERFACE_ID(IDispatch, "6B8C1F3E-2A47-4D59-8E61-0F2C3B4A5D71");
    // The declaration order fixes the vtable slots. IUnknown and IDispatch take slots 0 to 6, so
    // this method is in slot 7, and inserting or moving one shifts those after it.
    virtual HRESULT get_PositionLine(VARIANT* line) noexcept = 0;     // 7
    virtual HRESULT get_Position(int32_t* code) noexcept = 0;         // 8
    virtual HRESULT get_CountLine(int32_t* count) noexcept = 0;       // 9
    virtual HRESULT get_ReadOnly(int32_t* on) noexcept = 0;           // 10
    virtual HRESULT ItemLine(int32_t index, IDispatch** line) noexcept = 0;  // 11
    virtual HRESULT ClearLine() noexcept = 0;                         // 12
};

// Serves both early-bound callers, through the vtable, and callers by name, through DispTable.
// Tests set the public fields before calling the module.
class CTestDatabaseView : public common::testing::FormViewStub<CTestDatabaseView, ITestDatabaseView> {
public:
    kv::ComPtr<ILine> positionLine;
    int position = 1;
    std::vector<kv::ComPtr<ILine>> links;
    int readOnly = 0;
    // Logs CountLine, ItemLine and ClearLine in the order they are called; the other getters leave
    // no trace. A test may push marks of its own to place other events in the same sequence.
    std::vector<std::string> calls;

    // Always an object, null when there is no position line.
    HRESULT get_PositionLine(VARIANT* line) noexcept override
    {
        line->vt = VT_DISPATCH;
        line->pdispVal = nullptr;
        // QueryInterface adds the reference that the VARIANT then owns, so the caller must clear
        // it.
        if (positionLine)
            positionLine->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&line->pdispVal));
        return S_OK;
    }
    HRESULT get_Position(int32_t* code) noexcept override { return *code = position, S_OK; }
    HRESULT get_CountLine(int32_t* count) noexcept override
    {
        calls.push_back("CountLine");
        return *count = int32_t(links.size()), S_OK;
    }
    HRESULT get_ReadOnly(int32_t* on) noexcept override { return *on = readOnly, S_OK; }
    HRESULT ItemLine(int32_t index, IDispatch** line) noexcept override
    {
        calls.push_back("ItemLine");
        *line = nullptr;
        // An index out of range or an empty entry still gives S_OK, with a null line, so the
        // caller has to check the pointer and not just the result.
        if (index >= 0 && size_t(index) < links.size() && links[size_t(index)])
            links[size_t(index)]->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(line));
        return S_OK;
    }
    HRESULT ClearLine() noexcept override
    {
        calls.push_back("ClearLine");
        // Drops the view's references, so a link must be fetched before this call to be had from
        // the view at all.
        links.clear();
        return S_OK;
    }
    // The numbers 1 to 6 are dispatch ids, separate from vtable slots 7 to 12. The names are the
    // ones by which a late-bound caller finds the members.
    static std::span<const kv::DispMember> DispTable()
    {
        using V = CTestDatabaseView;
        // Static because the returned span only points at the table and would dangle if the array
        // were local to the call.
        static const kv::DispMember table[] = {
            kv::DispGet<V, &V::get_PositionLine>(1, u"PositionLine"),
            kv::DispGet<V, &V::get_Position>(2, u"Position"),
            kv::DispGet<V, &V::get_CountLine>(3, u"CountLine"),
            kv::DispGet<V, &V::get_ReadOnly>(4, u"ReadOnly"),
            kv::DispMethodRet<V, &V::ItemLine>(5, u"ItemLine"),
            kv::DispMethod<V, &V::ClearLine>(6, u"ClearLine"),
        };
        return table;
    }

protected:
    ~CTestDatabaseView() override = default;
};

// The report module: notes each report asked of it.
class CFakeReportModule : public kv::ComImpl<CFakeReportModule, _IKVTReport> {
public:
    // Counts over all instances and lives as long as the process, so each test needs it set back
    // to 0 first; the fixture's SetUp does that.
    static int& Calls()
    {
        static int calls = 0;
        return calls;
    }
    HRESULT CreateReport(IForm*, IFormViewWindow*) noexcept override { return ++Calls(), S_OK; }

protected:
    ~CFakeReportModule() override = default;
};

// A form that lists its one master twice; everything else is the real form's.
class CTwoMasterForm : public common::testing::FormStub<CTwoMasterForm> {
public:
    // Must be set before the form is used, since the methods forward to it without a check.
    kv::ComPtr<IForm> real;
    HRESULT GetHost(IUnknown** host) noexcept override { return real->GetHost(host); }
    // Turns a list starting with A into {A, A}. Both ids lead to the same master through
    // GetMaster, so only the count tells a caller that the choice is ambiguous.
    HRESULT GetMasterIDs(CAUUID* ids) noexcept override
    {
        CAUUID one{};
        HRESULT hr = real->GetMasterIDs(&one);
        // A failure or an empty list is passed on with the caller's structure untouched.
        if (FAILED(hr) || one.cElems == 0)
            return hr;
        ids->cElems = 2;
        // The array comes from the COM task allocator because the caller frees it with
        // CoTaskMemFree, as is done below with the real form's array.
        ids->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
        ids->pElems[0] = ids->pElems[1] = one.pElems[0];
        CoTaskMemFree(one.pElems);
        return S_OK;
    }
    HRESULT GetMaster(GUID id, IMaster** master) noexcept override { return real->GetMaster(id, master); }
    HRESULT GetPropertyByName(LPCOLESTR name, IProperty** p) noexcept override
    {
        return real->GetPropertyByName(name, p);
    }

protected:
    ~CTwoMasterForm() override = default;
};

}  // namespace osgard::test
