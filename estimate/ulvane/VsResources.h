// CResources: an ordered collection of resources, found by index or by code.
#pragma once

#include "VsObject.h"

#include <span>
#include <vector>

namespace ulvane {

class CResources : public VsObject<CResources, _IVsResources> {
public:
    static std::span<const kv::DispMember> DispTable();

    // VT_I2 or VT_I4: an index from 0 (E_INVALIDARG outside); VT_BSTR: the
    // first resource of that code, letter case ignored
    // (DISP_E_MEMBERNOTFOUND); another type: DISP_E_BADVARTYPE.
    HRESULT get_Item(VARIANT index, VARIANT* item) noexcept override;
    HRESULT get_Count(int32_t* count) noexcept override;
    HRESULT get__NewEnum(IUnknown** items) noexcept override;

    // Replaces the content: the items held are released, each new one held.
    void SetItems(std::vector<kv::ComPtr<_IVsResource>> items) noexcept { m_items = std::move(items); }
    const std::vector<kv::ComPtr<_IVsResource>>& Items() const noexcept { return m_items; }

protected:
    ~CResources() override = default;

private:
    std::vector<kv::ComPtr<_IVsResource>> m_items;
};

}  // namespace ulvane
