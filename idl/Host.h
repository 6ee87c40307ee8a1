// Contracts of the host application's objects: the event service, the
// document type manager with its type infos, forms, masters and their
// properties, outer objects, the settings store, the data-type registry and
// the basic data types' own interfaces.
//
// The host library (host/) implements every class named here; the other
// libraries reach those classes only by CLSID or ProgID and these interfaces.
// Methods stand in their slot order; only ever append.
#pragma once

#include <kvcom/unknown.h>

// IProperty, ITypeManagerSite, the line contract and the data objects.
#include "idl/Data.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"

struct IStream;
struct IStorage;

struct IEventItem;
struct IChangeContext;
struct IEventSink;
struct ITypeManagerSite;
struct IDocTypeInfo;
struct IFormTypeInfo;
struct IMasterTypeInfo;
struct ILineTypeInfo;
struct ICellInfo;
struct IPropertyInfo;
struct IScriptInfo;
struct IExtModuleInfo;
struct IPropertyPageInfo;
struct ICategoryInfo;
struct IForm;
struct IMaster;
struct IProperty;
struct IOuterObjects;
struct _IExtModules;

// ---------------------------------------------------------------------------
// Event service

// Kinds of event items.
enum : int {
    EK_FORM_INSERTED = 1,
    EK_FORM_REMOVED = 2,
    EK_FORM_PROPERTY = 3,         // a form property changed (object ID set: a line of a form-level data set)
    EK_MASTER_INSERTED = 4,
    EK_MASTER_REMOVED = 5,
    EK_CELL_CHANGED = 6,          // code: the cell ID
    EK_LINE_INSERTED = 7,
    EK_LINE_REMOVED = 8,          // line object: the removed line; text: the GUID of its former holder line
    EK_LINE_MOVED = 9,            // text: eight int32, the old and the new position line IDs
    EK_LINE_CHANGED = 10,         // text: eight int32, the old and the new holder line IDs (level change)
    EK_TYPE_INFO_CHANGED = 11,
    EK_MASTER_PROPERTY = 12,      // a master's data-cell property changed
    EK_FORM_CHANGED = 13,         // a form's name or ID changed
    EK_MASTER_CHANGED = 14,       // a master's name or place changed
    EK_STATUS_TEXT = 17,          // PostNotice: shown as a status text
    EK_MESSAGE = 18,              // code EC_MESSAGE_TEXT, text: the message
    EK_COMMAND = 19,
    EK_VIEW_SETTINGS_CHANGED = 21,
    EK_VIEWS_REFRESH = 22,        // ends every delivered batch of changes
};

// Codes of event items.
enum : int {
    EC_MESSAGE_TEXT = 16,
    EC_NO_RECALC = 131,
    EC_RECALC_SCHEDULE = 21200,
    EC_RECALC_ALL = 21201,
    EC_RECALC_DONE = 21202,
    EC_UPGRADE_DOCUMENT = 30000,
    EC_OLDDOC_FULLCALC_BEGIN = 30001,
    EC_OLDDOC_FULLCALC_END = 30002,
};

struct IEventItem : IUnknown {
    KV_INTERFACE_ID(IUnknown, "DA44A9CD-48B7-44AE-A250-15EAB501883B");
    virtual HRESULT Clear() noexcept = 0;                              // 3: every field back to empty
    virtual HRESULT SetKind(int kind) noexcept = 0;                    // 4
    virtual HRESULT GetKind(int* kind) noexcept = 0;                   // 5
    virtual HRESULT SetFormID(GUID id) noexcept = 0;                   // 6
    virtual HRESULT GetFormID(GUID* id) noexcept = 0;                  // 7
    virtual HRESULT SetMasterID(GUID id) noexcept = 0;                 // 8
    virtual HRESULT GetMasterID(GUID* id) noexcept = 0;                // 9
    virtual HRESULT SetPropertyID(GUID id) noexcept = 0;               // 10
    virtual HRESULT GetPropertyID(GUID* id) noexcept = 0;              // 11
    virtual HRESULT SetObjectID(GUID id) noexcept = 0;                 // 12
    virtual HRESULT GetObjectID(GUID* id) noexcept = 0;                // 13
    // The payload is CoTaskMemAlloc'ed memory that passes to the item (a
    // text, or the binary payload of kinds 8, 9 and 10); GetText lends it.
    virtual HRESULT SetText(LPOLESTR payload) noexcept = 0;            // 14
    virtual HRESULT GetText(LPOLESTR* payload) noexcept = 0;           // 15
    virtual HRESULT SetName(LPCOLESTR name) noexcept = 0;              // 16: copied
    virtual HRESULT GetName(BSTR* name) noexcept = 0;                  // 17: caller frees
    virtual HRESULT SetParam1(int value) noexcept = 0;                 // 18
    virtual HRESULT GetParam1(int* value) noexcept = 0;                // 19
    virtual HRESULT SetParam2(int value) noexcept = 0;                 // 20
    virtual HRESULT GetParam2(int* value) noexcept = 0;                // 21
    virtual HRESULT SetCode(int code) noexcept = 0;                    // 22
    virtual HRESULT GetCode(int* code) noexcept = 0;                   // 23
    virtual HRESULT SetLineObject(IUnknown* line) noexcept = 0;        // 24
    virtual HRESULT GetLineObject(IUnknown** line) noexcept = 0;       // 25
    virtual HRESULT SetChangeDetails(IUnknown* details) noexcept = 0;  // 26
    virtual HRESULT GetChangeDetails(IUnknown** details) noexcept = 0; // 27
    virtual HRESULT GetTextSize(ULONG* bytes) noexcept = 0;            // 28: size of the payload block
};

struct IChangeContext : IUnknown {
    KV_INTERFACE_ID(IUnknown, "65C43803-B200-11D5-ADD1-93DCA127A40B");
    // S_OK with one item (one reference) while items remain, S_FALSE at the end.
    virtual HRESULT Next(IEventItem** item) noexcept = 0;  // 3
    virtual HRESULT Reset() noexcept = 0;                  // 4
    virtual HRESULT GetStamp(int* stamp) noexcept = 0;     // 5
    virtual HRESULT GetCount(int* count) noexcept = 0;     // 6
};

