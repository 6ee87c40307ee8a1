// Type library QMNetFormViewLibrary (Nodrel): the network view, its view type
// manager and the three type pages; the manager's interface and the four
// type-info interfaces through which the designer, its pages and the view
// read and change a network view type; the kinds of the designer's tree nodes.
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>
#include <kvcom/variant.h>

#include "idl/FormView.h"  // IFormViewTypeManager, the base of its type manager
#include "idl/Host.h"      // CATID_QMFormViewTypes, the category of its type manager

struct IStream;

inline constexpr GUID LIBID_QMNetFormViewLibrary = kv::MakeGuid("BA3F59C5-3A57-4609-A149-D156C9C439B1");
inline constexpr kv::TypeLibEntry kQMNetFormViewLibrary = {LIBID_QMNetFormViewLibrary, 1, 0,
                                                           u"QMNetFormView 1.0 Type Library"};

inline constexpr CLSID CLSID_QMNetFormView = kv::MakeGuid("3484E617-46FF-446E-87DF-594E49BC0F92");
inline constexpr CLSID CLSID_QMNetFormViewTypeManager = kv::MakeGuid("B6643729-0F17-4A50-BBBF-BEC675876DAA");
inline constexpr CLSID CLSID_QMNetFormViewTypeInfoPropPage = kv::MakeGuid("65F5FF17-446E-4317-97E3-4E0DC9217226");
inline constexpr CLSID CLSID_QMNetObjectViewTypeInfoPropPage = kv::MakeGuid("1FDE4D98-7D80-45AA-8203-CC49F5441F27");
inline constexpr CLSID CLSID_QMNetLinkViewTypeInfoPropPage = kv::MakeGuid("7AE91358-8F97-4940-BA59-36D5FDECEB20");

// The kinds of the designer's tree nodes: the root, the three folders and one
// node per type of each kind.
inline constexpr GUID NK_NET_ROOT = kv::MakeGuid("4A7F88FB-B065-48D4-962F-1EEE6A729361");
inline constexpr GUID NK_NET_FORM_VIEWS = kv::MakeGuid("76D1E093-5188-4B7F-920D-6D2FC854906C");
inline constexpr GUID NK_NET_FORM_VIEW = kv::MakeGuid("63BD2BE5-13B6-4865-905E-6DFC1BF37DB8");
inline constexpr GUID NK_NET_OBJECT_VIEWS = kv::MakeGuid("3216AF07-9E56-401A-BF28-0366AD7544CC");
inline constexpr GUID NK_NET_OBJECT_VIEW = kv::MakeGuid("38299392-343C-4D1C-8F68-99AB3BA96D09");
inline constexpr GUID NK_NET_LINK_VIEWS = kv::MakeGuid("D09867D3-1B6A-4454-826D-9D66EED1F008");
inline constexpr GUID NK_NET_LINK_VIEW = kv::MakeGuid("D127E026-C58E-4AE9-AD26-5CFA733E344F");

// Rules shared by the four type infos: a getter with a null out answers
// E_INVALIDARG; setters of GUIDs and integers store without a check and mark
// nothing modified; a text setter refuses a null text (E_INVALIDARG); a text
// getter hands out a new copy, or null for a null field. Load and Save read
// and write the record's stream form at the stream's position.

