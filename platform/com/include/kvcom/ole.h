// OLE property pages and the page list of an object.
#pragma once

#include <kvcom/unknown.h>

// Declares the contracts by which an object names its property pages and a page works with the
// frame that shows it. The frame gets page class IDs from GetPages, gives each page its site and
// the edited objects, and then activates it. The page reports edits through OnStatusChange, and
// Apply writes them to the objects.
struct MSG;

struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;  // task memory, freed by the caller
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

#define PROPPAGESTATUS_DIRTY 0x1
#define PROPPAGESTATUS_VALIDATE 0x2
#define PROPPAGESTATUS_CLEAN 0x4

struct ISpecifyPropertyPages : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B196B28B-BAB4-101A-B69C-00AA00341D07");
    // The callee allocates the array in pPages as task memory; the caller frees it.
    virtual HRESULT GetPages(CAUUID* pPages) noexcept = 0;
};

struct IPropertyPageSite : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B196B28C-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT OnStatusChange(DWORD dwFlags) noexcept = 0;
    virtual HRESULT GetLocaleID(LCID* pLocaleID) noexcept = 0;
    virtual HRESULT GetPageContainer(IUnknown** ppUnk) noexcept = 0;
    virtual HRESULT TranslateAccelerator(MSG* pMsg) noexcept = 0;
};

struct IPropertyPage : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B196B28D-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT SetPageSite(IPropertyPageSite* pPageSite) noexcept = 0;
    virtual HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) noexcept = 0;
    virtual HRESULT Deactivate() noexcept = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) noexcept = 0;
    virtual HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) noexcept = 0;
    virtual HRESULT Show(UINT nCmdShow) noexcept = 0;
    virtual HRESULT Move(LPCRECT pRect) noexcept = 0;
    // S_OK means dirty and S_FALSE means unchanged. Both pass SUCCEEDED, so compare with S_OK.
    virtual HRESULT IsPageDirty() noexcept = 0;
    virtual HRESULT Apply() noexcept = 0;
    virtual HRESULT Help(LPCOLESTR pszHelpDir) noexcept = 0;
    virtual HRESULT TranslateAccelerator(MSG* pMsg) noexcept = 0;
};

// With IPropertyPage as its base, a ComImpl class that lists only this interface answers queries
// for both IIDs.
struct IPropertyPage2 : IPropertyPage {
    KV_INTERFACE_ID(IPropertyPage, "01E44665-24AC-101B-84ED-08002B2EC713");
    virtual HRESULT EditProperty(DISPID dispID) noexcept = 0;
};

inline constexpr IID IID_ISpecifyPropertyPages = ISpecifyPropertyPages::iid;
inline constexpr IID IID_IPropertyPageSite = IPropertyPageSite::iid;
inline constexpr IID IID_IPropertyPage = IPropertyPage::iid;
inline constexpr IID IID_IPropertyPage2 = IPropertyPage2::iid;