struct IEventSink : IUnknown {
    KV_INTERFACE_ID(IUnknown, "99B5C884-B1FC-11D5-ADD1-93DCA127A40B");
    virtual HRESULT OnEvents(IChangeContext* context) noexcept = 0;  // 3
};

struct IEventService : IUnknown {
    KV_INTERFACE_ID(IUnknown, "6AF8ECE1-B1F5-11D5-ADD1-93DCA127A40B");
    virtual HRESULT Advise(IEventSink* sink) noexcept = 0;        // 3
    virtual HRESULT Unadvise(IEventSink* sink) noexcept = 0;      // 4
    virtual HRESULT PostEvent(IEventItem* item) noexcept = 0;     // 5: delivered later
    virtual HRESULT PostNotice(IEventItem* item) noexcept = 0;    // 6: shown at once
    virtual HRESULT CreateItem(IEventItem** item) noexcept = 0;   // 7
    // Delivers every item posted so far, and the items those deliveries
    // post, before it returns.
    virtual HRESULT Commit() noexcept = 0;                        // 8
    virtual HRESULT GetPendingCount(int* count) noexcept = 0;     // 9
};

// ---------------------------------------------------------------------------
// Type manager and type infos

struct ICategoryInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "AB61EB8A-79D6-4F9C-A60E-9B11DA2107AE");
    virtual HRESULT GetID(GUID* id) noexcept = 0;      // 3
    virtual HRESULT GetName(BSTR* name) noexcept = 0;  // 4
};

struct IScriptInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "D96CC498-581B-4702-B997-F89836C3C24F");
    virtual HRESULT GetName(BSTR* name) noexcept = 0;  // 3
    virtual HRESULT GetText(BSTR* text) noexcept = 0;  // 4
};

struct IExtModuleInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "CB0A2B26-245B-4BF8-8FDE-2EDA2A51C8E7");
    virtual HRESULT GetName(BSTR* name) noexcept = 0;      // 3
    virtual HRESULT GetProgID(BSTR* progID) noexcept = 0;  // 4
    virtual HRESULT GetFlags(int* flags) noexcept = 0;     // 5
};

struct IPropertyPageInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "5F601D4E-06C9-4C54-B4B6-DFF16ED24319");
    virtual HRESULT GetProgID(BSTR* progID) noexcept = 0;  // 3
};

struct ICellInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3D4530F5-CEDA-48EA-B729-349448606013");
    virtual HRESULT GetID(int* id) noexcept = 0;                 // 3
    virtual HRESULT GetLineTypeID(GUID* id) noexcept = 0;        // 4
    virtual HRESULT GetName(BSTR* name) noexcept = 0;            // 5
    virtual HRESULT GetDescription(BSTR* text) noexcept = 0;     // 6
    virtual HRESULT GetDataTypeCLSID(CLSID* clsid) noexcept = 0; // 7
    // A new stream positioned at the stored initial value, for IData::Load
    // of a new object of the data type; the caller releases it.
    virtual HRESULT GetInitValue(IStream** stream) noexcept = 0; // 8
    virtual HRESULT GetFlags(int* flags) noexcept = 0;           // 9
};

struct IPropertyInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "081FF1A7-BC6E-44A5-B685-B63054290EAE");
    virtual HRESULT GetID(GUID* id) noexcept = 0;                 // 3
    virtual HRESULT GetOwnerTypeID(GUID* id) noexcept = 0;        // 4: the document, form or master type
    virtual HRESULT GetType(int* type) noexcept = 0;              // 5: PROPERTY_DATA_CELL or PROPERTY_DATA_SET
    virtual HRESULT GetDescription(BSTR* text) noexcept = 0;      // 6
    virtual HRESULT GetName(BSTR* name) noexcept = 0;             // 7
    virtual HRESULT GetFlags(int* flags) noexcept = 0;            // 8
    virtual HRESULT GetDataTypeCLSID(CLSID* clsid) noexcept = 0;  // 9: data cells
    virtual HRESULT GetInitValue(IStream** stream) noexcept = 0;  // 10: data cells
    virtual HRESULT GetDataSetTypeID(GUID* lineTypeID) noexcept = 0;  // 11: data sets, the root line's type
};

struct ILineTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "A9A9C11C-B3E2-46AB-A6F3-AF83C1601428");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;                          // 3
    virtual HRESULT GetCategoryID(GUID* id) noexcept = 0;                      // 4
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;                      // 5
    virtual HRESULT GetDescription(BSTR* text) noexcept = 0;                   // 6
    virtual HRESULT GetCLSID(CLSID* clsid) noexcept = 0;                       // 7: class of its lines
    virtual HRESULT GetFlags(int* flags) noexcept = 0;                         // 8
    virtual HRESULT GetCellCount(int* count) noexcept = 0;                     // 9
    virtual HRESULT GetCellInfoByIndex(int index, ICellInfo** info) noexcept = 0;  // 10
    virtual HRESULT GetCellInfoByName(LPCOLESTR name, ICellInfo** info) noexcept = 0;  // 11: case ignored
    virtual HRESULT GetCellIDByName(LPCOLESTR name, int* id) noexcept = 0;     // 12
    virtual HRESULT GetCellIDs(CAL* ids) noexcept = 0;                         // 13
    virtual HRESULT GetCellInfo(int id, ICellInfo** info) noexcept = 0;        // 14
    virtual HRESULT GetScriptCount(int* count) noexcept = 0;                   // 15
    virtual HRESULT GetScriptInfoByIndex(int index, IScriptInfo** info) noexcept = 0;  // 16
    virtual HRESULT GetModuleCount(int* count) noexcept = 0;                   // 17
    virtual HRESULT GetModuleInfoByIndex(int index, IExtModuleInfo** info) noexcept = 0;  // 18
    virtual HRESULT GetPropPageCount(int* count) noexcept = 0;                 // 19
    virtual HRESULT GetPropPageInfoByIndex(int index, IPropertyPageInfo** info) noexcept = 0;  // 20
};

