// CCoefficient: the seven factors of a rate (all 1.0 when made) and their
// text, "K=1" while the six that the text names agree.
#pragma once

#include "VsObject.h"

#include <span>
#include <string>

namespace ulvane {

// Keeps the factors of a rate as plain numbers behind an automation interface. Getters copy a
// field out through CopyValue and setters store through Put. Text reads the fields anew at each
// call, so no stored string has to be kept in step with them.
class CCoefficient : public VsObject<CCoefficient, _IVsCoefficient> {
public:
    static std::span<const kv::DispMember> DispTable();

    HRESULT get_Direct(double* value) noexcept override { return CopyValue(m_direct, value); }
    HRESULT put_Direct(double value) noexcept override { return Put(m_direct, value); }
    HRESULT get_Salary(double* value) noexcept override { return CopyValue(m_salary, value); }
    HRESULT put_Salary(double value) noexcept override { return Put(m_salary, value); }
    HRESULT get_Machines(double* value) noexcept override { return CopyValue(m_machines, value); }
    HRESULT put_Machines(double value) noexcept override { return Put(m_machines, value); }
    HRESULT get_MachSalary(double* value) noexcept override { return CopyValue(m_machSalary, value); }
    HRESULT put_MachSalary(double value) noexcept override { return Put(m_machSalary, value); }
    HRESULT get_LabourCost(double* value) noexcept override { return CopyValue(m_labourCost, value); }
    HRESULT put_LabourCost(double value) noexcept override { return Put(m_labourCost, value); }
    HRESULT get_MachLabourCost(double* value) noexcept override { return CopyValue(m_machLabourCost, value); }
    HRESULT put_MachLabourCost(double value) noexcept override { return Put(m_machLabourCost, value); }
    HRESULT get_Materials(double* value) noexcept override { return CopyValue(m_materials, value); }
    HRESULT put_Materials(double value) noexcept override { return Put(m_materials, value); }
    HRESULT get_String(BSTR* text) noexcept override;

    // The text of the factors (Direct takes no part in it).
    std::u16string Text() const;

protected:
    // Protected, so outside code can neither delete the object nor put one on the stack; it has to
    // live on the heap.
    ~CCoefficient() override = default;

private:
    // Takes any number as it comes, including 0, negative values and NaN, and reports success; a
    // range check would have to be added here for all setters at once.
    static HRESULT Put(double& field, double value) noexcept
    {
        field = value;
        return S_OK;
    }

    // 1.0 leaves a product unchanged, so a factor that nobody sets has no effect when multiplied
    // in.
    double m_direct = 1.0, m_salary = 1.0, m_machines = 1.0, m_machSalary = 1.0, m_labourCost = 1.0,
           m_machLabourCost = 1.0, m_materials = 1.0;
};

}  // namespace ulvane