// A form view type: which data form and master it serves, the object and
// link view types it draws with, and its paper in tenths of a millimetre.
struct IFormNetViewTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "2EFB12A4-F03F-4782-82AD-A86291E4FC2F");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;              // 3
    virtual HRESULT SetTypeID(GUID id) noexcept = 0;               // 4
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;          // 5
    virtual HRESULT SetTypeName(BSTR name) noexcept = 0;           // 6
    virtual HRESULT GetCLSID(GUID* clsid) noexcept = 0;            // 7
    virtual HRESULT SetCLSID(GUID clsid) noexcept = 0;             // 8
    virtual HRESULT GetDataFormTypeID(GUID* id) noexcept = 0;      // 9
    virtual HRESULT SetDataFormTypeID(GUID id) noexcept = 0;       // 10
    virtual HRESULT GetDataMasterTypeID(GUID* id) noexcept = 0;    // 11
    virtual HRESULT SetDataMasterTypeID(GUID id) noexcept = 0;     // 12
    virtual HRESULT GetObjectTypeID(GUID* id) noexcept = 0;        // 13
    virtual HRESULT SetObjectTypeID(GUID id) noexcept = 0;         // 14
    virtual HRESULT GetLinkTypeID(GUID* id) noexcept = 0;          // 15
    virtual HRESULT SetLinkTypeID(GUID id) noexcept = 0;           // 16
    virtual HRESULT GetPaperLength(int* length) noexcept = 0;      // 17
    virtual HRESULT SetPaperLength(int length) noexcept = 0;       // 18
    virtual HRESULT GetPaperWidth(int* width) noexcept = 0;        // 19
    virtual HRESULT SetPaperWidth(int width) noexcept = 0;         // 20
    virtual HRESULT GetPaperOrientation(int* orientation) noexcept = 0;  // 21: 1 portrait, 2 landscape
    virtual HRESULT SetPaperOrientation(int orientation) noexcept = 0;   // 22
    virtual HRESULT Load(IStream* stream) noexcept = 0;            // 23
    virtual HRESULT Save(IStream* stream) noexcept = 0;            // 24
};

struct IObjectCellNetViewTypeInfo;

// An object (box) view type: the master property and line type of the jobs,
// the cells naming a job, and the box layout as a list of cell views.
struct IObjectNetViewTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B8B54080-B2D8-4B80-8B84-D27D4EF09D8A");
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;          // 3
    virtual HRESULT SetTypeName(BSTR name) noexcept = 0;           // 4
    virtual HRESULT GetDataFormTypeID(GUID* id) noexcept = 0;      // 5
    virtual HRESULT SetDataFormTypeID(GUID id) noexcept = 0;       // 6
    virtual HRESULT GetDataMasterTypeID(GUID* id) noexcept = 0;    // 7
    virtual HRESULT SetDataMasterTypeID(GUID id) noexcept = 0;     // 8
    virtual HRESULT GetDataLineTypeID(GUID* id) noexcept = 0;      // 9
    virtual HRESULT SetDataLineTypeID(GUID id) noexcept = 0;       // 10
    virtual HRESULT GetObjectPropID(GUID* id) noexcept = 0;        // 11
    virtual HRESULT SetObjectPropID(GUID id) noexcept = 0;         // 12
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;              // 13
    virtual HRESULT SetTypeID(GUID id) noexcept = 0;               // 14
    virtual HRESULT GetNameCellID(int* id) noexcept = 0;           // 15
    virtual HRESULT SetNameCellID(int id) noexcept = 0;            // 16
    virtual HRESULT GetIDCellID(int* id) noexcept = 0;             // 17
    virtual HRESULT SetIDCellID(int id) noexcept = 0;              // 18
    // The cell view IDs in list order: a new task-memory array (null when
    // there are none). The incoming array is an out parameter and not freed.
    virtual HRESULT GetCellViewCellIDs(CAL* ids) noexcept = 0;     // 19
    virtual HRESULT GetCellViewCellInfo(int id, IObjectCellNetViewTypeInfo** info) noexcept = 0;  // 20
    // Appends a cell view with the smallest free ID; a null out is allowed.
    virtual HRESULT CreateCellViewCell(IObjectCellNetViewTypeInfo** info) noexcept = 0;          // 21
    virtual HRESULT DeleteCellViewCell(int id) noexcept = 0;       // 22
    virtual HRESULT Load(IStream* stream) noexcept = 0;            // 23
    virtual HRESULT Save(IStream* stream) noexcept = 0;            // 24
};