struct IMasterTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "A2F4237A-1355-40D4-96EA-C59FA2B7BFD2");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;                          // 3
    virtual HRESULT GetCategoryID(GUID* id) noexcept = 0;                      // 4
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;                      // 5
    virtual HRESULT GetDescription(BSTR* text) noexcept = 0;                   // 6
    virtual HRESULT GetCLSID(CLSID* clsid) noexcept = 0;                       // 7: class of its masters
    virtual HRESULT GetFlags(int* flags) noexcept = 0;                         // 8
    virtual HRESULT GetScriptCount(int* count) noexcept = 0;                   // 9
    virtual HRESULT GetScriptInfoByIndex(int index, IScriptInfo** info) noexcept = 0;  // 10
    virtual HRESULT GetScriptInfoByName(LPCOLESTR name, IScriptInfo** info) noexcept = 0;  // 11
    virtual HRESULT GetModuleCount(int* count) noexcept = 0;                   // 12
    virtual HRESULT GetModuleInfoByIndex(int index, IExtModuleInfo** info) noexcept = 0;  // 13
    virtual HRESULT GetPropPageCount(int* count) noexcept = 0;                 // 14
    virtual HRESULT GetPropPageInfoByIndex(int index, IPropertyPageInfo** info) noexcept = 0;  // 15
    virtual HRESULT GetPropertyCount(int* count) noexcept = 0;                 // 16
    virtual HRESULT GetPropertyIDs(CAUUID* ids) noexcept = 0;                  // 17
    virtual HRESULT GetPropertyInfoByName(LPCOLESTR name, IPropertyInfo** info) noexcept = 0;  // 18
    virtual HRESULT GetPropertyInfo(GUID id, IPropertyInfo** info) noexcept = 0;  // 19
    // Recalc modules that every master of the type creates and calls.
    virtual HRESULT GetRecalcModuleCLSIDs(CAUUID* clsids) noexcept = 0;        // 20
};

struct IFormTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "793CADF1-29BD-44DD-88C8-B3029765AB4A");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;                          // 3
    virtual HRESULT GetCategoryID(GUID* id) noexcept = 0;                      // 4
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;                      // 5
    virtual HRESULT GetDescription(BSTR* text) noexcept = 0;                   // 6
    virtual HRESULT GetCLSID(CLSID* clsid) noexcept = 0;                       // 7: class of its forms
    virtual HRESULT GetFlags(int* flags) noexcept = 0;                         // 8: bit 0, a single master
    virtual HRESULT GetMasterTypeIDs(CAUUID* ids) noexcept = 0;                // 9: the masters it may hold
    virtual HRESULT GetInitialMasterTypeIDs(CAUUID* ids) noexcept = 0;         // 10: created by Init
    virtual HRESULT GetScriptCount(int* count) noexcept = 0;                   // 11
    virtual HRESULT GetScriptInfoByIndex(int index, IScriptInfo** info) noexcept = 0;  // 12
    virtual HRESULT GetScriptInfoByName(LPCOLESTR name, IScriptInfo** info) noexcept = 0;  // 13
    virtual HRESULT GetModuleCount(int* count) noexcept = 0;                   // 14
    virtual HRESULT GetModuleInfoByIndex(int index, IExtModuleInfo** info) noexcept = 0;  // 15
    virtual HRESULT GetPropPageCount(int* count) noexcept = 0;                 // 16
    virtual HRESULT GetPropPageInfoByIndex(int index, IPropertyPageInfo** info) noexcept = 0;  // 17
    virtual HRESULT GetPropertyCount(int* count) noexcept = 0;                 // 18
    virtual HRESULT GetPropertyIDs(CAUUID* ids) noexcept = 0;                  // 19
    virtual HRESULT GetPropertyInfoByName(LPCOLESTR name, IPropertyInfo** info) noexcept = 0;  // 20
    virtual HRESULT GetPropertyInfo(GUID id, IPropertyInfo** info) noexcept = 0;  // 21
};

struct IDocTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "DD1AFBC4-B065-454E-B682-709963D7A442");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;                          // 3
    virtual HRESULT GetName(BSTR* name) noexcept = 0;                          // 4
    virtual HRESULT GetDescription(BSTR* text) noexcept = 0;                   // 5
    virtual HRESULT GetFlags(int* flags) noexcept = 0;                         // 6
    virtual HRESULT GetPropertyCount(int* count) noexcept = 0;                 // 7
    virtual HRESULT GetPropertyIDs(CAUUID* ids) noexcept = 0;                  // 8
    virtual HRESULT GetPropertyInfo(GUID id, IPropertyInfo** info) noexcept = 0;  // 9
    virtual HRESULT GetPropertyInfoByName(LPCOLESTR name, IPropertyInfo** info) noexcept = 0;  // 10
    virtual HRESULT GetModuleCount(int* count) noexcept = 0;                   // 11
    virtual HRESULT GetModuleInfoByIndex(int index, IExtModuleInfo** info) noexcept = 0;  // 12
    virtual HRESULT GetPropPageCount(int* count) noexcept = 0;                 // 13
    virtual HRESULT GetPropPageInfoByIndex(int index, IPropertyPageInfo** info) noexcept = 0;  // 14
    virtual HRESULT GetScriptCount(int* count) noexcept = 0;                   // 15
    virtual HRESULT GetScriptInfoByIndex(int index, IScriptInfo** info) noexcept = 0;  // 16
};

// Element kinds of ITypeManager2::EditTypeInfo and RemoveType.
enum : int { TMK_LINE = 1, TMK_MASTER = 2, TMK_FORM = 3, TMK_DOCUMENT = 4 };

