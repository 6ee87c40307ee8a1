// Type library QMTableFormViewLibrary (Tavrin): the table form view, its
// view type manager and the three type-info pages. The form view contract it
// publishes is declared once in FormView.h.
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>
#include <kvcom/variant.h>

#include "idl/FormView.h"
#include "idl/Host.h"  // CATID_QMFormViewTypes, the category of its type manager

// Declares the COM contract by which a table view is described, edited and shown. Descriptions
// nest: the type manager hands out form and master descriptions, a master hands out its line
// descriptions, and a line hands out its cell descriptions. View types refer to data types by
// GUID, so a caller holding a data type can look up the matching view type. The view object has
// separate interfaces for its window, print layout and selection. An export reads columns and
// tables as allocated arrays, then gives them back to the two inline functions at the end, which
// know how the parts were allocated.
inline constexpr GUID LIBID_QMTableFormViewLibrary = kv::MakeGuid("C4B1C243-5E3D-4A91-ACE0-38575B820F2D");
// The version appears twice, as the numbers 1, 0 and inside the display text, so a version change
// touches both.
inline constexpr kv::TypeLibEntry kQMTableFormViewLibrary = {LIBID_QMTableFormViewLibrary, 1, 0,
                                                             u"Table Form View 1.0 Type Library"};

// COM finds these classes by CLSID. A changed value cuts off existing registrations and clients
// that hold the old one.
inline constexpr CLSID CLSID_QMTableFormView = kv::MakeGuid("0F77B102-AAE6-11D5-ADD1-EF7A7548090C");
inline constexpr CLSID CLSID_QMTableFormViewTypeManager = kv::MakeGuid("0910BB17-E4BE-4D11-BCD1-2BF079582954");
inline constexpr CLSID CLSID_QMTableLineViewTypeInfoPropPage = kv::MakeGuid("49196F55-ABE3-4F9B-88F8-78CD77CCCD69");
inline constexpr CLSID CLSID_QMTableMasterViewTypeInfoPropPage =
    kv::MakeGuid("F58A74BC-B012-4B23-96B3-B66F4D222A61");
inline constexpr CLSID CLSID_QMTableFormViewTypeInfoPropPage = kv::MakeGuid("D0606FB7-9B46-4D4F-A8C6-755ACC81B80A");


// ---------------------------------------------------------------------------
// The table view's types, reached through small type-info objects.

struct IStream;

// Node types of the table type manager's designer tree.
inline constexpr GUID FVTM_NODE_TABLE_ROOT = kv::MakeGuid("2C681012-29E1-4AA3-8C96-3C3FE4C2801B");
inline constexpr GUID FVTM_NODE_MASTER_VIEWS = kv::MakeGuid("311DAB86-4FB5-4102-B99A-11379B74F970");
inline constexpr GUID FVTM_NODE_MASTER_VIEW = kv::MakeGuid("78DFE53F-73BB-4613-9FDF-E6AA9A92CC2A");
inline constexpr GUID FVTM_NODE_LINE_VIEWS = kv::MakeGuid("79F1B7A3-8A6E-4683-979C-655E43994BE5");
inline constexpr GUID FVTM_NODE_LINE_VIEW = kv::MakeGuid("EF810617-41F3-41A1-979F-DBA06B9CB18C");
inline constexpr GUID FVTM_NODE_FORM_VIEWS = kv::MakeGuid("E0DC8730-5C0B-46AE-B4AF-36E9CB4DE029");
inline constexpr GUID FVTM_NODE_FORM_VIEW = kv::MakeGuid("772667C4-053D-4B0A-8ECC-CD520C9CB6AB");