// One cell view of a box: the data cell it shows and its edges in per cent of
// the box (x, y the left and top, w, h the right and bottom edges).
struct IObjectCellNetViewTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "4E24B653-5CE7-40F2-81C4-63CC2A6B4BBC");
    virtual HRESULT GetColors(ULONG* back, ULONG* text) noexcept = 0;   // 3
    virtual HRESULT SetColors(ULONG back, ULONG text) noexcept = 0;     // 4
    virtual HRESULT GetDataCellID(int* id) noexcept = 0;                // 5
    virtual HRESULT SetDataCellID(int id) noexcept = 0;                 // 6
    virtual HRESULT GetViewCellID(int* id) noexcept = 0;                // 7
    virtual HRESULT SetViewCellID(int id) noexcept = 0;                 // 8
    virtual HRESULT GetCoords(int* x, int* y, int* w, int* h) noexcept = 0;  // 9
    virtual HRESULT SetCoords(int x, int y, int w, int h) noexcept = 0;      // 10
    virtual HRESULT GetTextAlign(int* align) noexcept = 0;              // 11: 0 left, 1 centre, 2 right
    virtual HRESULT SetTextAlign(int align) noexcept = 0;               // 12
    virtual HRESULT GetFont(BYTE* logFont) noexcept = 0;                // 13: the 60 bytes of a LOGFONTA
    virtual HRESULT SetFont(BYTE* logFont) noexcept = 0;                // 14
    virtual HRESULT Load(IStream* stream) noexcept = 0;                 // 15
    virtual HRESULT Save(IStream* stream) noexcept = 0;                 // 16
};

// A link view type: the master property and line type of the links and the
// cells of a link line naming its begin and end jobs and its status.
struct ILinkNetViewTypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3229AB0C-E00E-4602-8142-52E76A9C5271");
    virtual HRESULT GetTypeName(BSTR* name) noexcept = 0;          // 3
    virtual HRESULT SetTypeName(BSTR name) noexcept = 0;           // 4
    virtual HRESULT GetDataFormTypeID(GUID* id) noexcept = 0;      // 5
    virtual HRESULT SetDataFormTypeID(GUID id) noexcept = 0;       // 6
    virtual HRESULT GetDataMasterTypeID(GUID* id) noexcept = 0;    // 7
    virtual HRESULT SetDataMasterTypeID(GUID id) noexcept = 0;     // 8
    virtual HRESULT GetObjectPropID(GUID* id) noexcept = 0;        // 9: the link property
    virtual HRESULT SetObjectPropID(GUID id) noexcept = 0;         // 10
    virtual HRESULT GetDataLineTypeID(GUID* id) noexcept = 0;      // 11
    virtual HRESULT SetDataLineTypeID(GUID id) noexcept = 0;       // 12
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;              // 13
    virtual HRESULT SetTypeID(GUID id) noexcept = 0;               // 14
    virtual HRESULT GetBeginID(BSTR* text) noexcept = 0;           // 15
    virtual HRESULT SetBeginID(BSTR text) noexcept = 0;            // 16
    virtual HRESULT GetEndID(BSTR* text) noexcept = 0;             // 17
    virtual HRESULT SetEndID(BSTR text) noexcept = 0;              // 18
    virtual HRESULT GetBeginCellID(int* id) noexcept = 0;          // 19
    virtual HRESULT SetBeginCellID(int id) noexcept = 0;           // 20
    virtual HRESULT GetEndCellID(int* id) noexcept = 0;            // 21
    virtual HRESULT SetEndCellID(int id) noexcept = 0;             // 22
    virtual HRESULT GetStatusCellID(int* id) noexcept = 0;         // 23
    virtual HRESULT SetStatusCellID(int id) noexcept = 0;          // 24
    virtual HRESULT Load(IStream* stream) noexcept = 0;            // 25
    virtual HRESULT Save(IStream* stream) noexcept = 0;            // 26
};