struct ITypeManager2 : IUnknown {
    KV_INTERFACE_ID(IUnknown, "2097C5CF-A464-11D5-ADD0-A6B12664010D");
    virtual HRESULT Init() noexcept = 0;                                          // 3: the plan catalogue
    virtual HRESULT SetSite(ITypeManagerSite* site) noexcept = 0;                 // 4: null detaches
    // Opens the type designer on an element; without a designer, S_FALSE.
    virtual HRESULT EditTypeInfo(GUID id) noexcept = 0;                           // 5
    // Adds or replaces types from catalogue text (the format of FORMATS.md).
    virtual HRESULT DefineTypes(LPCOLESTR catalogue) noexcept = 0;                // 6
    virtual HRESULT RemoveType(int kind, GUID id) noexcept = 0;                   // 7
    virtual HRESULT GetLineCategoryIDs(CAUUID* ids) noexcept = 0;                 // 8
    virtual HRESULT GetLineCategoryInfo(GUID id, ICategoryInfo** info) noexcept = 0;  // 9
    virtual HRESULT GetLineCategoryInfoByName(LPCOLESTR name, ICategoryInfo** info) noexcept = 0;  // 10
    virtual HRESULT GetLineTypeIDsOfCategory(GUID category, CAUUID* ids) noexcept = 0;  // 11
    virtual HRESULT GetMasterCategoryIDs(CAUUID* ids) noexcept = 0;               // 12
    virtual HRESULT GetMasterCategoryInfo(GUID id, ICategoryInfo** info) noexcept = 0;  // 13
    virtual HRESULT GetMasterCategoryInfoByName(LPCOLESTR name, ICategoryInfo** info) noexcept = 0;  // 14
    virtual HRESULT GetMasterTypeIDsOfCategory(GUID category, CAUUID* ids) noexcept = 0;  // 15
    virtual HRESULT GetFormCategoryIDs(CAUUID* ids) noexcept = 0;                 // 16
    virtual HRESULT GetFormCategoryInfo(GUID id, ICategoryInfo** info) noexcept = 0;  // 17
    virtual HRESULT GetFormCategoryInfoByName(LPCOLESTR name, ICategoryInfo** info) noexcept = 0;  // 18
    virtual HRESULT GetFormTypeIDsOfCategory(GUID category, CAUUID* ids) noexcept = 0;  // 19
    virtual HRESULT GetLineTypeIDs(CAUUID* ids) noexcept = 0;                     // 20
    virtual HRESULT GetLineTypeInfo(GUID id, ILineTypeInfo** info) noexcept = 0;  // 21
    virtual HRESULT GetLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** info) noexcept = 0;  // 22
    virtual HRESULT GetLineTypeCount(int* count) noexcept = 0;                    // 23
    virtual HRESULT GetLineTypeInfoByIndex(int index, ILineTypeInfo** info) noexcept = 0;  // 24
    virtual HRESULT GetMasterTypeIDs(CAUUID* ids) noexcept = 0;                   // 25
    virtual HRESULT GetMasterTypeInfo(GUID id, IMasterTypeInfo** info) noexcept = 0;  // 26
    virtual HRESULT GetMasterTypeInfoByName(LPCOLESTR name, IMasterTypeInfo** info) noexcept = 0;  // 27
    virtual HRESULT GetMasterTypeCount(int* count) noexcept = 0;                  // 28
    virtual HRESULT GetMasterTypeInfoByIndex(int index, IMasterTypeInfo** info) noexcept = 0;  // 29
    virtual HRESULT GetFormTypeIDs(CAUUID* ids) noexcept = 0;                     // 30
    virtual HRESULT GetFormTypeInfo(GUID id, IFormTypeInfo** info) noexcept = 0;  // 31
    virtual HRESULT GetFormTypeInfoByName(LPCOLESTR name, IFormTypeInfo** info) noexcept = 0;  // 32
    virtual HRESULT GetFormTypeCount(int* count) noexcept = 0;                    // 33
    virtual HRESULT GetFormTypeInfoByIndex(int index, IFormTypeInfo** info) noexcept = 0;  // 34
    virtual HRESULT GetDocTypeInfo(IDocTypeInfo** info) noexcept = 0;             // 35
    // The form-view type managers of the classes registered in the category
    // "QM Form View Types", identified by their CLSIDs.
    virtual HRESULT GetFormViewTypeManagerIDs(CAUUID* ids) noexcept = 0;          // 36
    virtual HRESULT GetFormViewTypeManager(GUID id, IUnknown** manager) noexcept = 0;  // 37
};

// ---------------------------------------------------------------------------
// Forms, masters, properties

// INSERT_MASTER_STRUCT::iFlags
enum : int {
    IMS_CREATE = 0x001,       // create the master by clsid; without it pMaster is taken
    IMS_INIT = 0x002,         // initialise it from its master type
    IMS_LOAD = 0x004,         // load it from pStorage
    IMS_NEW_ID = 0x008,       // with IMS_LOAD: give it a new GUID
    IMS_INSERT = 0x010,       // put it into the form at iPos
    IMS_NOTIFY = 0x020,       // post EK_MASTER_INSERTED
    IMS_ON_CREATE = 0x040,    // run its "OnCreate" script
    IMS_RETURN_MASTER = 0x080,
    IMS_RETURN_ID = 0x100,
};

// Position codes of masters: as the lines' ISP_ codes.
enum : int { IMP_FIRST = 0, IMP_LAST = 1, IMP_BEFORE = 2, IMP_AFTER = 3 };

struct INSERT_MASTER_STRUCT {
    int iFlags;
    IMaster* pMaster;
    CLSID clsid;                 // GUID_NULL: the class of the master type
    GUID guidMasterTypeID;       // GUID_NULL: look the type up by name
    const OLECHAR* pwcMasterTypeName;
    ITypeManager2* pTypeMgr;     // null: ask the form's own site
    IStorage* pStorage;
    GUID guidPosMasterID;
    int iPos;
    IMaster** ppRetMaster;
    GUID guidRetID;
};

// RemoveMaster flags.
enum : int { RMS_NOTIFY = 0x1 };

