// Type library QMTableFormViewLibrary (Tavrin): the table form view, its
// view type manager and the three type-info pages. The form view contract it
// publishes is declared once in FormView.h.
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>

#include "idl/FormView.h"
#include "idl/Host.h"  // CATID_QMFormViewTypes, the category of its type manager

inline constexpr GUID LIBID_QMTableFormViewLibrary = kv::MakeGuid("C4B1C243-5E3D-4A91-ACE0-38575B820F2D");
inline constexpr kv::TypeLibEntry kQMTableFormViewLibrary = {LIBID_QMTableFormViewLibrary, 1, 0,
                                                             u"Table Form View 1.0 Type Library"};

inline constexpr CLSID CLSID_QMTableFormView = kv::MakeGuid("0F77B102-AAE6-11D5-ADD1-EF7A7548090C");
inline constexpr CLSID CLSID_QMTableFormViewTypeManager = kv::MakeGuid("0910BB17-E4BE-4D11-BCD1-2BF079582954");
inline constexpr CLSID CLSID_QMTableLineViewTypeInfoPropPage = kv::MakeGuid("49196F55-ABE3-4F9B-88F8-78CD77CCCD69");
inline constexpr CLSID CLSID_QMTableMasterViewTypeInfoPropPage =
    kv::MakeGuid("F58A74BC-B012-4B23-96B3-B66F4D222A61");
inline constexpr CLSID CLSID_QMTableFormViewTypeInfoPropPage = kv::MakeGuid("D0606FB7-9B46-4D4F-A8C6-755ACC81B80A");


// ---------------------------------------------------------------------------
// What the table view tells an export about its columns and tables.

// One column of the view. Both texts are the receiver's to free.
struct TableViewColumnInfo {
    LONG columnID;
    BSTR caption;
    BSTR altCaption;  // may be null or empty: the caption is shown then
};

// One table of the view: its name and its columns in order. The ID list is
// allocated with CoTaskMemAlloc (null for an empty table).
struct TableViewTableInfo {
    BSTR name;
    ULONG columnCount;
    LONG* columnIDs;
};

struct ITableViewColumns : IUnknown {
    KV_INTERFACE_ID(IUnknown, "53AC5EA4-9CCE-4E6E-BEE8-E8531A9FEA80");
    // The arrays are allocated with CoTaskMemAlloc; release them with
    // FreeTableViewColumns / FreeTableViewTables.
    virtual HRESULT GetColumns(ULONG* count, TableViewColumnInfo** columns) noexcept = 0;  // 3
    virtual HRESULT GetTables(ULONG* count, TableViewTableInfo** tables) noexcept = 0;     // 4
};

struct ITableViewCaptions : IUnknown {
    KV_INTERFACE_ID(IUnknown, "EAE3DE4C-1FAC-492E-8206-7E29950AACAC");
    virtual HRESULT GetColumnCaption(LONG columnID, BSTR* caption) noexcept = 0;  // 3
};

inline constexpr IID IID_ITableViewColumns = ITableViewColumns::iid;
inline constexpr IID IID_ITableViewCaptions = ITableViewCaptions::iid;

inline void FreeTableViewColumns(ULONG count, TableViewColumnInfo* columns) noexcept
{
    for (ULONG i = 0; columns && i < count; ++i) {
        SysFreeString(columns[i].caption);
        SysFreeString(columns[i].altCaption);
    }
    CoTaskMemFree(columns);
}

inline void FreeTableViewTables(ULONG count, TableViewTableInfo* tables) noexcept
{
    for (ULONG i = 0; tables && i < count; ++i) {
        SysFreeString(tables[i].name);
        CoTaskMemFree(tables[i].columnIDs);
    }
    CoTaskMemFree(tables);
}
