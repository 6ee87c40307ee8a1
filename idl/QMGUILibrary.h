// Type library QMGUILibrary: the command-bar framework's root, profiles,
// elements (bands, menus, buttons, separators, context menus), the status bar
// with its nested progress bars, the per-thread hook recipients, the view's
// element and command factory and the XML node objects a profile is read
// through. Every interface of the library is declared here, once.
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>

// Fixes the binary contract between the command-bar framework, its host and the view: abstract
// interfaces, their IDs and the constants passed through them. A profile is initialised with an
// XML element and an object factory. The factory turns string ids into elements and commands and
// returns them as IUnknown, the type that AddElement and SetCommand accept. Method order fixes
// each interface's call table, so moving, inserting or removing a method breaks callers built with
// the former order. Each method is noexcept, so an exception leaving an implementation ends the
// process and failures have to travel in the result.
struct MSG;

struct IXmlNode;
struct IXmlNodeElement;
// This declaration and that of IGUIProfile are needed for order: IXmlNodeElement hands out an
// enumerator and IGUI a profile before either type is defined. Incomplete types are enough there,
// since only pointers to them appear in the signatures.
struct IEnumXmlNodeElement;
struct IGUIProfile;
struct IGUIProgressBar;
struct IGUIProgressSite;

// Dock side of a band and layout mode of an element.
enum GuiDockSide : int {
    // Sides reach CanDock and SetDocked as plain int, so the compiler does not reject a value
    // outside 0 to 4. The numbers are part of the contract and cannot be reordered freely.
    GDS_FLOATING = 0,
    GDS_LEFT = 1,
    GDS_RIGHT = 2,
    GDS_TOP = 3,
    GDS_BOTTOM = 4,
};
enum GuiLayoutMode : int {
    // Zero means floating in both enumerations, while 5 and 6 lie beyond the dock sides 1 to 4. An
    // int holding 5 is therefore a row separator and cannot be mistaken for a side. Keep new
    // values clear of that range.
    GLM_FLOATING = 0,
    GLM_ROW_SEPARATOR = 5,   // a separator between two rows of a band
    GLM_ITEM_SEPARATOR = 6,  // a separator between two items of a row
};

// The framework's private window messages (WM_USER + 100 ... + 107).
enum GuiMessage : unsigned {
    // WM_USER is 1024, so this is 1024 + 100. Numbers from WM_USER up have a meaning only within a
    // window class, and a standard control may use the same number for something else; send these
    // only to windows known to handle them.
    GM_MENUMODE = 1124,
    GM_CLOSEMENUS = 1125,
    GM_ACTIVATE = 1126,
    GM_PREVELEMENT = 1127,
    GM_NEXTELEMENT = 1128,
    GM_ARMMENUS = 1129,
    GM_KEYDOWN = 1130,
    GM_KEYUP = 1131,
};

// The code a host's message loop passes to CallMsgFilter for every message.
#ifndef MSGF_USER
#define MSGF_USER 4096
#endif

// ---------------------------------------------------------------------------
// XML node objects (implemented by the host).

// "IXmlNode Interface"
struct IXmlNode : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B6485813-05DF-47A4-8B8D-CCFA3E455816");
    virtual HRESULT GetName(BSTR* name) noexcept = 0;
    virtual HRESULT GetParent(IXmlNode** parent) noexcept = 0;
    virtual HRESULT GetInnerUnk(IUnknown** inner) noexcept = 0;
};