struct IMasterSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "67A23131-E973-4561-95CD-CF98074A2C36");
    virtual HRESULT GetHost(IUnknown** form) noexcept = 0;                                   // 3
    virtual HRESULT GetFormID(GUID* id) noexcept = 0;                                        // 4
    virtual HRESULT GetLineTypeInfo(ULONG cookie, GUID id, ILineTypeInfo** info) noexcept = 0;  // 5
    virtual HRESULT GetLineTypeInfoByName(ULONG cookie, LPCOLESTR name, ILineTypeInfo** info) noexcept = 0;  // 6
    virtual HRESULT GetFormProperty(LPCOLESTR name, _IData** data) noexcept = 0;             // 7
    virtual HRESULT GetLevel(ULONG cookie, int* level) noexcept = 0;                         // 8
    virtual HRESULT OnMasterChanged(ULONG cookie) noexcept = 0;                              // 9
};

struct IMaster : IUnknown {
    KV_INTERFACE_ID(IUnknown, "C461E3A1-DEC0-48EE-8368-B61F9C8F5F5F");
    virtual HRESULT GetID(GUID* id) noexcept = 0;                               // 3
    virtual HRESULT SetID(GUID id) noexcept = 0;                                // 4
    virtual HRESULT GetType(GUID* typeID) noexcept = 0;                         // 5
    virtual HRESULT GetName(BSTR* name) noexcept = 0;                           // 6
    virtual HRESULT SetName(LPCOLESTR name) noexcept = 0;                       // 7
    virtual HRESULT GetFlags(int* flags) noexcept = 0;                          // 8
    virtual HRESULT GetHost(IUnknown** form) noexcept = 0;                      // 9
    virtual HRESULT Init(IMasterTypeInfo* info, int flags) noexcept = 0;        // 10
    virtual HRESULT SetSite(IMasterSite* site, ULONG cookie) noexcept = 0;      // 11
    virtual HRESULT GetPropertyIDs(CAUUID* ids) noexcept = 0;                   // 12
    virtual HRESULT GetPropertyCount(int* count) noexcept = 0;                  // 13
    virtual HRESULT GetPropertyByID(GUID id, IProperty** property) noexcept = 0;  // 14
    virtual HRESULT GetPropertyByName(LPCOLESTR name, IProperty** property) noexcept = 0;  // 15: A-Z case ignored
    virtual HRESULT ExecuteScript(LPCOLESTR name, IOuterObjects* objects) noexcept = 0;  // 16
    // Calls the master's recalc modules with the change context (IChangeContext).
    virtual HRESULT Recalc(IUnknown* context) noexcept = 0;                     // 17
    virtual HRESULT GetTypeInfo(IMasterTypeInfo** info) noexcept = 0;          // 18
};

struct IForm : IUnknown {
    KV_INTERFACE_ID(IUnknown, "D19D1032-D685-4E9A-B3C0-190F0906BBC4");
    virtual HRESULT GetID(GUID* id) noexcept = 0;                               // 3
    virtual HRESULT SetID(GUID id) noexcept = 0;                                // 4
    virtual HRESULT GetType(GUID* typeID) noexcept = 0;                         // 5
    virtual HRESULT GetTypeInfo(IFormTypeInfo** info) noexcept = 0;            // 6
    virtual HRESULT GetName(BSTR* name) noexcept = 0;                           // 7
    virtual HRESULT SetName(LPCOLESTR name) noexcept = 0;                       // 8
    virtual HRESULT GetFlags(int* flags) noexcept = 0;                          // 9: bit 0, a single master
    virtual HRESULT GetHost(IUnknown** formManager) noexcept = 0;               // 10
    virtual HRESULT Init(IFormTypeInfo* info, int flags) noexcept = 0;          // 11
    // site: the form manager's IFormSite (null detaches).
    virtual HRESULT SetSite(IUnknown* site, ULONG cookie) noexcept = 0;         // 12
    virtual HRESULT Recalc(IUnknown* context) noexcept = 0;                     // 13
    virtual HRESULT ExecuteScript(LPCOLESTR name, IOuterObjects* objects) noexcept = 0;  // 14
    virtual HRESULT GetMasterIndex(GUID id, int* index) noexcept = 0;           // 15
    virtual HRESULT GetMasterCount(int* count) noexcept = 0;                    // 16
    virtual HRESULT GetMasterIDs(CAUUID* ids) noexcept = 0;                     // 17: display order
    virtual HRESULT GetMaster(GUID id, IMaster** master) noexcept = 0;          // 18
    virtual HRESULT InsertMaster(INSERT_MASTER_STRUCT* s) noexcept = 0;         // 19
    virtual HRESULT RemoveMaster(GUID id, IMaster** removed) noexcept = 0;      // 20: removed may be null
    virtual HRESULT MoveMaster(GUID id, GUID posID, int pos) noexcept = 0;      // 21
    virtual HRESULT GetPropertyIDs(CAUUID* ids) noexcept = 0;                   // 22
    virtual HRESULT GetPropertyCount(int* count) noexcept = 0;                  // 23
    virtual HRESULT GetPropertyByID(GUID id, IProperty** property) noexcept = 0;  // 24
    virtual HRESULT GetPropertyByName(LPCOLESTR name, IProperty** property) noexcept = 0;  // 25: A-Z case ignored
};

// The dispatch faces of forms and masters (DISPIDs in brackets).
struct _IExtModules : IDispatch {
    KV_INTERFACE_ID(IDispatch, "442F8C43-167A-40D6-8D43-98EBFBD67BCB");
    virtual HRESULT get_Item(VARIANT index, VARIANT* module) noexcept = 0;  // 7 [0]: by name or 0-based index
    virtual HRESULT get_Count(int* count) noexcept = 0;                    // 8 [1]
};

