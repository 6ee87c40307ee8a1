// The form view contract between the host and every form view (table,
// network diagram, work calendar): the view window and its host site, the
// host's main window and view holder, picture export, the print engine's
// call-backs, the XML persistence of a view kind's type manager and the type
// pages of the host's designer. Several type libraries publish the first
// interfaces identically; they are declared here once. The element and
// command factory (IGuiObjectFactory, ICommand) is the GUI framework's, in
// QMGUILibrary.h.
#pragma once

#include <kvcom/unknown.h>

#include "idl/QMGUILibrary.h"
#include "idl/Undo.h"

struct IViewWindowSite;
struct IFormViewsHolder;
struct IMainWindow;
struct ITMPropertyPageSite;
struct ITypeManager2;
struct IXmlNodeElement;
struct IStream;

// ---------------------------------------------------------------------------
// The two standard window interfaces the contract builds on.

struct IOleWindow : IUnknown {
    KV_INTERFACE_ID(IUnknown, "00000114-0000-0000-C000-000000000046");
    virtual HRESULT GetWindow(HWND* window) noexcept = 0;               // 3
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) noexcept = 0;  // 4
};

struct IOleInPlaceObject : IOleWindow {
    KV_INTERFACE_ID(IOleWindow, "00000113-0000-0000-C000-000000000046");
    virtual HRESULT InPlaceDeactivate() noexcept = 0;                            // 5
    virtual HRESULT UIDeactivate() noexcept = 0;                                 // 6
    virtual HRESULT SetObjectRects(const RECT* position, const RECT* clip) noexcept = 0;  // 7
    virtual HRESULT ReactivateAndUndo() noexcept = 0;                            // 8
};

// A counted array of longs (the view IDs of IFormViewsHolder::GetFormViewsID),
// allocated with CoTaskMemAlloc and freed by the receiver.
struct CountedLongs {
    ULONG cElems;
    LONG* pElems;
};

// ---------------------------------------------------------------------------
// The view.

struct IViewWindow : IOleWindow {
    KV_INTERFACE_ID(IOleWindow, "8C9E00F4-059B-4ED1-984A-6C3D3D08D0A9");
    virtual HRESULT SetSite(IViewWindowSite* site) noexcept = 0;       // 5
    virtual HRESULT GetSite(IViewWindowSite** site) noexcept = 0;      // 6
    virtual HRESULT CreateWnd(HWND parent) noexcept = 0;               // 7
    virtual HRESULT LoadRebar(HWND rebar) noexcept = 0;                // 8
    virtual HRESULT SaveRebar(HWND rebar) noexcept = 0;                // 9
    virtual HRESULT GetViewType(GUID* formViewType) noexcept = 0;      // 10
    virtual HRESULT GetViewTypeName(BSTR* name) noexcept = 0;          // 11
    virtual HRESULT GetTitle(BSTR* title) noexcept = 0;                // 12
    virtual HRESULT GetMenu(HMENU* menu) noexcept = 0;                 // 13
    virtual HRESULT GetAccelerators(HACCEL* accelerators) noexcept = 0;  // 14
    virtual HRESULT GetGuiProfileDesc(BSTR* profile) noexcept = 0;     // 15: the XML GUI profile text
    virtual HRESULT GetGuiObjectFactory(IGuiObjectFactory** factory) noexcept = 0;  // 16
    virtual HRESULT UpdateContent() noexcept = 0;                      // 17
    virtual HRESULT GetPermanentStatus(BSTR* status) noexcept = 0;     // 18
    virtual HRESULT TryLoadFromHGlobal(IUnknown* form) noexcept = 0;   // 19
    virtual HRESULT TrySaveToHGlobal(IUnknown* form) noexcept = 0;     // 20
    virtual HRESULT SetReadOnly(LONG readOnly) noexcept = 0;           // 21
};