// "IXmlElement Interface"
struct IXmlNodeElement : IXmlNode {
    // Extends IXmlNode, whose three methods follow the three of IUnknown, so GetText sits in slot
    // 6 counting from 0. A method added to IXmlNode would shift every slot below.
    KV_INTERFACE_ID(IXmlNode, "13EE1B2A-42F2-4D40-AF5A-5DCAF000AE4B");
    virtual HRESULT GetText(int nodeType, BSTR* text) noexcept = 0;
    virtual HRESULT SetText(int nodeType, LPWSTR text) noexcept = 0;
    virtual HRESULT GetXml(BSTR* xml) noexcept = 0;
    virtual HRESULT GetAttribute(LPWSTR name, BSTR* value) noexcept = 0;
    virtual HRESULT SetAttribute(LPWSTR name, LPWSTR value) noexcept = 0;
    // The typed getters take a defaultValue from the caller; GetAttribute has none, so its callers
    // must look at the result and the returned text instead.
    virtual HRESULT GetAttributeAsInt(LPWSTR name, int defaultValue, int* value) noexcept = 0;
    virtual HRESULT SetAttributeAsInt(LPWSTR name, int value) noexcept = 0;
    virtual HRESULT GetAttributeAsDouble(LPWSTR name, double defaultValue, double* value) noexcept = 0;
    virtual HRESULT SetAttributeAsDouble(LPWSTR name, double value) noexcept = 0;
    virtual HRESULT GetAttributeAsGuid(LPWSTR name, GUID defaultValue, GUID* value) noexcept = 0;
    virtual HRESULT SetAttributeAsGuid(LPWSTR name, GUID value) noexcept = 0;
    virtual HRESULT RemoveAttribute(LPWSTR name) noexcept = 0;
    virtual HRESULT CreateChildElement(LPWSTR name, int position, IXmlNodeElement** child) noexcept = 0;
    virtual HRESULT CreateChildElementFromXml(LPWSTR xml, int position, IXmlNodeElement** child) noexcept = 0;
    virtual HRESULT RemoveChildElement(IXmlNodeElement* child) noexcept = 0;
    virtual HRESULT GetChildElements(LPWSTR name, IEnumXmlNodeElement** children) noexcept = 0;
    virtual HRESULT GetFirstChildElement(LPWSTR name, IXmlNodeElement** child) noexcept = 0;
    virtual HRESULT GetNextSiblingElement(LPWSTR name, IXmlNodeElement** sibling) noexcept = 0;
    // There is no out parameter, so the effect can only be on this object itself, unlike
    // GetNextSiblingElement, which hands out another pointer. Other holders of the same pointer
    // are affected by the move too.
    virtual HRESULT MoveToNextSiblingElement(LPWSTR name) noexcept = 0;
};

// "IEnumXmlNode Interface"
struct IEnumXmlNodeElement : IUnknown {
    KV_INTERFACE_ID(IUnknown, "4D93757D-ADD4-4AF9-BE86-EEA283ED0363");
    virtual HRESULT Next(int count, IXmlNodeElement** elements, int* fetched) noexcept = 0;
    virtual HRESULT Skip(int count) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT GetCount(int* count) noexcept = 0;
    virtual HRESULT GetAt(int index, IXmlNodeElement** element) noexcept = 0;
};

// ---------------------------------------------------------------------------
// The view's side: commands and the factory of elements and commands.

struct ICommand : IUnknown {
    KV_INTERFACE_ID(IUnknown, "BC39039B-CB26-4FF8-AA79-760FEB3995BB");
    virtual HRESULT Execute() noexcept = 0;
    virtual HRESULT GetID(BSTR* id) noexcept = 0;
    virtual HRESULT UpdateState() noexcept = 0;
    // The answer travels in the HRESULT itself. Compare it with S_OK: SUCCEEDED is also true for
    // S_FALSE, which is 1, and would take a negative answer for a yes.
    virtual HRESULT IsEnabled() noexcept = 0;  // S_OK enabled
    virtual HRESULT IsChecked() noexcept = 0;  // S_OK checked
};

struct IGuiObjectFactory : IUnknown {
    KV_INTERFACE_ID(IUnknown, "D22FD30C-1397-4D14-A4EC-4171AEA2E9A0");
    // A BSTR stores its length in front of the characters, which an ordinary wide string lacks.
    // Both are plain character pointers, so the compiler may accept a literal here; allocate the
    // id with SysAllocString. The element comes back as IUnknown and has to be queried for
    // IGUIElement before its methods can be called.
    virtual HRESULT CreateElement(BSTR id, IUnknown** element) noexcept = 0;
    virtual HRESULT CreateCommand(BSTR id, IUnknown** command) noexcept = 0;
    virtual HRESULT SetDefaultFactory(IGuiObjectFactory* fallback) noexcept = 0;
    virtual HRESULT SetSite(IUnknown* site) noexcept = 0;
};

// ---------------------------------------------------------------------------
// The framework.

// "Базовый интерфейс графической библиотеки"
struct IGUI : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0256C892-44CC-4D55-9EFC-D604C481F33A");
    // Only the GUID comes back. GetProfile exchanges it for the interface on which Initialize is
    // called, and ActivateProfile and DeleteProfile take the same GUID by value.
    virtual HRESULT CreateProfile(GUID* id) noexcept = 0;
    virtual HRESULT GetProfile(GUID id, IGUIProfile** profile) noexcept = 0;
    virtual HRESULT DeleteProfile(GUID id) noexcept = 0;
    virtual HRESULT ActivateProfile(GUID id) noexcept = 0;
    virtual HRESULT GetGUIObjectByName(BSTR name, IUnknown** object) noexcept = 0;
    virtual HRESULT SetContainer(HWND container) noexcept = 0;
    virtual HRESULT SetMainWindow(HWND main) noexcept = 0;
    virtual HRESULT OnIdle() noexcept = 0;
    virtual HRESULT ActivateContextHelp() noexcept = 0;
    virtual HRESULT UnActivateContextHelp() noexcept = 0;
    virtual HRESULT Subscribe() noexcept = 0;
    virtual HRESULT Unsubscribe() noexcept = 0;
};