struct _IForm : IDispatch {
    KV_INTERFACE_ID(IDispatch, "D559F904-A893-11D5-ADD1-A2F56FED4A0D");
    virtual HRESULT get_ID(BSTR* id) noexcept = 0;                          // 7 [1]: GUID text
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;                      // 8 [2]
    virtual HRESULT put_Name(BSTR name) noexcept = 0;                       // 9 [2]
    virtual HRESULT get_TypeName(BSTR* name) noexcept = 0;                  // 10 [3]
    virtual HRESULT get_MasterCount(int* count) noexcept = 0;               // 11 [4]
    virtual HRESULT get_Master(VARIANT index, IDispatch** master) noexcept = 0;  // 12 [5]: name or 0-based index
    virtual HRESULT get_Property(BSTR name, VARIANT* value) noexcept = 0;   // 13 [6]: data cell or root line
    virtual HRESULT get_ChangeContext(IDispatch** context) noexcept = 0;    // 14 [7]
    virtual HRESULT get_Modules(_IExtModules** modules) noexcept = 0;       // 15 [8]
};

struct _IMaster : IDispatch {
    KV_INTERFACE_ID(IDispatch, "2D14A7CF-A241-11D5-ADD0-CD5EC3111A0D");
    virtual HRESULT get_ID(BSTR* id) noexcept = 0;                          // 7 [1]
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;                      // 8 [2]
    virtual HRESULT put_Name(BSTR name) noexcept = 0;                       // 9 [2]
    virtual HRESULT get_TypeName(BSTR* name) noexcept = 0;                  // 10 [3]
    virtual HRESULT get_Form(IDispatch** form) noexcept = 0;                // 11 [4]
    virtual HRESULT get_Property(BSTR name, VARIANT* value) noexcept = 0;   // 12 [5]
    // The change context of the Recalc under way (IDispatch answering
    // IChangeContext); null outside Recalc.
    virtual HRESULT get_ChangeContext(IDispatch** context) noexcept = 0;    // 13 [6]
};

// The site the master gives each of its recalc modules.
struct IRecalcModuleSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "EAA66A0B-BC03-427E-90CE-8FC08882C081");
    virtual HRESULT GetMaster(DWORD cookie, IUnknown** master) noexcept = 0;  // 3
};

// ---------------------------------------------------------------------------
// Outer objects, settings store, data-type registry

struct IOuterObjects : IDispatch {
    KV_INTERFACE_ID(IDispatch, "37950687-BF93-4F22-BD62-6CC68B21C28D");
    virtual HRESULT Item(VARIANT index, IDispatch** object) noexcept = 0;   // 7 [0]: name (case ignored) or 0-based index
    virtual HRESULT get_Count(int* count) noexcept = 0;                     // 8 [1]
    virtual HRESULT Add(LPCOLESTR name, IDispatch* object) noexcept = 0;    // 9 [2]: replaces an item of that name
    virtual HRESULT Remove(LPCOLESTR name) noexcept = 0;                    // 10 [3]
    virtual HRESULT Clear() noexcept = 0;                                   // 11 [4]
};

// Values are addressed by a section path ("MainWindow\Recent") and a name.
// Reads answer S_OK when the value is present, S_FALSE when not.
struct IAppRegistry : IUnknown {
    KV_INTERFACE_ID(IUnknown, "68DE8A31-1476-4DA0-9DE6-93F91CB2E4DB");
    virtual HRESULT WriteString(LPCOLESTR section, LPCOLESTR name, LPCOLESTR value) noexcept = 0;  // 3
    virtual HRESULT ReadString(LPCOLESTR section, LPCOLESTR name, BSTR* value) noexcept = 0;       // 4
    virtual HRESULT DeleteValue(LPCOLESTR section, LPCOLESTR name) noexcept = 0;                   // 5
    virtual HRESULT WriteInt(LPCOLESTR section, LPCOLESTR name, int value) noexcept = 0;          // 6
    virtual HRESULT ReadInt(LPCOLESTR section, LPCOLESTR name, int* value) noexcept = 0;          // 7
    virtual HRESULT WriteBinary(LPCOLESTR section, LPCOLESTR name, const BYTE* data, ULONG size) noexcept = 0;  // 8
    // *data is CoTaskMemAlloc'ed; the caller frees it.
    virtual HRESULT ReadBinary(LPCOLESTR section, LPCOLESTR name, BYTE** data, ULONG* size) noexcept = 0;  // 9
    virtual HRESULT DeleteSection(LPCOLESTR section) noexcept = 0;                                // 10
};

struct IDataTypeRegistry : IUnknown {
    KV_INTERFACE_ID(IUnknown, "416CD871-E99A-449F-B720-0262F99CF163");
    virtual HRESULT GetTypeName(int typeID, BSTR* name) noexcept = 0;      // 3
    virtual HRESULT GetTypeCLSID(int typeID, CLSID* clsid) noexcept = 0;   // 4
    virtual HRESULT GetTypeIDs(CAL* ids) noexcept = 0;                     // 5: ascending
};

// The data-type registry as the property pages ask it for type names: the
// same registry object under a class ID and interface of its own.
struct IQMDataTypeRegistry : IUnknown {
    KV_INTERFACE_ID(IUnknown, "F8A4C242-353E-11D6-ADD2-CFB366B66666");
    virtual HRESULT GetTypeName(int typeID, BSTR* name) noexcept = 0;  // 3
};

// On the class factory of each basic data type.
struct IDataTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "AEC089AD-C33B-481A-8E64-4F1BFB5EF473");
    virtual HRESULT GetTypeID(int* id) noexcept = 0;       // 3
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;  // 4
};

// The undo/redo stack of the undo driver (CLSID_UndoDriver), as the
// command-line host and tests drive it. The driver keeps the state of its
// root objects in the records they write themselves (IPersistUndo); each
// checkpoint records what changed since the one before.
struct IUndoDriver : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B3E1A7C4-5D2F-4E86-9A1B-7C0D3E5F6A28");
    virtual HRESULT AddRoot(IUnknown* object) noexcept = 0;     // 3: must answer IPersistUndo
    virtual HRESULT RemoveRoot(IUnknown* object) noexcept = 0;  // 4
    // Records every root; S_FALSE when nothing changed since the last step.
    // Steps that were undone are forgotten.
    virtual HRESULT Checkpoint(LPCOLESTR name) noexcept = 0;    // 5
    virtual HRESULT Undo() noexcept = 0;                        // 6: S_FALSE when there is nothing to undo
    virtual HRESULT Redo() noexcept = 0;                        // 7: S_FALSE when there is nothing to redo
    virtual HRESULT GetUndoCount(int* count) noexcept = 0;      // 8
    virtual HRESULT GetRedoCount(int* count) noexcept = 0;      // 9
    virtual HRESULT GetUndoName(BSTR* name) noexcept = 0;       // 10: the step Undo takes back
    virtual HRESULT Clear() noexcept = 0;                       // 11: forgets every step, keeps the roots
};

