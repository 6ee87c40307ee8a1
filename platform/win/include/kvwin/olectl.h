// The property frame: a modal dialog that hosts IPropertyPage objects on tabs
// over a set of objects, with OK, Cancel and Apply. Pages tell the frame of
// their changes through IPropertyPageSite::OnStatusChange; Apply and OK
// apply the pages that are dirty, Cancel applies none.
#pragma once

#include <kvcom/ole.h>
#include <kvwin/windows.h>

// Control IDs of the frame, for scripts that act inside it.
#ifndef ID_APPLY_NOW
#define ID_APPLY_NOW 0x3021
#endif
#define IDC_PROPFRAME_TABS 0x3020

struct OCPFIPARAMS {
    ULONG cbStructSize;
    HWND hWndOwner;
    int x;
    int y;
    LPCOLESTR lpszCaption;
    ULONG cObjects;
    IUnknown** lplpUnk;
    ULONG cPages;
    CLSID* lpPages;
    LCID lcid;
    DISPID dispidInitialProperty;
};

extern "C" {
// The frame's caption is lpszCaption as given. Answers S_OK when the frame
// was shown and closed (by OK or Cancel alike), or the failure of creating a
// page or handing it the objects, in which case no frame is shown.
KV_EXPORT HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                                         IUnknown** ppUnk, ULONG cPages, const CLSID* pPageClsID, LCID lcid,
                                         DWORD dwReserved, void* pvReserved) noexcept;
KV_EXPORT HRESULT OleCreatePropertyFrameIndirect(OCPFIPARAMS* params) noexcept;
}
