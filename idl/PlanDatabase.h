// The plan form's database module and report module as the host and the
// views call them, the host's report source that hands out the filters of a
// form, and the calls the database module makes on Vessora's native database
// engine and its rate bases (those are reached by vtable slot; the method
// names here are ours).
#pragma once

#include <kvcom/unknown.h>

#include "idl/ReportFilter.h"

#include <vector>

struct IForm;
struct IFormViewWindow;


// ---------------------------------------------------------------------------
// Report module

struct _IKVTReport : IUnknown {
    KV_INTERFACE_ID(IUnknown, "8D8588E3-A431-44F3-891E-3951E8DC8E8A");
    // "Создание отчета": S_OK after the dialog closed; S_FALSE when the
    // report source cannot serve the form (no dialog).
    virtual HRESULT CreateReport(IForm* form, IFormViewWindow* view) noexcept = 0;  // 3
};
inline constexpr IID IID__IKVTReport = _IKVTReport::iid;

// ---------------------------------------------------------------------------
// Report source (host)

inline constexpr CLSID CLSID_ReportSource = kv::MakeGuid("3FA8687B-D4CE-4B65-B030-BC76D0CD1F3C");

// The filters a report source hands out: element 0 is the filter in force,
// the others are named filters. The list belongs to the source and stays
// valid while the source lives.
using ReportFilterList = std::vector<ReportFilter>;

struct IReportSource : IUnknown {
    KV_INTERFACE_ID(IUnknown, "AFB621FA-22D9-42CE-A76A-17435285124C");
    // A negative result: the source cannot serve the form.
    virtual HRESULT SetForm(IForm* form, int rowKind) noexcept = 0;  // 3
    // jobFilters: the filters of job rows (TRUE) or of resource rows.
    virtual HRESULT GetFilters(BOOL jobFilters, ReportFilterList** list) noexcept = 0;  // 4
    // Lets the user make a named filter; on success it stands at *index of *list.
    virtual HRESULT CreateFilter(BOOL jobFilters, ReportFilterList** list, int* index) noexcept = 0;  // 5
    // Lets the user change the filter at *index; on success it stands at *index.
    virtual HRESULT EditFilter(BOOL jobFilters, ReportFilterList** list, int* index) noexcept = 0;  // 6
};
inline constexpr IID IID_IReportSource = IReportSource::iid;

// ---------------------------------------------------------------------------
// Database module

enum : DISPID {
    DISPID_DATABASE_ADDEXPENSE = 0x60020000,
    DISPID_DATABASE_ADDEXPENSEBYCODE = 0x60020001,
    DISPID_DATABASE_REGISTERDATABASE = 0x60020002,
    DISPID_DATABASE_LINKSPROPERTY = 0x60020003,
    DISPID_DATABASE_CREATEREPORT = 0x60020004,
    DISPID_DATABASE_ADDSNBMACHINELINE = 0x60020005,
    DISPID_DATABASE_ADDSNBMATERIALLINE = 0x60020006,
    DISPID_DATABASE_ASSIGNALTCODES = 0x60020007,
};

// Each method takes the outer objects of the call ("Form", "View").
struct _IKvtDatabase : IDispatch {
    KV_INTERFACE_ID(IDispatch, "8560CDEC-A486-43E1-8AD5-201BDC7688DD");
    virtual HRESULT AddExpense(IDispatch* outerObjects) noexcept = 0;          // 7
    virtual HRESULT AddExpenseByCode(IDispatch* outerObjects) noexcept = 0;    // 8
    virtual HRESULT RegisterDataBase(IDispatch* outerObjects) noexcept = 0;    // 9
    virtual HRESULT LinksProperty(IDispatch* outerObjects) noexcept = 0;       // 10
    virtual HRESULT CreateReport(IDispatch* outerObjects) noexcept = 0;        // 11
    virtual HRESULT AddSNBMachineLine(IDispatch* outerObjects) noexcept = 0;   // 12
    virtual HRESULT AddSNBMaterialLine(IDispatch* outerObjects) noexcept = 0;  // 13
    virtual HRESULT AssignAltCodes(IDispatch* outerObjects) noexcept = 0;      // 14
};
inline constexpr IID IID__IKvtDatabase = _IKvtDatabase::iid;

