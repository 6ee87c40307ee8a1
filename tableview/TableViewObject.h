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

class CTableFormViewObject
    : public kit::CFormViewBase<CTableFormViewObject, &CLSID_QMTableFormView, _ITableFormView, ITableFormView,
                                ITblSelSite, IImageSaving>,
      public CTableFormView {
    using Base = kit::CFormViewBase<CTableFormViewObject, &CLSID_QMTableFormView, _ITableFormView, ITableFormView,
                                    ITblSelSite, IImageSaving>;

public:
    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    static std::span<const kv::DispMember> DispTable();
    static std::span<const char16_t* const> StandardCommandNames() { return kit::TableViewCommandNames(); }
    // The commands of the view's profile: the command Parts fill these in.
    void ExecuteCommand(const std::u16string&) {}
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
    // IPersistStorage and IPersistUndo: the view's state Parts fill these in.
    HRESULT Load(IStorage*) noexcept override { return S_OK; }
    HRESULT Save(IStorage*, BOOL) noexcept override { return S_OK; }
    HRESULT SaveUndo(IUndoBuffer*, int) noexcept override { return S_OK; }
    HRESULT LoadUndo(IUndoStorage*, int) noexcept override { return S_OK; }

    // _ITableFormView
    HRESULT get_hWnd(LONG* window) noexcept override;
    // ITableFormView
    HRESULT SetMargins(int left, int top, int right, int bottom) noexcept override;
    HRESULT SetFitToPaper(int fit) noexcept override;
    HRESULT SetLineWidth(int width, int mapMode) noexcept override;
    // ITblSelSite
    HRESULT OnSelChange(int master, int line, int cell, BOOL ensureVisible, BOOL moveEditor) noexcept override;

    // ITableViewColumns, ITableViewCaptions (TableViewColumns.cpp): the job table's columns for the CSV export.
    HRESULT QueryInterfaceExtra(REFIID riid, void** ppv) noexcept;

    // IImageSaving (TableViewImage.cpp): the whole content as a JPEG picture.
    HRESULT CanSaveImage() noexcept override { return S_OK; }
    HRESULT SaveImage() noexcept override;
    HRESULT SetImageOptions(int, int) noexcept override { return S_OK; }
    // Whether a picture of that many pixels may be made (at most 20,000,000).
    static bool PictureFits(SIZE size) noexcept;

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
};

}  // namespace tavrin