struct IFormViewWindow : IViewWindow {
    KV_INTERFACE_ID(IViewWindow, "55B20958-C9D9-4E16-92F6-64145BB3E15A");
    virtual HRESULT Init(GUID viewTypeManagerID, GUID formViewTypeID) noexcept = 0;  // 22
    virtual HRESULT SetDocID(GUID documentID) noexcept = 0;                          // 23
    virtual HRESULT GetDataFormID(GUID* dataFormID) noexcept = 0;                    // 24
    virtual HRESULT SetDataFormID(GUID dataFormID) noexcept = 0;                     // 25
};

// ---------------------------------------------------------------------------
// The host's side.

struct IViewWindowSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "D0E1532D-C928-4274-B039-FA49479E88BB");
    virtual HRESULT GetMainWindow(HWND* window) noexcept = 0;                  // 3
    virtual HRESULT GetMainWindowObject(IMainWindow** window) noexcept = 0;    // 4
    virtual HRESULT GetDocument(IUnknown** document) noexcept = 0;            // 5: answers IQMDocument
    virtual HRESULT GetGUIObjectByName(BSTR name, IUnknown** object) noexcept = 0;  // 6
    virtual HRESULT GetHost(IFormViewsHolder** holder) noexcept = 0;          // 7
};

struct IFormViewsHolder : IUnknown {
    KV_INTERFACE_ID(IUnknown, "83299338-363D-4ECD-A136-19DFF1A2F471");
    virtual HRESULT GetFormViewsID(GUID dataFormID, CountedLongs* viewIDs) noexcept = 0;  // 3
    virtual HRESULT GetFormViewByID(int viewID, IViewWindow** view) noexcept = 0;         // 4
};

struct IMainWindow : IOleInPlaceObject {
    KV_INTERFACE_ID(IOleInPlaceObject, "E0B52D1B-DFC5-4C9E-B945-B21550940BA5");
    virtual HRESULT Init(BSTR commandLine, int showCommand) noexcept = 0;        // 9
    virtual HRESULT SetApplication(IUnknown* application) noexcept = 0;          // 10
    virtual HRESULT SetVsExp(LONG flag) noexcept = 0;                            // 11
    virtual HRESULT GetDocID(GUID* documentID) noexcept = 0;                     // 12
    virtual HRESULT GetAccelerators(HACCEL* first, HACCEL* second) noexcept = 0; // 13
    virtual HRESULT GetFileName(BSTR* fileName) noexcept = 0;                    // 14
    virtual HRESULT OnIdle() noexcept = 0;                                       // 15
    virtual HRESULT PrepareCopyForms(int formCount) noexcept = 0;                // 16
    virtual HRESULT CopyForm(IUnknown* form, ULONG viewFrameWindow) noexcept = 0;  // 17
};

// ---------------------------------------------------------------------------
// Picture export, printing, XML persistence, designer pages.

struct IImageSaving : IUnknown {
    KV_INTERFACE_ID(IUnknown, "A817E7A2-43FA-11D0-9E44-00AA00B6770A");
    virtual HRESULT CanSaveImage() noexcept = 0;                    // 3: S_OK in every view
    virtual HRESULT SaveImage() noexcept = 0;                       // 4
    virtual HRESULT SetImageOptions(int first, int second) noexcept = 0;  // 5: accepted, ignored
};

// The printable object's side of the outside print engine. The page plan of
// PreparePrint belongs to the view; EndPrint frees it.
struct IPrintSupportSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "177B773A-8624-9FAA-B4D9-CEAE89D0060F");
    virtual HRESULT PreparePrint(HDC printer, BOOL selectionOnly, void** pagePlan) noexcept = 0;  // 3
    virtual HRESULT GetPageCount(HDC printer, int* across, int* down, void* pagePlan) noexcept = 0;  // 4
    virtual HRESULT GetDocName(BSTR* name, void* pagePlan) noexcept = 0;                       // 5
    virtual HRESULT GetFormName(BSTR* name) noexcept = 0;                                      // 6
    virtual HRESULT DrawPage(HDC printer, int across, int down, void* pagePlan) noexcept = 0;  // 7
    virtual HRESULT EndPrint(HDC printer, void* pagePlan) noexcept = 0;                        // 8
};

