// The factors of a rate.
#include "VsCoefficient.h"

#include "common/Guarded.h"
#include "common/Numeric.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <cstdio>

namespace ulvane {

namespace {

// Exposes the factors to automation callers and puts them into a short text. Text chooses between
// one common "K=" form and a list of the factors that differ from 1, and get_String hands the
// result out as a BSTR. FactorText formats in UTF-8 and then converts, because the labels are
// Cyrillic; %lg keeps six significant digits, so 1.23456789 reads 1.23457.
std::u16string FactorText(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return kv::FromUtf8(text);
}

}  // namespace

std::span<const kv::DispMember> CCoefficient::DispTable()
{
    using C = CCoefficient;
    // A getter and its setter share one ID, which makes them one property; String has no setter
    // and is read-only.
    static const kv::DispMember t[] = {
        kv::DispGet<C, &C::get_Direct>(1, u"Direct"),
        kv::DispPut<C, &C::put_Direct>(1, u"Direct"),
        kv::DispGet<C, &C::get_Salary>(2, u"Salary"),
        kv::DispPut<C, &C::put_Salary>(2, u"Salary"),
        kv::DispGet<C, &C::get_Machines>(3, u"Machines"),
        kv::DispPut<C, &C::put_Machines>(3, u"Machines"),
        kv::DispGet<C, &C::get_MachSalary>(4, u"MachSalary"),
        kv::DispPut<C, &C::put_MachSalary>(4, u"MachSalary"),
        kv::DispGet<C, &C::get_LabourCost>(5, u"LabourCost"),
        kv::DispPut<C, &C::put_LabourCost>(5, u"LabourCost"),
        kv::DispGet<C, &C::get_MachLabourCost>(6, u"MachLabourCost"),
        kv::DispPut<C, &C::put_MachLabourCost>(6, u"MachLabourCost"),
        kv::DispGet<C, &C::get_Materials>(7, u"Materials"),
        kv::DispPut<C, &C::put_Materials>(7, u"Materials"),
        kv::DispGet<C, &C::get_String>(8, u"String"),
    };
    return t;
}

std::u16string CCoefficient::Text() const
{
    using common::IsNearlyEqual;
    const double others[] = {m_machines, m_machSalary, m_labourCost, m_machLabourCost, m_materials};
    bool allEqual = true;
    for (double other : others)
        allEqual = allEqual && IsNearlyEqual(m_salary, other);
    // Six factors of 1.15 give "K=1.15", and a new object gives "K=1".
    if (allEqual)
        return FactorText("K=%lg", m_salary);
    const struct {
        const char* format;
        double value;
    } parts[] = {
        {"Kзпл=%lg", m_salary},     {"Kмаш=%lg", m_machines},   {"Kзмш=%lg", m_machSalary},
        {"Kмат=%lg", m_materials},  {"Kтзт=%lg", m_labourCost}, {"Kтзм=%lg", m_machLabourCost},
    };
    std::u16string text;
    for (const auto& part : parts) {
        // With Salary 1.15, Materials 1.02 and the rest 1, the text is "Kзпл=1.15; Kмат=1.02".
        if (IsNearlyEqual(part.value, 1.0))
            continue;
        if (!text.empty())
            text += u"; ";
        text += FactorText(part.format, part.value);
    }
    return text;
}

HRESULT CCoefficient::get_String(BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    return common::Guarded([&] {
        const std::u16string value = Text();
        *text = SysAllocStringLen(value.data(), UINT(value.size()));
        // An empty text still gives a non-null BSTR, so null here means that memory ran out.
        return *text ? S_OK : E_OUTOFMEMORY;
    }, E_OUTOFMEMORY);
}

}  // namespace ulvane
