// PrintEngine ("Stavel4.PrintEngine"): the page set-up, the printer and the
// preview of one view. The view plans and draws the pages through its
// IPrintSupportSite; the engine owns the paper, the user margins and the
// print scale, keeps them in the view's state (SaveSettings/LoadSettings)
// and in its undo record.
#pragma once

#include "PageSetup.h"

#include "common/UndoSlot.h"
#include "idl/FormView.h"
#include "idl/Undo.h"

#include <kvcom/object.h>

namespace kvhost {

class CPrintEngine : public kv::ComImpl<CPrintEngine, IPrintEngine, IPersistUndo> {
public:
    // IPrintEngine
    HRESULT Init(int mode) noexcept override;
    // The site is not held: the view owns its engine and clears nothing
    // before it goes, so the engine only uses it while the view calls in.
    HRESULT SetSite(IPrintSupportSite* site) noexcept override;
    HRESULT CanPrint() noexcept override;
    HRESULT GetPaperSize(int size[2]) noexcept override;
    // Paper sides within 1..kMaxPaperSide that keep the margins' room to
    // print; E_INVALIDARG otherwise, nothing changed.
    HRESULT SetPaperSize(const int size[2]) noexcept override;
    // 1 landscape (wider than high), 0 portrait: turns the paper; the margins
    // stay and must still leave room to print (E_INVALIDARG otherwise).
    HRESULT SetOrientation(int landscape) noexcept override;
    HRESULT GetUserMargins(RECT* margins) noexcept override;
    HRESULT SetUserMargins(const RECT* margins) noexcept override;
    HRESULT GetPrintScale(double* horizontal, double* vertical) noexcept override;
    HRESULT SetPrintScale(double horizontal, double vertical) noexcept override;
    // S_OK after a change, S_FALSE when the user cancelled.
    HRESULT PageSetup(HWND owner) noexcept override;
    // S_FALSE when the user cancelled or the range holds no page.
    HRESULT Print(HWND owner, BOOL selectionOnly) noexcept override;
    HRESULT PrintPreview(HWND owner, int mode) noexcept override;
    HRESULT LoadSettings(IStream* stream) noexcept override;
    HRESULT SaveSettings(IStream* stream) noexcept override;

    // IPersistUndo
    HRESULT GetClassID(GUID* clsid) noexcept override;
    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override;
    HRESULT SetUndoID(int id) noexcept override;
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override;

    int Mode() const noexcept { return m_mode; }

protected:
    ~CPrintEngine() override = default;

private:
    void Change(const kvhost::PageSetup& setup) noexcept;
    HRESULT PrintToFile(HWND owner, BOOL selectionOnly);
    HRESULT ShowPreview(HWND owner, BOOL selectionOnly);

    int m_mode = 0;
    IPrintSupportSite* m_site = nullptr;
    kvhost::PageSetup m_setup;
    common::UndoSlot m_undo;
};

}  // namespace kvhost
