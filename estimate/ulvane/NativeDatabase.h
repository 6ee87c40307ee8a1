// Vessora's own database component as Ulvane uses it: the interfaces by
// vtable slot, with placeholders for the slots it never calls. The component
// lives outside this system; these declarations are all Ulvane relies on.
#pragma once

#include <kvcom/unknown.h>

namespace ulvane {

inline constexpr CLSID CLSID_NativeDatabase = kv::MakeGuid("CB27756C-3F66-44AE-A121-960A477F6AF6");
inline constexpr CLSID CLSID_NativeDatabaseLink = kv::MakeGuid("79A98548-2800-49E1-A4D3-1E321127A3B4");

// The base objects of slot 12.
enum NativeBase : int { NB_RATES = 0, NB_PRICES = 1 };
// The window modes of slot 8.
enum NativeWindowMode : int { NWM_SHOW = 0, NWM_REGISTER = 3 };

struct INativeDatabase : IUnknown {
    KV_INTERFACE_ID(IUnknown, "87C1FACE-D6EF-4BCB-9231-131344C8A3E9");
    virtual HRESULT Open(HWND owner, int32_t reserved) noexcept = 0;                    // 3: 0 is success
    virtual HRESULT Attach(int32_t a, int32_t b, IUnknown* link) noexcept = 0;          // 4
    virtual HRESULT Slot5() noexcept = 0;
    virtual HRESULT Slot6() noexcept = 0;
    virtual HRESULT Close() noexcept = 0;                                               // 7
    virtual HRESULT ShowWindow(int32_t mode, int32_t a, int32_t b) noexcept = 0;        // 8
    virtual HRESULT Slot9() noexcept = 0;
    virtual HRESULT Slot10() noexcept = 0;
    virtual HRESULT Slot11() noexcept = 0;
    virtual HRESULT GetBase(int32_t which, IUnknown** base) noexcept = 0;               // 12: null when none
};

struct INativeDatabaseLink : IUnknown {
    KV_INTERFACE_ID(IUnknown, "A4FA607B-4146-4249-9339-EA3A3400CCA2");
};

// What every record answers: fields by field ID.
struct INativeRecord : IUnknown {
    virtual HRESULT Slot3() noexcept = 0;
    virtual double GetNumber(int32_t field) noexcept = 0;             // 4
    virtual HRESULT Slot5() noexcept = 0;
    virtual HRESULT GetText(int32_t field, BSTR* text) noexcept = 0;  // 6: null allowed
    virtual HRESULT Slot7() noexcept = 0;
    virtual HRESULT Slot8() noexcept = 0;
    virtual HRESULT Slot9() noexcept = 0;
};

// A rate record: its resources of one kind (0, 1 or 2).
struct INativeRateRecord : INativeRecord {
    virtual HRESULT EnumResources(IEnumUnknown** items, int32_t kind, int32_t all) noexcept = 0;  // 10
};

// A resource record: its kind (0 to 3) and whether it is a material of the first kind.
struct INativeResourceRecord : INativeRecord {
    virtual int32_t GetKind() noexcept = 0;  // 10
    virtual HRESULT Slot11() noexcept = 0;
    virtual HRESULT Slot12() noexcept = 0;
    virtual int32_t IsFirstKindMaterial() noexcept = 0;  // 13: 1 for materials of the first kind
};

struct INativeRateBase : IUnknown {
    KV_INTERFACE_ID(IUnknown, "9B65771F-728C-4CE6-8E0F-BEF618F1E5F9");
    virtual HRESULT FindRate(const char* code, IUnknown** record) noexcept = 0;  // 3: code in code page 1251
    virtual HRESULT EnumRates(IEnumUnknown** rates) noexcept = 0;              // 4
};

struct INativePriceBase : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0EBEB968-0587-42CD-8DCE-D4A9AC69006F");
    virtual HRESULT Slot3() noexcept = 0;
    virtual HRESULT Slot4() noexcept = 0;
    virtual HRESULT Slot5() noexcept = 0;
    virtual HRESULT Slot6() noexcept = 0;
    virtual HRESULT Slot7() noexcept = 0;
    virtual HRESULT Slot8() noexcept = 0;
    virtual HRESULT Slot9() noexcept = 0;
    virtual HRESULT Slot10() noexcept = 0;
    virtual HRESULT Slot11() noexcept = 0;
    virtual HRESULT Slot12() noexcept = 0;
    // 13: the current price record of a kind (0 materials, 1 machines); null when none.
    virtual HRESULT CurrentRecord(int32_t kind, IUnknown** record, const char* a, const char* b) noexcept = 0;
};

// Field IDs.
enum RateField : int32_t {
    RF_CODE = 0, RF_NAME = 1, RF_UNIT = 2, RF_ALT_CODE = 19,                   // texts
    RF_DIRECT = 0, RF_WAGES = 1, RF_MACHINES = 2, RF_MACH_WAGES = 3, RF_MATERIALS = 4, RF_DEFINER = 16,  // numbers
};
enum ResourceField : int32_t {
    RSF_CODE = 0, RSF_NAME = 1, RSF_UNIT = 2,                                   // texts
    RSF_PRICE = 17, RSF_NORM = 18, RSF_LABOUR_NORM = 21, RSF_GRADE = 22, RSF_LABOUR_FLAG = 50,  // numbers
};

}  // namespace ulvane
