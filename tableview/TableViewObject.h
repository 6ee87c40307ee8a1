// CTableFormViewObject: the table view as the host sees it, the COM object
// QMTableFormView ("Stavel4.TableView") around the view's model
// (CTableFormView) with its window, a scroll window of the class
// "TableFormViewClass" (CTableViewWindow). The host sites it, binds it to a
// document and a data form, creates its window, initialises it from a form
// view type and feeds it change batches through the event service.
#pragma once

#include "TableFormView.h"
#include "TableSelectionSeam.h"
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

    // ---- commands, masters and lines, clipboard, properties ------------------
    // (TableViewCommands.cpp, TableViewMasters.cpp, TableClipboard.cpp,
    // TableViewProperties.cpp)
    void ExecuteCommandImpl(const std::u16string& name) noexcept;
    bool UpdateCommandImpl(const std::u16string& name) noexcept;
    void SetAlignmentImpl(int align) noexcept;
    void CollectSelectedCellViews(std::vector<model::SCellView*>& out) const;
    void ReduceToTopLines(std::vector<SSelItem>& items) const;
    void DeleteSelectedLines() noexcept;
    void SelectCurrentLine() noexcept;
    void SelectCurrentMaster() noexcept;
    void SelectAll() noexcept;
    void FormatFont() noexcept;
    void FormatColor() noexcept;
    bool IsSingleMasterForm() const noexcept;
    void CreateMasterCommand() noexcept;
    bool CreateMasterImpl(int masterViewId, int position) noexcept;
    bool InsertMaster(int masterViewId, int position, const GUID& dataMasterType, const GUID& masterViewType) noexcept;
    void DeleteMasterCommand() noexcept;
    bool DeleteMaster(int masterViewId) noexcept;
    void CreateLineBefore() noexcept;
    void CreateLineAfter() noexcept;
    bool ChooseLineType(int masterViewId, GUID* dataLineType, GUID* lineViewType, GUID* masterViewType) noexcept;
    bool CreateLineImpl(int masterViewId, int lineViewId, int position) noexcept;
    bool InsertLine(int masterViewId, int lineViewId, int position, const GUID& dataLineType,
                    const GUID& masterViewType, const GUID& lineViewType) noexcept;
    void DeleteLineCommand() noexcept;
    bool DeleteLine(int masterViewId, int lineViewId) noexcept;
    void LineLevelUp() noexcept;
    void LineLevelDown() noexcept;
    bool ChangeLineLevel(int masterViewId, int lineViewId, int direction, bool testOnly) noexcept;
    void EditCut() noexcept;
    void EditCopy() noexcept;
    void EditPaste() noexcept;
    bool CopyToClipboard() noexcept;
    bool PasteFromClipboard() noexcept;
    bool CutLines() noexcept;
    bool CanCut() const noexcept;
    bool CanCopy() const noexcept;
    bool CanPaste() const noexcept;
    void ShowProperties(const GUID& initialPage) noexcept;
    // Paste into the cell or before the line of target (TableClipboard.cpp).
    bool PasteCells(const SSelItem& target) noexcept;
    bool PasteLines(const SSelItem& target) noexcept;
    bool PasteText(const SSelItem& target, bool unicode) noexcept;
    bool PutClipboardValue(const SSelItem& item, _IData* value) noexcept;
    // The selection as the operations above read and change it.
    const SCommandSelection& CommandSelection() const noexcept { return m_commandSelection; }
    void SetCommandSelection(const SCommandSelection& selection) { m_commandSelection = selection; }
    void SelectItem(const SSelItem& item) noexcept;
    // The line view type the last line dialog chose (GUID_NULL at first).
    const GUID& LastLineViewType() const noexcept { return m_lastLineViewType; }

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
    // Commands, masters and lines (TableViewCommands.cpp, TableViewMasters.cpp).
    SCommandSelection m_commandSelection;
    GUID m_lastLineViewType{};
};

}  // namespace tavrin