// "Интерфейс профиля"
struct IGUIProfile : IUnknown {
    KV_INTERFACE_ID(IUnknown, "263AF642-38DB-46DE-A94A-D268ACDCCE80");
    virtual HRESULT Initialize(BSTR profileName, IXmlNodeElement* xml, IGuiObjectFactory* factory) noexcept = 0;
    // Has the same parameter list as Initialize, so calling the wrong one of the two compiles
    // without a warning.
    virtual HRESULT Initialize2(BSTR profileName, IXmlNodeElement* xml, IGuiObjectFactory* factory) noexcept = 0;
};

// "Базовый оконный интерфейс"
struct IGUIWindow : IUnknown {
    // Base of IGUIElement and IGUIStatusBar, and through IGUIElement of bands and context menus.
    // CreateWnd is slot 3 and SetID slot 8, so SetCommand and SetStatus both start at slot 9; one
    // more method here would move them to 10 and shift all four derived interfaces.
    KV_INTERFACE_ID(IUnknown, "B1FDCD7E-F25E-4C8B-912B-14CA26E27703");
    virtual HRESULT CreateWnd(HWND parent) noexcept = 0;
    virtual HRESULT ShowWnd(int show) noexcept = 0;
    // A RECT holds edges, whereas the Win32 MoveWindow takes a width and a height: {10, 20, 110,
    // 50} describes a window 100 wide and 30 high.
    virtual HRESULT MoveWnd(RECT position) noexcept = 0;
    virtual HRESULT GetWndHandle(HWND* window) noexcept = 0;
    virtual HRESULT GetWndPos(RECT* position) noexcept = 0;
    virtual HRESULT SetID(int id) noexcept = 0;
};

struct IGUIElement : IGUIWindow {
    KV_INTERFACE_ID(IGUIWindow, "E950B39F-3033-4855-AD85-15A7C257FE9E");
    virtual HRESULT SetCommand(IUnknown* command) noexcept = 0;
    virtual HRESULT AddElement(IUnknown* child) noexcept = 0;
    virtual HRESULT LoadParameters(IXmlNodeElement* element) noexcept = 0;
    virtual HRESULT CalcSize(int mode, SIZE* size) noexcept = 0;
    virtual HRESULT UpdateElement() noexcept = 0;
    virtual HRESULT IsEnabled() noexcept = 0;
    virtual HRESULT Draw(HDC dc) noexcept = 0;
    virtual HRESULT SetLayoutMode(int mode) noexcept = 0;
    virtual HRESULT ProcessMessage(const MSG* message) noexcept = 0;
};

struct IGUIBand : IGUIElement {
    KV_INTERFACE_ID(IGUIElement, "F92F341A-C7D3-4D1E-95A4-A8BA28F97F34");
    // Like IsResizeable, IsSingle and HitTest, this has no out parameter, so the HRESULT is the
    // whole answer and a bare SUCCEEDED test can misread it.
    virtual HRESULT CanDock(int side) noexcept = 0;
    virtual HRESULT IsResizeable() noexcept = 0;
    virtual HRESULT IsSingle() noexcept = 0;
    virtual HRESULT HitTest(int x, int y) noexcept = 0;
    virtual HRESULT SetDocked(int side) noexcept = 0;
};

struct IGUIContextMenu : IGUIElement {
    KV_INTERFACE_ID(IGUIElement, "BDF638F6-8C95-469B-A37F-17956A573B9A");
    virtual HRESULT TrackPopup(HWND owner, int x, int y) noexcept = 0;
    virtual HRESULT GetItemCount(int* count) noexcept = 0;
};

struct IGUISite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "FF8FAE73-2043-4E82-8730-2F7B2C16C997");
    virtual HRESULT IsAttached(int, int, int) noexcept = 0;
};

// "Интерфейс индикатора выполнения"
struct IGUIProgressBar : IUnknown {
    KV_INTERFACE_ID(IUnknown, "D76F0B93-BD73-4BFE-B0A3-850A847A3047");
    virtual HRESULT SetRange(int lower, int upper) noexcept = 0;
    virtual HRESULT SetPos(int position) noexcept = 0;
    virtual HRESULT SetStep(int step) noexcept = 0;
    virtual HRESULT StepIt() noexcept = 0;
};