// Modes of IStreamCompressor::Init.
enum : int { SCM_READ = 1, SCM_WRITE = 2 };

// The host's stream compressor (CLSID_StreamCompressor): a stream in front of
// another whose bytes the inner stream keeps packed.
struct IStreamCompressor : IUnknown {
    KV_INTERFACE_ID(IUnknown, "F24B90E1-74C1-4CD7-95BD-E10CADD80819");
    // SCM_WRITE: what is written to *out reaches `inner` packed by the time
    // *out is released. SCM_READ: *out reads back what was written so.
    virtual HRESULT Init(IStream* inner, IStream** out, int mode) noexcept = 0;  // 3
};

// ---------------------------------------------------------------------------
// Interfaces of the basic data types: the value faces extend IData (slots
// 3..6), the format faces extend _IData (slots 7..19).

struct IGuidData : IData {
    KV_INTERFACE_ID(IData, "F0644AB9-EA12-4244-8CCF-0CCDAB4A7A0F");
    virtual HRESULT GetGUID(GUID* value) noexcept = 0;  // 7
    virtual HRESULT SetGUID(GUID value) noexcept = 0;   // 8
};

struct IDateTimeData : IData {
    KV_INTERFACE_ID(IData, "6AFA431B-28D8-4F87-BC6B-4E2CBEF3C246");
    virtual HRESULT GetValue(SYSTEMTIME* value) noexcept = 0;  // 7: E_FAIL when no date is set
    virtual HRESULT SetValue(SYSTEMTIME value) noexcept = 0;   // 8
    // 1 when a date is set, 0 when the value is empty.
    virtual HRESULT IsSet() noexcept = 0;                      // 9
    virtual HRESULT Reset() noexcept = 0;                      // 10: no date
};

// The display format of a real number: decimals shown and decimals kept.
struct INumberFormat : _IData {
    KV_INTERFACE_ID(_IData, "BC2BFA0E-20FB-4A15-870D-3F566CBEACEA");
    virtual HRESULT GetFlags(int* flags) noexcept = 0;               // 20
    virtual HRESULT SetFlags(int flags) noexcept = 0;                // 21
    virtual HRESULT GetDisplayDecimals(int* decimals) noexcept = 0;  // 22
    virtual HRESULT SetDisplayDecimals(int decimals) noexcept = 0;   // 23: -1 shows every digit kept
    virtual HRESULT GetDecimals(int* decimals) noexcept = 0;         // 24
    virtual HRESULT SetDecimals(int decimals) noexcept = 0;          // 25: -1 keeps the value unrounded
};

// Date formats of IDateTimeFormat::SetStyle.
enum : int { DTF_DATE = 0, DTF_DATE_TIME = 1, DTF_TIME = 2 };

struct IDateTimeFormat : _IData {
    KV_INTERFACE_ID(_IData, "2352E999-243F-431B-B975-1B8090177A11");
    virtual HRESULT GetStyle(int* style) noexcept = 0;          // 20
    virtual HRESULT SetStyle(int style) noexcept = 0;           // 21
    virtual HRESULT get_Year(int* value) noexcept = 0;          // 22
    virtual HRESULT put_Year(int value) noexcept = 0;           // 23
    virtual HRESULT get_Month(int* value) noexcept = 0;         // 24
    virtual HRESULT put_Month(int value) noexcept = 0;          // 25
    virtual HRESULT get_Day(int* value) noexcept = 0;           // 26
    virtual HRESULT put_Day(int value) noexcept = 0;            // 27
    virtual HRESULT get_Hour(int* value) noexcept = 0;          // 28
    virtual HRESULT put_Hour(int value) noexcept = 0;           // 29
    virtual HRESULT get_Minute(int* value) noexcept = 0;        // 30
    virtual HRESULT put_Minute(int value) noexcept = 0;         // 31
    virtual HRESULT get_IsSet(VARIANT_BOOL* set) noexcept = 0;  // 32
    virtual HRESULT Clear() noexcept = 0;                       // 33
    virtual HRESULT get_Date(DATE* value) noexcept = 0;         // 34
    virtual HRESULT put_Date(DATE value) noexcept = 0;          // 35
    // A display format for the date picker ("dd.MM.yyyy", "dd.MM.yyyy HH:mm").
    virtual HRESULT GetFormat(BSTR* format) noexcept = 0;       // 36
};

// ---------------------------------------------------------------------------
// Host classes

// Component category of data-type classes; each class key holds the values
// TypeID (DWORD) and TypeName.
inline constexpr CATID CATID_QMDataObjects = kv::MakeGuid("{52292294-A146-4b03-8574-FECFDEE550EC}");
// Component category of form-view type managers.
inline constexpr CATID CATID_QMFormViewTypes = kv::MakeGuid("{65C6E3C7-9B07-42e8-B594-6A7490D415FF}");