// A cell description carries two integer IDs: the view cell ID, by which the owning line looks it
// up and deletes it, and the data cell ID. The numbers behind the methods are vtable slots,
// counted from 3 because IUnknown takes 0 to 2. Callers bind to the slot, so inserting or
// reordering methods breaks binaries already built.
struct ICellTblViewTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "2A280238-04FE-4419-8204-62F46B0E17FB");
    virtual HRESULT GetViewCellID(int* id) noexcept = 0;                        // 3
    virtual HRESULT SetViewCellID(int id) noexcept = 0;                         // 4
    virtual HRESULT GetDataCellID(int* id) noexcept = 0;                        // 5
    virtual HRESULT SetDataCellID(int id) noexcept = 0;                         // 6
    // By the COM convention a BSTR handed out here belongs to the caller, who releases it with
    // SysFreeString.
    virtual HRESULT GetText(BSTR* text) noexcept = 0;                           // 7
    virtual HRESULT SetText(BSTR text) noexcept = 0;                            // 8
    virtual HRESULT GetCoords(int* x, int* y, int* w, int* h) noexcept = 0;     // 9
    virtual HRESULT SetCoords(int x, int y, int w, int h) noexcept = 0;         // 10
    // No size is passed, so the caller must supply the whole buffer. The ANSI LOGFONT has five
    // 4-byte fields, eight single bytes and a 32-byte face name: 20 + 8 + 32 = 60. The wide form
    // needs 92 bytes and must not be passed here.
    virtual HRESULT GetFont(unsigned char* logFont) noexcept = 0;               // 11: 60 bytes, ANSI LOGFONT
    virtual HRESULT SetFont(unsigned char* logFont) noexcept = 0;               // 12
    // A COLORREF keeps red in the low byte, then green, then blue, so pure red is 0x000000FF and
    // pure blue 0x00FF0000.
    virtual HRESULT GetColors(COLORREF* back, COLORREF* text) noexcept = 0;     // 13
    virtual HRESULT SetColors(COLORREF back, COLORREF text) noexcept = 0;       // 14
    virtual HRESULT GetTextAlign(int* align) noexcept = 0;                      // 15
    virtual HRESULT SetTextAlign(int align) noexcept = 0;                       // 16
    virtual HRESULT GetReadOnlyFlag(int* readOnly) noexcept = 0;                // 17
    virtual HRESULT SetReadOnlyFlag(int readOnly) noexcept = 0;                 // 18
};

// A line description is tied to its surroundings by GUIDs: its own type, the master view type it
// belongs to and the data line type it shows. The last is the key of the ByDLTID lookups on the
// master and the manager.
struct ILineTblViewTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "86680C94-043B-4D68-8C8B-9329684BCBAC");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;                                         // 3
    virtual HRESULT SetTypeID(GUID id) noexcept = 0;                                          // 4
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;                                     // 5
    virtual HRESULT SetTypeName(BSTR name) noexcept = 0;                                      // 6
    virtual HRESULT GetViewMasterTypeID(GUID* id) noexcept = 0;                               // 7
    virtual HRESULT SetViewMasterTypeID(GUID id) noexcept = 0;                                // 8
    virtual HRESULT GetDataLineTypeID(GUID* id) noexcept = 0;                                 // 9
    virtual HRESULT SetDataLineTypeID(GUID id) noexcept = 0;                                  // 10
    virtual HRESULT GetFlags(int* flags) noexcept = 0;                                        // 11
    virtual HRESULT SetFlags(int flags) noexcept = 0;                                         // 12
    // CAL is a counted array of LONG, used because cells are numbered; the lists of GUID-keyed
    // types use CAUUID instead. In both, the caller releases the pElems array with CoTaskMemFree
    // by the COM convention.
    virtual HRESULT GetCellViewTypeIDs(CAL* ids) noexcept = 0;                                // 13
    virtual HRESULT GetCellViewTypeInfo(int viewCellID, ICellTblViewTypeInfo** info) noexcept = 0;  // 14
    // No ID is passed in, so a caller who wants a particular one sets it with SetViewCellID on the
    // returned object.
    virtual HRESULT CreateCellViewType(ICellTblViewTypeInfo** info) noexcept = 0;             // 15
    virtual HRESULT DeleteCellViewType(int viewCellID) noexcept = 0;                          // 16
    virtual HRESULT Load(IStream* stream) noexcept = 0;                                       // 17
    virtual HRESULT Save(IStream* stream) noexcept = 0;                                       // 18
};