// ---------------------------------------------------------------------------
// Vessora's native database engine (outside component)

inline constexpr CLSID CLSID_VsNativeEngine = kv::MakeGuid("CB27756C-3F66-44AE-A121-960A477F6AF6");
inline constexpr CLSID CLSID_VsNativeCompanion = kv::MakeGuid("79A98548-2800-49E1-A4D3-1E321127A3B4");

// The companion object is handed to the engine as it is.
struct IVsNativeCompanion : IUnknown {
    KV_INTERFACE_ID(IUnknown, "A4FA607B-4146-4249-9339-EA3A3400CCA2");
};

// A record a rate base found; field 19 holds the alternative code.
struct IVsNativeRecord : IUnknown {
    KV_INTERFACE_ID(IUnknown, "5E0C7E21-4C3B-4D8F-9A63-2B7D1C0F4E58");
    virtual HRESULT Reserved3() noexcept = 0;                       // 3
    virtual HRESULT Reserved4() noexcept = 0;                       // 4
    virtual HRESULT Reserved5() noexcept = 0;                       // 5
    virtual HRESULT GetField(int field, BSTR* text) noexcept = 0;   // 6
};

// A rate base of the engine.
struct IVsNativeRateBase : IUnknown {
    KV_INTERFACE_ID(IUnknown, "9B65771F-728C-4CE6-8E0F-BEF618F1E5F9");
    // Searches a rate by its code (ANSI text); S_OK with a record or none.
    virtual HRESULT FindByCode(const char* code, IVsNativeRecord** record) noexcept = 0;  // 3
    virtual HRESULT Reserved4() noexcept = 0;   // 4
    virtual HRESULT Reserved5() noexcept = 0;   // 5
    virtual HRESULT Reserved6() noexcept = 0;   // 6
    virtual HRESULT Reserved7() noexcept = 0;   // 7
    virtual HRESULT Reserved8() noexcept = 0;   // 8
    virtual HRESULT Reserved9() noexcept = 0;   // 9
    virtual HRESULT Reserved10() noexcept = 0;  // 10
    virtual HRESULT Reserved11() noexcept = 0;  // 11
    virtual HRESULT Reserved12() noexcept = 0;  // 12
    virtual HRESULT Reserved13() noexcept = 0;  // 13
    virtual HRESULT Reserved14() noexcept = 0;  // 14
    virtual HRESULT Reserved15() noexcept = 0;  // 15
    virtual HRESULT Reserved16() noexcept = 0;  // 16
    virtual HRESULT Reserved17() noexcept = 0;  // 17
    virtual HRESULT Reserved18() noexcept = 0;  // 18
    // A property of the base by its narrow name ("BASENAME").
    virtual HRESULT GetProperty(const char* name, BSTR* text) noexcept = 0;  // 19
};

struct IVsNativeEngine : IUnknown {
    KV_INTERFACE_ID(IUnknown, "87C1FACE-D6EF-4BCB-9231-131344C8A3E9");
    virtual HRESULT Open(HWND owner, int flags) noexcept = 0;                            // 3
    virtual HRESULT Attach(int a, int b, IUnknown* companion) noexcept = 0;              // 4
    virtual HRESULT Reserved5() noexcept = 0;                                            // 5
    virtual HRESULT Reserved6() noexcept = 0;                                            // 6
    virtual HRESULT Reserved7() noexcept = 0;                                            // 7
    virtual HRESULT Reserved8() noexcept = 0;                                            // 8
    virtual HRESULT Reserved9() noexcept = 0;                                            // 9
    virtual HRESULT Reserved10() noexcept = 0;                                           // 10
    // The rate bases, as an enumerator of objects.
    virtual HRESULT EnumRateBases(IEnumUnknown** bases) noexcept = 0;                    // 11
};