// The network view type manager of a document: three lists of types (form,
// object, link), each type handed out as a new type info on the manager's own
// record. ID arrays are out parameters (the incoming array is not freed);
// unknown type IDs and null outs answer E_INVALIDARG; the Create methods take
// a null out (the type is only added); the Delete methods mark the manager
// modified.
struct INetFormViewTypeManager : IFormViewTypeManager {
    KV_INTERFACE_ID(IFormViewTypeManager, "49A4294B-92B1-46B8-9DB4-AFDC1570ADED");
    virtual HRESULT GetFormViewTypeIDs(CAUUID* ids) noexcept = 0;                                   // 17
    virtual HRESULT GetFormViewTypeInfo(GUID typeID, IFormNetViewTypeInfo** info) noexcept = 0;     // 18
    virtual HRESULT CreateFormViewType(IFormNetViewTypeInfo** info) noexcept = 0;                   // 19
    virtual HRESULT DeleteFormViewType(GUID typeID) noexcept = 0;                                   // 20
    virtual HRESULT GetObjectViewTypeIDs(CAUUID* ids) noexcept = 0;                                 // 21
    virtual HRESULT GetObjectViewTypeInfo(GUID typeID, IObjectNetViewTypeInfo** info) noexcept = 0; // 22
    virtual HRESULT CreateObjectViewType(IObjectNetViewTypeInfo** info) noexcept = 0;               // 23
    virtual HRESULT DeleteObjectViewType(GUID typeID) noexcept = 0;                                 // 24
    virtual HRESULT GetLinkViewTypeIDs(CAUUID* ids) noexcept = 0;                                   // 25
    virtual HRESULT GetLinkViewTypeInfo(GUID typeID, ILinkNetViewTypeInfo** info) noexcept = 0;     // 26
    virtual HRESULT CreateLinkViewType(ILinkNetViewTypeInfo** info) noexcept = 0;                   // 27
    virtual HRESULT DeleteLinkViewType(GUID typeID) noexcept = 0;                                   // 28
};

// The network view's dispatch interface, the default one of QMNetFormView:
// what scripts and external modules read of the view. Its members come with
// the view's automation.
struct _INetFormView : IDispatch {
    KV_INTERFACE_ID(IDispatch, "572ED3DA-67FB-47B0-AB34-68FECE3D3378");
};

struct LOGFONTA;  // kvgdi/wingdi.h: the 60-byte ANSI font record

// The network view's settings as its own property page reads and writes
// them (not in the type library). Colours are COLORREF values passed as int.
struct INetFormView : IUnknown {
    KV_INTERFACE_ID(IUnknown, "314675D5-34B2-46B6-8805-492257F0ADB6");
    virtual HRESULT GetBackgroundColors(int* background, int* boxColor) noexcept = 0;          // 3
    virtual HRESULT SetBackgroundColors(int background, int boxColor) noexcept = 0;            // 4
    virtual HRESULT GetLinkColors(int* critical, int* cyclic, int* redundant, int* isolated,
                                  int* normal) noexcept = 0;                                   // 5
    virtual HRESULT SetLinkColors(int critical, int cyclic, int redundant, int isolated,
                                  int normal) noexcept = 0;                                    // 6
    virtual HRESULT GetFont(LOGFONTA* font) noexcept = 0;                                      // 7
    virtual HRESULT SetFont(const LOGFONTA* font) noexcept = 0;                                // 8
    virtual HRESULT GetTextColor(int* color) noexcept = 0;                                     // 9
    virtual HRESULT SetTextColor(int color) noexcept = 0;                                      // 10
    virtual HRESULT GetGrid(int* grid) noexcept = 0;                                           // 11
    virtual HRESULT SetGrid(int grid) noexcept = 0;                                            // 12
};
inline constexpr IID IID_INetFormView = INetFormView::iid;

// The property page of the network view's settings.
inline constexpr CLSID CLSID_QMNetFormViewPropertyInfoPage = kv::MakeGuid("00D3244D-AB9E-4C45-A11F-EB28DD9366F4");

inline constexpr IID IID__INetFormView = _INetFormView::iid;
inline constexpr IID IID_IFormNetViewTypeInfo = IFormNetViewTypeInfo::iid;
inline constexpr IID IID_IObjectNetViewTypeInfo = IObjectNetViewTypeInfo::iid;
inline constexpr IID IID_IObjectCellNetViewTypeInfo = IObjectCellNetViewTypeInfo::iid;
inline constexpr IID IID_ILinkNetViewTypeInfo = ILinkNetViewTypeInfo::iid;
inline constexpr IID IID_INetFormViewTypeManager = INetFormViewTypeManager::iid;
