// CExpense: one rate of the rate base as an automation object: its code,
// name, unit, costs per unit, classifier, additional code, its resources and
// its factors. The bridge fills it through the setters that follow the
// interface members; they are not reachable through IDispatch.
#pragma once

#include "VsObject.h"

#include <span>
#include <vector>

namespace ulvane {

// Holds the data of one rate between the bridge that fills it and the automation clients that read
// it. The setters store what they are given without computing or checking ranges, while the
// getters copy values out through CopyValue and CopyText. Resources are appended one at a time and
// later handed out together as a collection. The object has no lock of its own, so it should be
// filled before it is given to a client.
class CExpense : public VsObject<CExpense, _IVsExpense> {
public:
    static std::span<const kv::DispMember> DispTable();
    // Makes the factors object (all factors 1.0).
    HRESULT FinalConstruct() noexcept;

    HRESULT get_Number(int32_t* value) noexcept override { return CopyValue(m_number, value); }
    // The caller owns the string returned and frees it; a later SetCode doesn't touch copies
    // already handed out.
    HRESULT get_Code(BSTR* value) noexcept override { return CopyText(m_code, value); }
    HRESULT get_Name(BSTR* value) noexcept override { return CopyText(m_name, value); }
    HRESULT get_Unit(BSTR* value) noexcept override { return CopyText(m_unit, value); }
    HRESULT get_Quantity(double* value) noexcept override { return CopyValue(m_quantity, value); }
    HRESULT get_DirectCost(double* value) noexcept override { return CopyValue(m_directCost, value); }
    HRESULT get_Salary(double* value) noexcept override { return CopyValue(m_salary, value); }
    HRESULT get_Machines(double* value) noexcept override { return CopyValue(m_machines, value); }
    HRESULT get_MachSalary(double* value) noexcept override { return CopyValue(m_machSalary, value); }
    HRESULT get_LabourCost(double* value) noexcept override { return CopyValue(m_labourCost, value); }
    HRESULT get_MachLabourCost(double* value) noexcept override { return CopyValue(m_machLabourCost, value); }
    HRESULT get_Materials(double* value) noexcept override { return CopyValue(m_materials, value); }
    HRESULT get_Definer(int32_t* value) noexcept override { return CopyValue(m_definer, value); }
    HRESULT get_Coeff(_IVsCoefficient** value) noexcept override;
    HRESULT get_AltCode(BSTR* value) noexcept override { return CopyText(m_altCode, value); }
    // A new collection at every call, holding the same resources.
    HRESULT get_Resources(_IVsResources** value) noexcept override;

    virtual HRESULT SetNumber(int32_t value) noexcept { return Put(m_number, value); }
    // A null text is refused with E_POINTER and the text held before stays, so a source that may
    // deliver null has to be handled by the filling code.
    virtual HRESULT SetCode(BSTR value) noexcept { return StoreText(m_code, value); }
    virtual HRESULT SetAltCode(BSTR value) noexcept { return StoreText(m_altCode, value); }
    virtual HRESULT SetName(BSTR value) noexcept { return StoreText(m_name, value); }
    virtual HRESULT SetUnit(BSTR value) noexcept { return StoreText(m_unit, value); }
    virtual HRESULT SetQuantity(double value) noexcept { return Put(m_quantity, value); }
    virtual HRESULT SetDirectCost(double value) noexcept { return Put(m_directCost, value); }
    // Stored as given: any division by a labour norm, such as 40 over 8 giving 5 in the bridge's
    // test, has to be done before this call.
    virtual HRESULT SetSalary(double value) noexcept { return Put(m_salary, value); }
    virtual HRESULT SetMachines(double value) noexcept { return Put(m_machines, value); }
    virtual HRESULT SetMachSalary(double value) noexcept { return Put(m_machSalary, value); }
    virtual HRESULT SetLabourCost(double value) noexcept { return Put(m_labourCost, value); }
    virtual HRESULT SetMachLabourCost(double value) noexcept { return Put(m_machLabourCost, value); }
    virtual HRESULT SetMaterials(double value) noexcept { return Put(m_materials, value); }
    // The parameter is a whole number, so a fractional classifier has lost its fraction by the
    // time it arrives: 7.9 comes in as 7.
    virtual HRESULT SetDefiner(int32_t value) noexcept { return Put(m_definer, value); }

    // Appends a resource, held.
    void AddResource(kv::ComPtr<_IVsResource> resource) { m_resources.push_back(std::move(resource)); }

protected:
    // Protected, so no caller can delete the object directly; its life is ruled by its reference
    // count.
    ~CExpense() override = default;

private:
    // T is deduced from both arguments, so the field and the value must have exactly the same
    // type; a double can't slip into an int32_t field unnoticed. It returns S_OK so that the
    // number setters look like the text setters, which can fail.
    template <class T>
    static HRESULT Put(T& field, T value) noexcept
    {
        field = value;
        return S_OK;
    }

    int32_t m_number = 0;
    // A text that is never set keeps this initial value, and since StoreText refuses null, no
    // setter can turn it into null.
    kv::Bstr m_code{u""}, m_name{u""}, m_unit{u""}, m_altCode{u""};
    // Zero is also what a reader sees for a cost that was never set; nothing tells the two apart.
    double m_quantity = 0, m_directCost = 0, m_salary = 0, m_machines = 0, m_machSalary = 0, m_labourCost = 0,
           m_machLabourCost = 0, m_materials = 0;
    int32_t m_definer = 0;
    // The order of adding is the order clients see by index. Each entry is a counted reference,
    // shared with the collections given out earlier.
    std::vector<kv::ComPtr<_IVsResource>> m_resources;
    // Set once in FinalConstruct and not replaced afterwards, so a change made through one
    // client's pointer is seen by the others.
    kv::ComPtr<_IVsCoefficient> m_coefficient;
};

}  // namespace ulvane