// A master description owns the middle level: it is matched to one data master type and is the way
// to its line descriptions. The lines property is identified by a GUID, not by a number as cells
// are.
struct IMasterTblViewTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "602519C2-FD00-4023-AF70-9BBD2222EC0D");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;                                                   // 3
    virtual HRESULT SetTypeID(GUID id) noexcept = 0;                                                    // 4
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;                                               // 5
    virtual HRESULT SetTypeName(BSTR name) noexcept = 0;                                                // 6
    virtual HRESULT GetDataMasterTypeID(GUID* id) noexcept = 0;                                         // 7
    virtual HRESULT SetDataMasterTypeID(GUID id) noexcept = 0;                                          // 8
    virtual HRESULT GetLinesPropID(GUID* id) noexcept = 0;                                              // 9
    virtual HRESULT SetLinesPropID(GUID id) noexcept = 0;                                               // 10
    virtual HRESULT GetFlags(int* flags) noexcept = 0;                                                  // 11
    virtual HRESULT SetFlags(int flags) noexcept = 0;                                                   // 12
    virtual HRESULT GetLineViewTypeIDs(CAUUID* ids) noexcept = 0;                                       // 13
    virtual HRESULT GetLineViewTypeInfo(GUID typeID, ILineTblViewTypeInfo** info) noexcept = 0;         // 14
    // Searches by the data line's type instead of the view's own type ID. One object comes back,
    // so if several line views name the same data line type, the others must be reached through
    // GetLineViewTypeIDs and GetLineViewTypeInfo.
    virtual HRESULT GetLineViewTypeInfoByDLTID(GUID dataLineTypeID, ILineTblViewTypeInfo** info) noexcept = 0;  // 15
    virtual HRESULT CreateLineViewType(ILineTblViewTypeInfo** info) noexcept = 0;                       // 16
    virtual HRESULT DeleteLineViewType(GUID typeID) noexcept = 0;                                       // 17
    virtual HRESULT Load(IStream* stream) noexcept = 0;                                                 // 18
    virtual HRESULT Save(IStream* stream) noexcept = 0;                                                 // 19
};

// The location value selects where the GUI profile comes from. When it is 2, the text exchanged
// through GetGuiProfile and SetGuiProfile is the source.
struct IFormViewGuiProfileTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "25A87D88-4E65-46E3-9EF0-8804D2AA79C5");
    virtual HRESULT GetLocation(int* location) noexcept = 0;      // 3
    virtual HRESULT SetLocation(int location) noexcept = 0;       // 4: 0 built-in profile, 2 the text
    virtual HRESULT GetCommonGuiDescID(GUID* id) noexcept = 0;    // 5
    virtual HRESULT SetCommonGuiDescID(GUID id) noexcept = 0;     // 6
    virtual HRESULT GetGuiProfile(BSTR* profile) noexcept = 0;    // 7
    virtual HRESULT SetGuiProfile(BSTR profile) noexcept = 0;     // 8
    virtual HRESULT Load(IStream* stream) noexcept = 0;           // 9
    virtual HRESULT Save(IStream* stream) noexcept = 0;           // 10
};

// A form view can serve several data form types, so it has a list with add and delete, where a
// master or line view has a single data type with a setter.
struct IFormTblViewTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "F2945703-B850-11D5-ADD1-DFD50C827A09");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;                                       // 3
    virtual HRESULT SetTypeID(GUID id) noexcept = 0;                                        // 4
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;                                   // 5
    virtual HRESULT SetTypeName(BSTR name) noexcept = 0;                                    // 6
    // There is no matching setter: the profile is changed through the object returned here.
    virtual HRESULT GetGuiProfileTypeInfo(IFormViewGuiProfileTypeInfo** info) noexcept = 0;  // 7
    virtual HRESULT GetDataFormTypeIDs(CAUUID* ids) noexcept = 0;                           // 8
    virtual HRESULT AddDataFormTypeID(GUID id) noexcept = 0;                                // 9
    virtual HRESULT DeleteDataFormTypeID(GUID id) noexcept = 0;                             // 10
    virtual HRESULT Load(IStream* stream) noexcept = 0;                                     // 11
    virtual HRESULT Save(IStream* stream) noexcept = 0;                                     // 12
};

