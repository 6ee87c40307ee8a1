// A rate as an automation object.
#include "VsExpense.h"

#include "VsCoefficient.h"
#include "VsResources.h"
#include "common/Guarded.h"

namespace ulvane {

// Exposes one rate to automation clients and hands out the two objects it owns, its factors and
// its resources. The factors object is made once, when the rate is constructed, and callers of
// get_Coeff share it. The resources go out in a new collection at each call, filled from the
// rate's own list. A null out-pointer is answered with E_POINTER in both cases.
std::span<const kv::DispMember> CExpense::DispTable()
{
    using C = CExpense;
    // Static, because the returned span only points at the table and must stay valid after the
    // call. The numbers are the dispatch ids clients bind to, so a new member needs a new number
    // rather than a shifted one.
    static const kv::DispMember t[] = {
        kv::DispGet<C, &C::get_Number>(1, u"Number"),
        kv::DispGet<C, &C::get_Code>(2, u"Code"),
        kv::DispGet<C, &C::get_Name>(3, u"Name"),
        kv::DispGet<C, &C::get_Unit>(4, u"Unit"),
        kv::DispGet<C, &C::get_Quantity>(5, u"Quantity"),
        kv::DispGet<C, &C::get_DirectCost>(6, u"DirectCost"),
        kv::DispGet<C, &C::get_Salary>(7, u"Salary"),
        kv::DispGet<C, &C::get_Machines>(8, u"Machines"),
        kv::DispGet<C, &C::get_MachSalary>(9, u"MachSalary"),
        kv::DispGet<C, &C::get_LabourCost>(10, u"LabourCost"),
        kv::DispGet<C, &C::get_MachLabourCost>(11, u"MachLabourCost"),
        kv::DispGet<C, &C::get_Materials>(12, u"Materials"),
        kv::DispGet<C, &C::get_Definer>(13, u"Definer"),
        kv::DispGet<C, &C::get_Coeff>(14, u"Coeff"),
        kv::DispGet<C, &C::get_AltCode>(15, u"AltCode"),
        kv::DispGet<C, &C::get_Resources>(16, u"Resources"),
    };
    return t;
}

HRESULT CExpense::FinalConstruct() noexcept
{
    // The result is passed on, so a rate whose factors object can't be made reports that failure
    // here; get_Coeff relies on the pointer being set.
    return kv::CreateInstance<CCoefficient>(_IVsCoefficient::iid, m_coefficient.PutVoid());
}

HRESULT CExpense::get_Coeff(_IVsCoefficient** value) noexcept
{
    if (!value)
        return E_POINTER;
    return m_coefficient.CopyTo(value);
}

HRESULT CExpense::get_Resources(_IVsResources** value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = nullptr;
    CResources* resources = nullptr;
    HRESULT hr = kv::CreateObject(&resources);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<CResources> held;
    // Attach adopts the reference that came with the new object, so an early return below releases
    // the collection.
    held.Attach(resources);
    KV_TRY(common::Guarded([&] {
        // SetItems takes its vector by value, so the copy that may throw is made here, inside
        // Guarded, and not at the noexcept border of get_Resources. Only the pointers are copied:
        // both lists refer to the same resource objects.
        held->SetItems(m_resources);
        return S_OK;
    }, E_OUTOFMEMORY));
    // The caller gets a reference of its own; the one in held goes at the end of this method.
    return held->QueryInterface(_IVsResources::iid, reinterpret_cast<void**>(value));
}

}  // namespace ulvane