// "Stavel4.EventService"
inline constexpr CLSID CLSID_EventService = kv::MakeGuid("{6AF8ECE2-B1F5-11D5-ADD1-93DCA127A40B}");
// "Stavel4.DocumentTypeManager"
inline constexpr CLSID CLSID_DocumentTypeManager = kv::MakeGuid("{2097C5D0-A464-11D5-ADD0-A6B12664010D}");
// "Stavel4.FormObject": the class of the plan's form types
inline constexpr CLSID CLSID_FormObject = kv::MakeGuid("{2D18AA22-EB7D-43F7-97AC-66817453F7A2}");
// "Stavel4.MasterObject"
inline constexpr CLSID CLSID_MasterObject = kv::MakeGuid("{2D14A7D0-A241-11D5-ADD0-CD5EC3111A0D}");
// "Stavel4.OuterObjects"
inline constexpr CLSID CLSID_OuterObjects = kv::MakeGuid("{31C4EE01-2756-4A34-9542-3FBA6F2F2016}");
// "QMCommonObjects.QMAppRegistry"
inline constexpr CLSID CLSID_QMAppRegistry = kv::MakeGuid("{2F2DBBDF-6B01-49B2-AE5E-6606E69B66E8}");
// "Stavel4.DataTypeRegistry"
inline constexpr CLSID CLSID_DataTypeRegistry = kv::MakeGuid("{F36A3BD2-5757-419F-AA66-2F5420C14CFE}");
inline constexpr CLSID CLSID_QMDataTypeRegistry = kv::MakeGuid("{D7D26AE9-DA8F-4DA6-AC8F-94776A7D3CF3}");
// "Stavel4.DataCache"
inline constexpr CLSID CLSID_DataCache = kv::MakeGuid("{786B6647-F53E-4C91-BB42-7275DE590E3A}");
// "Stavel4.UndoDriver": IUndoBuffer, IUndoStorage and the undo/redo stack
inline constexpr CLSID CLSID_UndoDriver = kv::MakeGuid("{67AC27CE-871B-4C14-BC86-7E403466BFA2}");
// "Stavel4.StreamCompressor": IStreamCompressor
inline constexpr CLSID CLSID_StreamCompressor = kv::MakeGuid("{F702D3C7-1F95-44FD-9FCA-213313E7E128}");

// Basic data types ("QMDataTypes.<Name>"), with their TypeIDs.
inline constexpr CLSID CLSID_IntegerData = kv::MakeGuid("{A994CDD0-DF3D-49B0-859D-4DD132EACD5D}");
inline constexpr CLSID CLSID_DoubleData = kv::MakeGuid("{5D2C27A4-6A61-4C0E-9C8B-38E3A1F0C211}");
inline constexpr CLSID CLSID_StringData = kv::MakeGuid("{1A44039B-9B33-11D5-ADD0-CDC067B0D50C}");
inline constexpr CLSID CLSID_BooleanData = kv::MakeGuid("{8E4C7E51-2F6B-4D57-A7B0-5B9D6C0E1A22}");
inline constexpr CLSID CLSID_DateTimeData = kv::MakeGuid("{C6B1F0E2-7A35-4C9E-8D14-6E2B9A0F3C33}");
inline constexpr CLSID CLSID_GuidData = kv::MakeGuid("{CB1D76A3-9223-44A2-84E8-EE34ED3D10DD}");

enum : int {
    DT_INTEGER = 201,
    DT_DOUBLE = 202,
    DT_STRING = 203,
    DT_BOOLEAN = 204,
    DT_DATETIME = 205,
    DT_GUID = 206,
    DT_TIME_DIVISION = 207,  // planobjects
};

// The plan's types, as the catalogue names them.
inline constexpr GUID TYPEID_PlanDocument = kv::MakeGuid("{E2C0A3F1-5B47-4A5E-9C21-7D3B8E6F4A01}");
inline constexpr GUID TYPEID_JobLine = kv::MakeGuid("{42780CF6-21D0-406A-A0D8-58E324CE15C1}");

inline constexpr IID IID_IEventItem = IEventItem::iid;
inline constexpr IID IID_IChangeContext = IChangeContext::iid;
inline constexpr IID IID_IEventSink = IEventSink::iid;
inline constexpr IID IID_IEventService = IEventService::iid;
inline constexpr IID IID_ICategoryInfo = ICategoryInfo::iid;
inline constexpr IID IID_IScriptInfo = IScriptInfo::iid;
inline constexpr IID IID_IExtModuleInfo = IExtModuleInfo::iid;
inline constexpr IID IID_IPropertyPageInfo = IPropertyPageInfo::iid;
inline constexpr IID IID_ICellInfo = ICellInfo::iid;
inline constexpr IID IID_IPropertyInfo = IPropertyInfo::iid;
inline constexpr IID IID_ILineTypeInfo = ILineTypeInfo::iid;
inline constexpr IID IID_IMasterTypeInfo = IMasterTypeInfo::iid;
inline constexpr IID IID_IFormTypeInfo = IFormTypeInfo::iid;
inline constexpr IID IID_IDocTypeInfo = IDocTypeInfo::iid;
inline constexpr IID IID_ITypeManager2 = ITypeManager2::iid;
inline constexpr IID IID_IMasterSite = IMasterSite::iid;
inline constexpr IID IID_IMaster = IMaster::iid;
inline constexpr IID IID_IForm = IForm::iid;
inline constexpr IID IID__IExtModules = _IExtModules::iid;
inline constexpr IID IID__IForm = _IForm::iid;
inline constexpr IID IID__IMaster = _IMaster::iid;
inline constexpr IID IID_IRecalcModuleSite = IRecalcModuleSite::iid;
inline constexpr IID IID_IOuterObjects = IOuterObjects::iid;
inline constexpr IID IID_IAppRegistry = IAppRegistry::iid;
inline constexpr IID IID_IDataTypeRegistry = IDataTypeRegistry::iid;
inline constexpr IID IID_IQMDataTypeRegistry = IQMDataTypeRegistry::iid;
inline constexpr IID IID_IUndoDriver = IUndoDriver::iid;
inline constexpr IID IID_IStreamCompressor = IStreamCompressor::iid;
inline constexpr IID IID_IDataTypeInfo = IDataTypeInfo::iid;
inline constexpr IID IID_IGuidData = IGuidData::iid;
inline constexpr IID IID_IDateTimeData = IDateTimeData::iid;
inline constexpr IID IID_INumberFormat = INumberFormat::iid;
inline constexpr IID IID_IDateTimeFormat = IDateTimeFormat::iid;