// Slots start at 17 because the inherited interfaces fill 0 to 16, so a method added to
// IFormViewTypeManager would shift all the slots below. Line views are addressed by a pair, master
// view type first, because they live inside a master; masters and forms need one GUID.
struct ITableFormViewTypeManager : IFormViewTypeManager {
    KV_INTERFACE_ID(IFormViewTypeManager, "776604AD-7C71-4AE4-AB53-17177573B362");
    virtual HRESULT GetLineViewTypeIDs(GUID masterViewTypeID, CAUUID* ids) noexcept = 0;  // 17
    virtual HRESULT GetLineViewTypeInfo(GUID masterViewTypeID, GUID lineViewTypeID,
                                        ILineTblViewTypeInfo** info) noexcept = 0;  // 18
    virtual HRESULT GetLineViewTypeInfoByDLTID(GUID masterViewTypeID, GUID dataLineTypeID,
                                               ILineTblViewTypeInfo** info) noexcept = 0;  // 19
    virtual HRESULT CreateLineViewType(GUID masterViewTypeID, ILineTblViewTypeInfo** info) noexcept = 0;  // 20
    virtual HRESULT DeleteLineViewType(GUID masterViewTypeID, GUID lineViewTypeID) noexcept = 0;       // 21
    virtual HRESULT GetMasterViewTypeIDs(CAUUID* ids) noexcept = 0;                                    // 22
    virtual HRESULT GetMasterViewTypeInfo(GUID typeID, IMasterTblViewTypeInfo** info) noexcept = 0;     // 23
    virtual HRESULT GetMasterViewTypeInfoByDMTID(GUID dataMasterTypeID, IMasterTblViewTypeInfo** info) noexcept = 0;  // 24
    virtual HRESULT CreateMasterViewType(IMasterTblViewTypeInfo** info) noexcept = 0;                  // 25
    virtual HRESULT DeleteMasterViewType(GUID typeID) noexcept = 0;                                    // 26
    virtual HRESULT GetFormViewTypeIDs(CAUUID* ids) noexcept = 0;                                      // 27
    virtual HRESULT GetFormViewTypeInfo(GUID typeID, IFormTblViewTypeInfo** info) noexcept = 0;         // 28
    // The data form type is compared with a list here, since one form view may name several; the
    // master and line counterparts have one data type to match.
    virtual HRESULT GetFormViewTypeInfoByDFTID(GUID dataFormTypeID, IFormTblViewTypeInfo** info) noexcept = 0;  // 29
    virtual HRESULT CreateFormViewType(IFormTblViewTypeInfo** info) noexcept = 0;                      // 30
    virtual HRESULT DeleteFormViewType(GUID typeID) noexcept = 0;                                      // 31
};

// ---------------------------------------------------------------------------
// The table view object's own interfaces.

// Default (dual) interface of QMTableFormView.
struct _ITableFormView : IDispatch {
    // Numbering begins at 7 in this interface, after three IUnknown and four IDispatch slots. A
    // LONG can carry the window because window handles have 32 significant bits even in 64-bit
    // Windows.
    KV_INTERFACE_ID(IDispatch, "1F78C747-2EA4-46B6-AB07-D423404DE763");
    // [1] "Дескриптор окна вида": the view window as a number (LongToHandle
    // gives the window back while it lives).
    virtual HRESULT get_hWnd(LONG* window) noexcept = 0;  // 7
};

struct ITableFormView : IUnknown {
    KV_INTERFACE_ID(IUnknown, "5B16769C-AD87-45FB-9DB3-93BA953BA726");
    virtual HRESULT SetMargins(int left, int top, int right, int bottom) noexcept = 0;  // 3: 0.01 mm
    virtual HRESULT SetFitToPaper(int fit) noexcept = 0;                                 // 4
    // mapMode 1: screen pixels, 2: 0.1 mm, 3: 0.01 mm.
    virtual HRESULT SetLineWidth(int width, int mapMode) noexcept = 0;                  // 5
};

// What the view's selection calls back when an item's state changes.
struct ITblSelSite : IUnknown {
    // Calls run from the selection back to its site. If the site owns the selection and the
    // selection holds a counted reference in return, the two form a cycle that reference counting
    // cannot release.
    KV_INTERFACE_ID(IUnknown, "FD3F31A2-AE46-4C0D-9215-7625CF17A9D6");
    virtual HRESULT OnSelChange(int master, int line, int cell, BOOL ensureVisible, BOOL moveEditor) noexcept = 0;  // 3
};

