// CVsResource: one resource of a rate, or the current material or machine
// of the price base, as an automation object: type, code, name, unit,
// consumption norm, price and grade. The bridge fills it through the setters
// that follow the interface members; they are not reachable through IDispatch.
#pragma once

#include "VsObject.h"

#include <span>

namespace ulvane {

class CVsResource : public VsObject<CVsResource, _IVsResource> {
public:
    static std::span<const kv::DispMember> DispTable();

    HRESULT get_Type(int32_t* value) noexcept override { return CopyValue(m_type, value); }
    HRESULT get_Code(BSTR* value) noexcept override { return CopyText(m_code, value); }
    HRESULT get_Name(BSTR* value) noexcept override { return CopyText(m_name, value); }
    HRESULT get_Unit(BSTR* value) noexcept override { return CopyText(m_unit, value); }
    HRESULT get_Rate(double* value) noexcept override { return CopyValue(m_rate, value); }
    HRESULT get_Price(double* value) noexcept override { return CopyValue(m_price, value); }
    HRESULT get_AvgGrade(double* value) noexcept override { return CopyValue(m_avgGrade, value); }

    virtual HRESULT SetType(int32_t value) noexcept;
    virtual HRESULT SetCode(BSTR value) noexcept;
    virtual HRESULT SetName(BSTR value) noexcept;
    virtual HRESULT SetUnit(BSTR value) noexcept;
    virtual HRESULT SetRate(double value) noexcept;
    virtual HRESULT SetPrice(double value) noexcept;
    virtual HRESULT SetAvgGrade(double value) noexcept;

protected:
    ~CVsResource() override = default;

private:
    int32_t m_type = 0;
    kv::Bstr m_code{u""}, m_name{u""}, m_unit{u""};
    double m_rate = 0, m_price = 0, m_avgGrade = 0;
};

}  // namespace ulvane
