// CExpenses: an ordered collection of rates, found by index.
#pragma once

#include "VsObject.h"

#include <span>
#include <vector>

namespace ulvane {

class CExpenses : public VsObject<CExpenses, _IVsExpenses> {
public:
    static std::span<const kv::DispMember> DispTable();

    // An index from 0; DISP_E_BADINDEX outside.
    HRESULT get_Item(int32_t index, VARIANT* item) noexcept override;
    HRESULT get_Count(int32_t* count) noexcept override;
    HRESULT get__NewEnum(IUnknown** items) noexcept override;

    // Replaces the content: the items held are released, each new one held.
    void SetItems(std::vector<kv::ComPtr<_IVsExpense>> items) noexcept { m_items = std::move(items); }

protected:
    ~CExpenses() override = default;

private:
    std::vector<kv::ComPtr<_IVsExpense>> m_items;
};

}  // namespace ulvane