// These constants take their value from the interface's own iid, so each GUID is written once and
// the two spellings cannot drift apart.
inline constexpr IID IID__ITableFormView = _ITableFormView::iid;
inline constexpr IID IID_ITableFormView = ITableFormView::iid;
inline constexpr IID IID_ITblSelSite = ITblSelSite::iid;

inline constexpr IID IID_ICellTblViewTypeInfo = ICellTblViewTypeInfo::iid;
inline constexpr IID IID_ILineTblViewTypeInfo = ILineTblViewTypeInfo::iid;
inline constexpr IID IID_IMasterTblViewTypeInfo = IMasterTblViewTypeInfo::iid;
inline constexpr IID IID_IFormViewGuiProfileTypeInfo = IFormViewGuiProfileTypeInfo::iid;
inline constexpr IID IID_IFormTblViewTypeInfo = IFormTblViewTypeInfo::iid;
inline constexpr IID IID_ITableFormViewTypeManager = ITableFormViewTypeManager::iid;

// ---------------------------------------------------------------------------
// What the table view tells an export about its columns and tables.

// One column of the view. Both texts are the receiver's to free.
struct TableViewColumnInfo {
    // This ID ties the structures together: a table lists its columns by ID, and GetColumnCaption
    // takes one as well.
    LONG columnID;
    BSTR caption;
    BSTR altCaption;  // may be null or empty: the caption is shown then
};

// One table of the view: its name and its columns in order. The ID list is
// allocated with CoTaskMemAlloc (null for an empty table).
struct TableViewTableInfo {
    BSTR name;
    // Gives the number of elements in columnIDs, so the two must be set together; an empty table
    // has 0 here and a null list.
    ULONG columnCount;
    LONG* columnIDs;
};

struct ITableViewColumns : IUnknown {
    KV_INTERFACE_ID(IUnknown, "53AC5EA4-9CCE-4E6E-BEE8-E8531A9FEA80");
    // The arrays are allocated with CoTaskMemAlloc; release them with
    // FreeTableViewColumns / FreeTableViewTables.
    virtual HRESULT GetColumns(ULONG* count, TableViewColumnInfo** columns) noexcept = 0;  // 3
    // Tables hold IDs, not captions, so join them with the result of GetColumns. With columnIDs
    // {7, 5}, column 7 comes first in that table, whatever its position in the column array.
    virtual HRESULT GetTables(ULONG* count, TableViewTableInfo** tables) noexcept = 0;     // 4
};

// Gives the caption of a single column by ID, without building and freeing the whole column array.
struct ITableViewCaptions : IUnknown {
    KV_INTERFACE_ID(IUnknown, "EAE3DE4C-1FAC-492E-8206-7E29950AACAC");
    virtual HRESULT GetColumnCaption(LONG columnID, BSTR* caption) noexcept = 0;  // 3
};

inline constexpr IID IID_ITableViewColumns = ITableViewColumns::iid;
inline constexpr IID IID_ITableViewCaptions = ITableViewCaptions::iid;

// Takes over the array and its texts. The pointer is passed by value, so the caller's copy still
// holds the old address afterwards and must not be used or freed again.
inline void FreeTableViewColumns(ULONG count, TableViewColumnInfo* columns) noexcept
{
    // The null test sits in the loop condition: with count 3 and a null array the body never runs,
    // and CoTaskMemFree accepts the null that follows.
    for (ULONG i = 0; columns && i < count; ++i) {
        SysFreeString(columns[i].caption);
        // SysFreeString ignores null, so a column without an alternative caption needs no check.
        SysFreeString(columns[i].altCaption);
    }
    // The array goes last, because the string pointers freed above are stored in it.
    CoTaskMemFree(columns);
}

// Works like FreeTableViewColumns, with a second allocation inside each element. The count must be
// the one GetTables returned: a smaller one leaks the remaining names and lists, a larger one
// reads past the array.
inline void FreeTableViewTables(ULONG count, TableViewTableInfo* tables) noexcept
{
    for (ULONG i = 0; tables && i < count; ++i) {
        SysFreeString(tables[i].name);
        // Names and ID lists come from different allocators, so each needs its own release call.
        // An empty table's null list passes through without effect.
        CoTaskMemFree(tables[i].columnIDs);
    }
    CoTaskMemFree(tables);
}
