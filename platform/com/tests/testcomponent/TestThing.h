// A tiny component used only by the runtime's own tests.
#pragma once

#include <kvcom/unknown.h>

// Vtable callers depend on the order of these methods, so reordering them breaks already built
// clients.
struct ITestThing : IDispatch {
    KV_INTERFACE_ID(IDispatch, "6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A01");
    virtual HRESULT get_Name(BSTR* pName) noexcept = 0;
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
    virtual HRESULT Add(LONG a, LONG b, LONG* pSum) noexcept = 0;
    virtual HRESULT Fail(BSTR description) noexcept = 0;
    virtual HRESULT Describe(VARIANT optional, BSTR* pText) noexcept = 0;
};

// The registration script repeats this id as text; change both together or activation looks up the
// wrong class.
inline constexpr CLSID CLSID_TestThing = kv::MakeGuid("6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02");
inline constexpr GUID LIBID_TestThingLibrary = kv::MakeGuid("6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A03");