// The host's print engine: page set-up, printer and preview of one view.
// Sizes and margins are in 0.01 mm. Slots 7, 8, 10 and 12 are the host's own
// setters of the page set-up.
struct IPrintEngine : IUnknown {
    KV_INTERFACE_ID(IUnknown, "9A4DC71B-C8B5-470A-A261-C47BC40790A8");
    virtual HRESULT Init(int mode) noexcept = 0;                                   // 3: table 0, network 1
    virtual HRESULT SetSite(IPrintSupportSite* site) noexcept = 0;                 // 4
    virtual HRESULT CanPrint() noexcept = 0;                                       // 5
    virtual HRESULT GetPaperSize(int size[2]) noexcept = 0;                        // 6: width, height
    virtual HRESULT SetPaperSize(const int size[2]) noexcept = 0;                  // 7
    virtual HRESULT SetOrientation(int landscape) noexcept = 0;                    // 8
    virtual HRESULT GetUserMargins(RECT* margins) noexcept = 0;                    // 9
    virtual HRESULT SetUserMargins(const RECT* margins) noexcept = 0;              // 10
    virtual HRESULT GetPrintScale(double* horizontal, double* vertical) noexcept = 0;  // 11
    virtual HRESULT SetPrintScale(double horizontal, double vertical) noexcept = 0;    // 12
    virtual HRESULT PageSetup(HWND owner) noexcept = 0;                            // 13
    virtual HRESULT Print(HWND owner, BOOL selectionOnly) noexcept = 0;            // 14
    virtual HRESULT PrintPreview(HWND owner, int mode) noexcept = 0;               // 15
    virtual HRESULT LoadSettings(IStream* stream) noexcept = 0;                    // 16
    virtual HRESULT SaveSettings(IStream* stream) noexcept = 0;                    // 17
};

// The host's property frame: a modal sheet with a tree of page nodes beside
// the page area. The caller owns the nodes and everything they point to.
struct SPropertyPageNode {
    int id;              // 0, 1, 2, ... in creation order
    int parent;          // the parent node's ID; -1 for a root node
    BSTR caption;        // may be null (page nodes show their page's title)
    CLSID page;          // the property page; GUID_NULL for a group node
    int objectCount;
    IUnknown** objects;  // objectCount objects, or null
    int group;           // 1 for a group node (a caption over child pages), 0 for a page node
};

struct SPropertyFrameParams {
    HWND owner;
    const OLECHAR* caption;
    SPropertyPageNode* nodes;
    int count;
};

struct IPropertyFrame : IUnknown {
    KV_INTERFACE_ID(IUnknown, "96625438-1683-4717-8D81-B3A88D52CD6F");
    // Shows the frame over the nodes and returns when it is closed;
    // initialPage: the CLSID of the page to open on (GUID_NULL: the first);
    // readOnly: the pages are shown and nothing is applied.
    virtual HRESULT Show(SPropertyFrameParams* params, GUID initialPage, BOOL readOnly) noexcept = 0;  // 3
};

struct IPersistXml : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3FC27B6F-730C-4CF3-B15D-FC2508DEAB25");
    virtual HRESULT GetClassID(CLSID* clsid) noexcept = 0;          // 3
    virtual HRESULT SaveXml(IXmlNodeElement* parent) noexcept = 0;  // 4: definitions as its children
    virtual HRESULT LoadXml(IXmlNodeElement* parent) noexcept = 0;  // 5
};

// Implemented by the outside type designer; nobody queries for it, so it has
// no identifier of its own.
struct ITMPropertyPageSite : IUnknown {
    virtual HRESULT ElementChanged(int cookie) noexcept = 0;                // 3
    virtual HRESULT ShowElement(int cookie, GUID elementID) noexcept = 0;  // 4
};

struct ITMPropertyPage : IUnknown {
    KV_INTERFACE_ID(IUnknown, "FBC7E237-7768-4C5B-B166-1B5FECAA2C56");
    virtual HRESULT SetSite(ITMPropertyPageSite* designer, int cookie) noexcept = 0;         // 3
    virtual HRESULT SetTypeManager(GUID viewTypeManagerID, ITypeManager2* types) noexcept = 0;  // 4
    virtual HRESULT Refresh() noexcept = 0;                                                  // 5
};