// "Интерфейс панели состояния"
struct IGUIStatusBar : IGUIWindow {
    KV_INTERFACE_ID(IGUIWindow, "E82B0326-DB82-44F7-9EFB-81AB2E0206EC");
    virtual HRESULT SetStatus(BSTR text) noexcept = 0;
    // The restorer is typed as a bare IUnknown, so a caller can hold and release it but has no
    // status method to call on it. IGUIStatusSite::RestoreStatus is the method that takes a text
    // to put back.
    virtual HRESULT SetTemporaryStatus(BSTR text, IUnknown** restorer) noexcept = 0;
    virtual HRESULT UpdateLayout() noexcept = 0;
    virtual HRESULT GetProgressBar(IGUIProgressBar** bar) noexcept = 0;
};

struct IGUIStatusSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "701EFA10-D257-4013-8FBD-7A1B875555DA");
    virtual HRESULT RestoreStatus(BSTR text) noexcept = 0;
};

// A part of the whole bar, in percent (0 to 100).
struct IGUIProgressSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "FFCAD29D-2363-40AE-824F-46015FFFFA15");
    // Bounds are percentages of the whole bar, not the integer units of IGUIProgressBar::SetRange.
    // For a part from 20 to 60, a job at 50 of 200 is a quarter done, which is 20 + 0.25 * 40 = 30
    // on the whole bar.
    virtual HRESULT GetRange(double* from, double* to) noexcept = 0;
    virtual HRESULT SetPosition(double percent) noexcept = 0;
    // Takes the same interface it belongs to, so a part of the bar can itself be divided into
    // parts.
    virtual HRESULT SetActiveSite(IGUIProgressSite* site) noexcept = 0;
};

// Per-thread hook recipients; the answer is non-zero when handled.
struct IHookRecipient : IUnknown {
    KV_INTERFACE_ID(IUnknown, "02AC329A-FDED-49F6-9EBE-E066036878B5");
    // Returns an int, not an HRESULT. S_OK is 0 and would mean "not handled" here, the reverse of
    // its usual sense.
    virtual int OnThreadMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept = 0;
};
struct IMsgHookRecipient : IUnknown {
    KV_INTERFACE_ID(IUnknown, "8BF38BE5-4A80-40FA-B3DC-56D00246F2B3");
    // The parameters equal those of OnThreadMessage but the name differs, so a class implementing
    // both interfaces can give each its own body; with one shared name a single override would
    // serve both.
    virtual int OnFilterMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept = 0;
};

// These constants copy the iid of each interface, so an ID is changed only in its KV_INTERFACE_ID
// line. Being inline, they can be included in many sources without duplicate definitions.
inline constexpr IID IID_IXmlNode = IXmlNode::iid;
inline constexpr IID IID_IXmlNodeElement = IXmlNodeElement::iid;
inline constexpr IID IID_IEnumXmlNodeElement = IEnumXmlNodeElement::iid;
inline constexpr IID IID_ICommand = ICommand::iid;
inline constexpr IID IID_IGuiObjectFactory = IGuiObjectFactory::iid;
inline constexpr IID IID_IGUI = IGUI::iid;
inline constexpr IID IID_IGUIProfile = IGUIProfile::iid;
inline constexpr IID IID_IGUIWindow = IGUIWindow::iid;
inline constexpr IID IID_IGUIElement = IGUIElement::iid;
inline constexpr IID IID_IGUIBand = IGUIBand::iid;
inline constexpr IID IID_IGUIContextMenu = IGUIContextMenu::iid;
inline constexpr IID IID_IGUISite = IGUISite::iid;
inline constexpr IID IID_IGUIProgressBar = IGUIProgressBar::iid;
inline constexpr IID IID_IGUIStatusBar = IGUIStatusBar::iid;
inline constexpr IID IID_IGUIStatusSite = IGUIStatusSite::iid;
inline constexpr IID IID_IGUIProgressSite = IGUIProgressSite::iid;
inline constexpr IID IID_IHookRecipient = IHookRecipient::iid;
inline constexpr IID IID_IMsgHookRecipient = IMsgHookRecipient::iid;

// Coclass QMGUI ("QM.GUI"), default interface IGUI: the root.
inline constexpr CLSID CLSID_QMGUI = kv::MakeGuid("D5E9B2BB-5FDB-4D8B-BA6D-07A369D98972");
// Coclass QMStatusBar ("QM.StatusBar"), default interface IGUIStatusBar: one per thread.
inline constexpr CLSID CLSID_QMStatusBar = kv::MakeGuid("E37F8CC5-2BAE-40D5-A6B8-A883114CA53F");

// Holds a kv::TypeLibEntry rather than a bare GUID, despite the LIBID prefix. The 1, 0 and the
// "1.0" in the text state the same version and have to change together.
inline constexpr kv::TypeLibEntry LIBID_QMGUILibrary{kv::MakeGuid("3D6306BD-0A72-43EC-A2C5-C467705285BB"), 1, 0,
                                                     u"QM GUI 1.0 Type Library"};
