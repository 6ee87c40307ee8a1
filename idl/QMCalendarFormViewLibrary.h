// Type library CalendarFormViewLibrary (Orvane): the calendar form view, its
// view type manager and the type-info page, and the type info interface the
// manager hands out for one calendar view type.
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>

#include "idl/FormView.h"  // IFormViewTypeManager, the base of its type manager
#include "idl/Host.h"      // CATID_QMFormViewTypes, the category of its type manager

#include <kvcom/variant.h>

struct IStream;

inline constexpr GUID LIBID_CalendarFormViewLibrary = kv::MakeGuid("4568928C-2A8C-4CC0-8EFE-FC624932E385");
inline constexpr kv::TypeLibEntry kCalendarFormViewLibrary = {LIBID_CalendarFormViewLibrary, 1, 0,
                                                              u"CalendarFormView 1.0 Type Library"};

inline constexpr CLSID CLSID_QMCalendarFormView = kv::MakeGuid("37CF4B55-82C2-4D91-A20C-33C5288873B8");
inline constexpr CLSID CLSID_QMCalendarFormViewTypeManager = kv::MakeGuid("5C624735-D5C4-4F45-B622-2AF59D668CCF");
inline constexpr CLSID CLSID_QMCalendarFormViewTypeInfoPropPage =
    kv::MakeGuid("9E6CE418-F2C7-41C3-9EE4-F3BCF49AE112");

// One calendar view type: its name, the data form type it shows and the three
// form properties holding the project calendar, start and finish. Getters
// answer E_INVALIDARG for a null out; setters mark the type modified only when
// the value changes. Load and Save read and write one type record.
struct IFormCalViewTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "7D383210-A027-4987-ADC2-9255608B9346");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;                 // 3
    virtual HRESULT SetTypeID(GUID id) noexcept = 0;                  // 4
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;             // 5
    virtual HRESULT SetTypeName(BSTR name) noexcept = 0;              // 6: E_INVALIDARG for null
    virtual HRESULT GetDataFormTypeID(GUID* id) noexcept = 0;         // 7
    virtual HRESULT SetDataFormTypeID(GUID id) noexcept = 0;          // 8
    virtual HRESULT GetCalPropID(GUID* id) noexcept = 0;              // 9
    virtual HRESULT SetCalPropID(GUID id) noexcept = 0;               // 10
    virtual HRESULT GetStartDatePropID(GUID* id) noexcept = 0;        // 11
    virtual HRESULT SetStartDatePropID(GUID id) noexcept = 0;         // 12
    virtual HRESULT GetFinishDatePropID(GUID* id) noexcept = 0;       // 13
    virtual HRESULT SetFinishDatePropID(GUID id) noexcept = 0;        // 14
    virtual HRESULT Load(IStream* stream) noexcept = 0;               // 15
    virtual HRESULT Save(IStream* stream) noexcept = 0;               // 16
};

inline constexpr IID IID_IFormCalViewTypeInfo = IFormCalViewTypeInfo::iid;

// The calendar view type manager of a document: the types in list order,
// each handed out as a new IFormCalViewTypeInfo on the manager's own record.
// Unknown type IDs and null outs answer E_INVALIDARG; CreateFormViewType
// takes a null out (the type is only added).
struct ICalFormViewTypeManager : IFormViewTypeManager {
    KV_INTERFACE_ID(IFormViewTypeManager, "40AF7F35-AFB7-47B3-A5C9-945C197D26A7");
    virtual HRESULT GetFormViewTypeIDs(CAUUID* ids) noexcept = 0;                                    // 17
    virtual HRESULT GetFormViewTypeInfo(GUID typeID, IFormCalViewTypeInfo** info) noexcept = 0;      // 18
    virtual HRESULT GetFormViewTypeInfoByDFTID(GUID dataFormTypeID, IFormCalViewTypeInfo** info) noexcept = 0;  // 19
    virtual HRESULT CreateFormViewType(IFormCalViewTypeInfo** info) noexcept = 0;                    // 20
    virtual HRESULT DeleteFormViewType(GUID typeID) noexcept = 0;                                    // 21
};

inline constexpr IID IID_ICalFormViewTypeManager = ICalFormViewTypeManager::iid;

// The calendar view's automation face: the object put into a data form's
// outer objects as "View".
struct _ICalFormView : IDispatch {
    KV_INTERFACE_ID(IDispatch, "B5902C16-4F3A-437B-B06D-966508D5A568");
    // [1] "Дескриптор окна вида": the view window as a number (LongToHandle
    // gives the window back while it lives).
    virtual HRESULT get_hWnd(LONG* window) noexcept = 0;  // 7
};

inline constexpr IID IID__ICalFormView = _ICalFormView::iid;
