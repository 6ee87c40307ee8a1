// CTableFormViewObject: the table view as the host sees it, the COM object
// QMTableFormView ("Stavel4.TableView") around the view's model
// (CTableFormView) with its window, a scroll window of the class
// "TableFormViewClass" (CTableViewWindow). The host sites it, binds it to a
// document and a data form, creates its window, initialises it from a form
// view type and feeds it change batches through the event service.
#pragma once

#include "TableFormView.h"
#include "idl/QMTableFormViewLibrary.h"
#include "kit/FormViewBase.h"

#include <kvcom/dispatch.h>
#include <kvwin/scrollwin.h>

#include <span>
#include <string>

namespace tavrin {

class CTableFormViewObject;

// The view window: scrolling is the window object's, everything else goes to
// the view.
class CTableViewWindow : public kv::win::ScrollWindowImpl<CTableViewWindow> {
public:
    explicit CTableViewWindow(CTableFormViewObject& view) noexcept : m_view(view) {}
    ~CTableViewWindow();

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept;

private:
    CTableFormViewObject& m_view;
};

// The window class of the view.
inline constexpr char16_t kTableViewClassName[] = u"TableFormViewClass";
// The window message the in-place editors post after every change.
inline constexpr UINT WM_EDITOR_CHANGED = WM_USER + 100;
// The zoom box of the surrounding application (WM_COMMAND: control 242,
// notification 9; the chosen item's data is the percent).
inline constexpr int kZoomBoxId = 242;
inline constexpr int kZoomBoxNotification = 9;
// The name of every print job of the view.
inline constexpr char16_t kTablePrintDocName[] = u"KVT Table Form";

class CTableFormViewObject
    : public kit::CFormViewBase<CTableFormViewObject, &CLSID_QMTableFormView, _ITableFormView, ITableFormView,
                                ITblSelSite, IImageSaving, IPrintSupportSite>,
      public CTableFormView {
    using Base = kit::CFormViewBase<CTableFormViewObject, &CLSID_QMTableFormView, _ITableFormView, ITableFormView,
                                    ITblSelSite, IImageSaving, IPrintSupportSite>;

public:
    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    static std::span<const kv::DispMember> DispTable();
    static std::span<const char16_t* const> StandardCommandNames() { return kit::TableViewCommandNames(); }
    // The commands of the view's profile: the command Parts fill these in.
    void ExecuteCommand(const std::u16string& id) { RunPrintCommand(id); }
    bool UpdateCommand(const std::u16string&) { return false; }
    HRESULT GetDataForm(IForm** form) { return CTableFormView::GetDataForm(form); }

    // IViewWindow / IFormViewWindow: the view's own slots.
    HRESULT SetSite(IViewWindowSite* site) noexcept override;
    HRESULT SetDataFormID(GUID dataFormID) noexcept override;
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT LoadRebar(HWND) noexcept override { return S_OK; }
    HRESULT SaveRebar(HWND) noexcept override { return S_OK; }
    HRESULT GetViewTypeName(BSTR* name) noexcept override;
    HRESULT GetGuiObjectFactory(IGuiObjectFactory** factory) noexcept override;
    HRESULT UpdateContent() noexcept override;
    HRESULT GetPermanentStatus(BSTR* status) noexcept override;
    HRESULT TryLoadFromHGlobal(IUnknown*) noexcept override { return S_FALSE; }
    HRESULT TrySaveToHGlobal(IUnknown*) noexcept override { return S_FALSE; }
    HRESULT SetReadOnly(LONG readOnly) noexcept override;
    HRESULT Init(GUID viewTypeManagerID, GUID formViewTypeID) noexcept override;
    // IEventSink
    HRESULT OnEvents(IChangeContext* events) noexcept override;
    // IPersistStorage and IPersistUndo (TableViewState.cpp): the view's
    // state kept with the plan and its undo records. Without a print engine
    // there is no page set-up to keep: E_NOINTERFACE, nothing written.
    HRESULT Load(IStorage* storage) noexcept override;
    HRESULT Save(IStorage* storage, BOOL sameAsLoad) noexcept override;
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override;
    // The identity of the view in its stored state and its undo record.
    HRESULT WriteFormViewBase(IStream* stream) noexcept;
    HRESULT ReadFormViewBase(IStream* stream) noexcept;
    HRESULT SaveFormViewBaseUndo(IUndoBuffer* buffer) noexcept;
    HRESULT LoadFormViewBaseUndo(IUndoBuffer* buffer) noexcept;
    // Scrolls the window to (x, y) content pixels as far as the content
    // allows, repainting.
    void SetScrollOffset(int x, int y) noexcept;

    // _ITableFormView
    HRESULT get_hWnd(LONG* window) noexcept override;
    // ITableFormView
    HRESULT SetMargins(int left, int top, int right, int bottom) noexcept override;
    HRESULT SetFitToPaper(int fit) noexcept override;
    HRESULT SetLineWidth(int width, int mapMode) noexcept override;
    // ITblSelSite
    HRESULT OnSelChange(int master, int line, int cell, BOOL ensureVisible, BOOL moveEditor) noexcept override;

    // IImageSaving (TableViewImage.cpp): the whole content as a JPEG picture.
    HRESULT CanSaveImage() noexcept override { return S_OK; }
    HRESULT SaveImage() noexcept override;
    HRESULT SetImageOptions(int, int) noexcept override { return S_OK; }
    // Whether a picture of that many pixels may be made (at most 20,000,000).
    static bool PictureFits(SIZE size) noexcept;

    // IPrintSupportSite and the print commands (TableViewPrint.cpp). The
    // commands do nothing without a print engine; they print only the
    // selected rows when the selection holds one or several lines.
    HRESULT PreparePrint(HDC dc, BOOL selectionOnly, void** plan) noexcept override;
    HRESULT GetPageCount(HDC dc, int* across, int* down, void* plan) noexcept override;
    HRESULT GetDocName(BSTR* name, void* plan) noexcept override;
    HRESULT GetFormName(BSTR* name) noexcept override;
    HRESULT DrawPage(HDC dc, int across, int down, void* plan) noexcept override;
    HRESULT EndPrint(HDC dc, void* plan) noexcept override;
    HRESULT PageSetup() noexcept;
    HRESULT Print() noexcept;
    HRESULT PrintPreview() noexcept;
    // "FilePageSetupCommand", "FilePrintCommand", "FilePrintPreviewCommand":
    // true when id is one of them (and it ran).
    bool RunPrintCommand(const std::u16string& id) noexcept;
    // The top-level window above the view window: the dialogs' owner.
    HWND PrintOwnerWindow() const noexcept;
    bool PrintsSelectionOnly() const noexcept;

    // What reaches the screen.
    void UpdateExtents() noexcept override;
    void InvalidateWindowRect(const RECT* rect, bool erase) noexcept override;
    POINT ScrollOffset() const noexcept override { return m_window.ScrollOffset(); }
    RECT ClientArea() const noexcept override;
    HWND Window() const noexcept { return m_window.m_hWnd; }
    // Scrolls so that the cell lies in the client area.
    void ScrollCellIntoView(int viewCellId, int lineViewId, int masterViewId) noexcept;
    const std::u16string& FormViewTypeName() const noexcept { return m_typeName; }

    // The view window's messages (CTableViewWindow hands them over).
    bool OnWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnWindowGone() noexcept { m_hWnd = nullptr; }

    using Base::GetDataFormID;
    using Base::GetSite;
    using CTableFormView::GetDataFormID;
    using CTableFormView::GetSite;

    CTableFormViewObject() : m_window(*this) {}

protected:
    ~CTableFormViewObject() override;

private:
    bool OnCommand(WPARAM wParam, LPARAM lParam) noexcept;
    void OnPaint(HWND hWnd) noexcept;
    void OnEraseBackground(HDC dc) noexcept;

    CTableViewWindow m_window;
    std::u16string m_typeName;
    // Which view this is among the plan's views, kept in its stored state.
    GUID m_viewInstanceID{};
};

}  // namespace tavrin