// ---------------------------------------------------------------------------
// The type manager of a view kind, reached by the host through the category
// "QM Form View Types".

// One node of the designer's tree; an array of them ends with iNodeID -1.
struct FVTM_TREE_NODE_INFO_STRUCT {
    int iNodeID;
    int iParNodeID;  // -1 for the root
    BSTR bstrNodeText;
    int bIsBold;
    GUID guidTypeID;  // the node type
    GUID guidID;      // the type the node stands for; GUID_NULL for folders
};

// One form view type that can show a data form; an array of them ends with
// GUID_NULL and a null name.
struct FVTM_FORM_VIEW_TYPE_INFO_STRUCT {
    GUID guidTypeID;
    BSTR bstrName;
};

struct ISpecifyPropertyPages;

struct IFormViewTypeManager : IUnknown {
    KV_INTERFACE_ID(IUnknown, "9844635C-7EA5-4443-BD04-D4F0CD3D2F2B");
    virtual HRESULT GetTypeID(GUID* id) noexcept = 0;                                               // 3
    virtual HRESULT Clear() noexcept = 0;                                                           // 4
    virtual HRESULT GetName1(BSTR* name) noexcept = 0;                                              // 5
    virtual HRESULT GetName2(BSTR* name) noexcept = 0;                                              // 6
    virtual HRESULT GetTree(FVTM_TREE_NODE_INFO_STRUCT** nodes) noexcept = 0;                       // 7
    virtual HRESULT GetFormViewDescs(GUID dataFormTypeID, FVTM_FORM_VIEW_TYPE_INFO_STRUCT** descs) noexcept = 0;  // 8
    virtual HRESULT GetPropPageProvider(GUID nodeType, GUID id, ISpecifyPropertyPages** provider) noexcept = 0;  // 9
    virtual HRESULT CanCopyElement(GUID nodeType, GUID id) noexcept = 0;                            // 10
    virtual HRESULT CopyElement(GUID nodeType, GUID id) noexcept = 0;                               // 11
    virtual HRESULT CanPasteToElement(GUID nodeType, GUID id) noexcept = 0;                         // 12
    virtual HRESULT PasteToElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept = 0;  // 13
    virtual HRESULT CreateElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept = 0;   // 14
    virtual HRESULT DeleteElement(GUID nodeType, GUID id) noexcept = 0;                             // 15
    virtual HRESULT GetFormViewCLSID(CLSID* clsid) noexcept = 0;                                    // 16
};

inline constexpr IID IID_IFormViewTypeManager = IFormViewTypeManager::iid;
inline constexpr IID IID_IOleWindow = IOleWindow::iid;
inline constexpr IID IID_IOleInPlaceObject = IOleInPlaceObject::iid;
inline constexpr IID IID_IViewWindow = IViewWindow::iid;
inline constexpr IID IID_IFormViewWindow = IFormViewWindow::iid;
inline constexpr IID IID_IViewWindowSite = IViewWindowSite::iid;
inline constexpr IID IID_IFormViewsHolder = IFormViewsHolder::iid;
inline constexpr IID IID_IMainWindow = IMainWindow::iid;
inline constexpr IID IID_IImageSaving = IImageSaving::iid;
inline constexpr IID IID_IPrintSupportSite = IPrintSupportSite::iid;
inline constexpr IID IID_IPersistXml = IPersistXml::iid;
inline constexpr IID IID_IPrintEngine = IPrintEngine::iid;
inline constexpr CLSID CLSID_PrintEngine = kv::MakeGuid("{1CBC1F10-B659-478D-8BCF-76CED802B8CC}");
inline constexpr IID IID_ITMPropertyPage = ITMPropertyPage::iid;
inline constexpr IID IID_IPropertyFrame = IPropertyFrame::iid;
inline constexpr CLSID CLSID_PropertyFrame = kv::MakeGuid("{0FD38878-7541-4FC4-9D72-D3FDF7FBDE01}");
