// CTableFormViewObject: the table view as the host sees it, the COM object
// QMTableFormView ("Stavel4.TableView") around the view's plan source
// (CTableFormView, which owns the model) with its window, a scroll window of
// the class "TableFormViewClass" (CTableViewWindow). The host sites it, binds it to a
// document and a data form, creates its window, initialises it from a form
// view type and feeds it change batches through the event service.
#pragma once

#include "CellEditor.h"
#include "InsertBar.h"
#include "source/TableFormView.h"
#include "idl/QMTableFormViewLibrary.h"
#include "kit/FormViewBase.h"
#include "paint/CellFont.h"
#include "paint/TablePainter.h"

#include <kvcom/dispatch.h>
#include <kvwin/scrollwin.h>

#include <span>
#include <string>

namespace common {
class ByteReader;
class ByteWriter;
}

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

// Where the pointer last rested over an insert zone, and what a bar's
// button would create there.
struct SHoverRecord {
    int x = 0;  // client point of the last move over the zone
    int y = 0;
    int barKind = -1;  // -1 none, 0 the master bar, 1 the line bar
    int master = -1;
    int line = -1;
    int cell = -1;
    int position = -1;  // 0 first, 2 before the reference, 3 after it
};
// The hover timer: the bars come after this much rest.
inline constexpr UINT_PTR kHoverTimerId = 577;
inline constexpr UINT kHoverDelay = 400;
// The alignment commands of the surrounding application.
inline constexpr int kAlignLeftCommand = 35797;
inline constexpr int kAlignCentreCommand = 35799;
inline constexpr int kAlignRightCommand = 35800;

class CTableFormViewObject
    : public kit::CFormViewBase<CTableFormViewObject, &CLSID_QMTableFormView, _ITableFormView, ITableFormView,
                                ITblSelSite, IImageSaving, IPrintSupportSite>,
      private CTableScreen {
    using Base = kit::CFormViewBase<CTableFormViewObject, &CLSID_QMTableFormView, _ITableFormView, ITableFormView,
                                    ITblSelSite, IImageSaving, IPrintSupportSite>;

public:
    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    static std::span<const kv::DispMember> DispTable();
    static std::span<const char16_t* const> StandardCommandNames() { return kit::TableViewCommandNames(); }

    // IViewWindow / IFormViewWindow: the view's own slots.
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT GetViewTypeName(BSTR* name) noexcept override;
    HRESULT UpdateContent() noexcept override;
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
    // The view's header (common/FormViewHeader.h) in its stored state and
    // its undo record: read whole, then taken; a failed read changes nothing.
    HRESULT WriteFormViewBase(IStream* stream) noexcept;
    HRESULT ReadFormViewBase(IStream* stream) noexcept;
    // Zoom, fit to paper, line width and level marks, in the stored state
    // and the undo record alike; a field read is kept when a later one fails.
    void WriteDisplaySettings(common::ByteWriter& out) const noexcept;
    void ReadDisplaySettings(common::ByteReader& in) noexcept;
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

    // ---- in-place editing (TableViewEditing.cpp) --------------------------------
    // (Virtual so that the input tests can record the calls instead.)
    // Opens the editor on the cell: with its whole text selected, or
    // starting with the typed character when that is not 0. Read-only cells,
    // a read-only view and texts the editor cannot hold leave the focus on
    // the view.
    virtual void BeginEdit(SSelItem item, bool selectAll, char typed) noexcept;
    // Commits a changed value of an open edit into the cell and closes the
    // editor.
    virtual void EndEdit(SSelItem item) noexcept;
    // The editors' change message: the row wrapped again around the text.
    virtual void OnEditorChanged() noexcept;
    virtual bool IsEditing() const noexcept { return m_editing; }
    // Makes the editor's windows, hidden, as children of the view's window.
    virtual void CreateEditor(HWND parent) noexcept;
    virtual void FocusEditor() noexcept;
    virtual void MoveEditor(const RECT& rect) noexcept;
    // A value object of the cell (a clone of its data, or a string object
    // with a text-only cell's text); false when there is none.
    bool GetCellData(SSelItem item, _IData** out) noexcept;
    // Writes a value into the cell and its shown text; false (the old text
    // kept) when the line refuses it.
    bool PutCellData(SSelItem item, _IData* value) noexcept;
    // The wrapped-line table of a cell view for the text editor.
    STextLines MakeTextLines(const model::SCellView& cell) const;
    CCellEditor& CellEditor() noexcept { return m_editor; }
    // ---- end of in-place editing ----------------------------------------------------

    // ---- commands (TableViewCommands.cpp, TableViewMasters.cpp) ------------------
    // Masters and lines: a new master before (2) or after (3) a reference
    // master view (-1 with 0 or 1: none), a new line at a reference line;
    // true when the user confirmed the type dialog.
    virtual bool CreateMaster(int masterViewId, int position) noexcept;
    virtual bool CreateLine(int masterViewId, int lineViewId, int position) noexcept;
    // Commands of the view's profile by name; alignment 0 left, 1 centre,
    // 2 right of the selected cells.
    virtual void ExecuteCommand(const std::u16string& name) noexcept;
    virtual bool UpdateCommand(const std::u16string& name) noexcept;
    virtual void SetAlignment(int align) noexcept;
    // ---- end of commands ---------------------------------------------------------

    // ---- the window's input (TableViewInput.cpp) -------------------------------
    // Messages of the keyboard, the mouse, the timer and the commands; true
    // when handled (result set).
    bool OnInputMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnCreate(HWND hWnd) noexcept;
    void OnSize(HWND hWnd, WPARAM wParam, LPARAM lParam) noexcept;
    // Client points.
    void OnLButtonDown(int x, int y) noexcept;
    void OnLButtonDblClk(int x, int y) noexcept;
    void OnRButtonDown(int x, int y) noexcept;
    void OnMouseMove(int x, int y) noexcept;
    void OnHoverTimer() noexcept;
    void OnMasterBarCommand() noexcept;
    void OnLineBarCommand() noexcept;
    void OnKeyDown(UINT key) noexcept;
    void MoveByArrow(UINT key, bool ctrl, bool shift) noexcept;
    void OnChar(WPARAM code) noexcept;
    // lParam as WM_CONTEXTMENU gives it (-1, -1 from the keyboard).
    void OnContextMenu(LPARAM point) noexcept;
    void OnZoomSelected(HWND comboBox) noexcept;
    const SHoverRecord& Hover() const noexcept { return m_hover; }
    HWND MasterBar() const noexcept { return m_masterBar.m_hWnd; }
    HWND LineBar() const noexcept { return m_lineBar.m_hWnd; }
    // ITableViewColumns, ITableViewCaptions (TableViewColumns.cpp): the job table's columns for the CSV export.
    HRESULT QueryInterfaceExtra(REFIID riid, void** ppv) noexcept;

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
    // The top-level window above the view window: the dialogs' owner.
    HWND PrintOwnerWindow() const noexcept;
    bool PrintsSelectionOnly() const noexcept;

    // What reaches the screen: content size and scroll steps from the model;
    // a rectangle of window pixels (null: all) marked for repainting; the
    // scroll offset and the client area; both as the painter takes them.
    void UpdateExtents() noexcept;
    void InvalidateWindowRect(const RECT* rect, bool erase) noexcept;
    POINT ScrollOffset() const noexcept { return m_window.ScrollOffset(); }
    // What the model holds at a point of the window (client pixels).
    STableHit HitAt(int x, int y) const noexcept
    {
        const POINT offset = ScrollOffset();
        STableHit hit;
        Model().HitTest(x + offset.x, y + offset.y, &hit);
        return hit;
    }
    RECT ClientArea() const noexcept;
    paint::SScreenPlace ScreenPlace() const noexcept { return {ClientArea(), ScrollOffset()}; }
    HWND Window() const noexcept { return m_window.m_hWnd; }
    // What draws the model on the screen, on pictures and on printed pages.
    paint::CTablePainter& Painter() noexcept { return m_painter; }
    // Scrolls so that the cell lies in the client area.
    void ScrollCellIntoView(int viewCellId, int lineViewId, int masterViewId) noexcept;
    const std::u16string& FormViewTypeName() const noexcept { return m_typeName; }

    // The view window's messages (CTableViewWindow hands them over).
    bool OnWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnWindowGone() noexcept { m_hWnd = nullptr; }

    // ---- commands, masters and lines, clipboard, properties ------------------
    // (TableViewCommands.cpp, TableViewMasters.cpp, TableClipboard.cpp,
    // TableViewProperties.cpp; ExecuteCommand, UpdateCommand, SetAlignment,
    // CreateMaster and CreateLine above live there too)
    void CollectSelectedCellViews(std::vector<model::SCellView*>& out) const;
    void ReduceToTopLines(std::vector<SSelItem>& items) const;
    void DeleteSelectedLines() noexcept;
    void SelectCurrentLine() noexcept;
    void SelectCurrentMaster() noexcept;
    void SelectAll() noexcept;
    void FormatFont() noexcept;
    void FormatColor() noexcept;
    void CreateMasterCommand() noexcept;
    bool InsertMaster(int masterViewId, int position, const GUID& dataMasterType, const GUID& masterViewType) noexcept;
    void DeleteMasterCommand() noexcept;
    bool DeleteMaster(int masterViewId) noexcept;
    void CreateLineBefore() noexcept;
    void CreateLineAfter() noexcept;
    bool ChooseLineType(int masterViewId, GUID* dataLineType, GUID* lineViewType, GUID* masterViewType) noexcept;
    bool InsertLine(int masterViewId, int lineViewId, int position, const GUID& dataLineType,
                    const GUID& masterViewType, const GUID& lineViewType) noexcept;
    void DeleteLineCommand() noexcept;
    bool DeleteLine(int masterViewId, int lineViewId) noexcept;
    void LineLevelUp() noexcept;
    void LineLevelDown() noexcept;
    bool ChangeLineLevel(int masterViewId, int lineViewId, int direction, bool testOnly) noexcept;
    // The parent line of a row's line (ILine::GetHost); false for header,
    // closing and top-level rows.
    bool GetParentLine(const model::CMasterView* masterView, const model::CLineView* lineView,
                       ILine** parent) const noexcept;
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
    // Selection().Select, for the operations above (a failure to allocate
    // leaves the selection as it was).
    void SelectItem(const SSelItem& item) noexcept;
    // The line view type the last line dialog chose (GUID_NULL at first).
    const GUID& LastLineViewType() const noexcept { return m_lastLineViewType; }

    // The model reaches the plan through the base's way, made before it, and
    // shows its changes on this view's window.
    CTableFormViewObject() : m_window(*this) { m_source.SetScreen(this); }

    // The table the view shows: masters, rows, cells, settings.
    CTableModel& Model() noexcept { return m_source.Model(); }
    const CTableModel& Model() const noexcept { return m_source.Model(); }
    // Its plan source: the way to the form's masters and lines, the
    // selection, the print engine.
    CTableFormView& Source() noexcept { return m_source; }
    const CTableFormView& Source() const noexcept { return m_source; }

protected:
    ~CTableFormViewObject() override;

private:
    // CTableScreen: the model's applied changes on the window.
    void ContentSizeChanged() noexcept override { UpdateExtents(); }
    void ContentChanged(const RECT* area) noexcept override;

    void OnPaint(HWND hWnd) noexcept;
    void OnEraseBackground(HDC dc) noexcept;

    // Texts and lengths of the model's layout, measured on the screen.
    paint::CDcTextMeasure m_measure;
    CTableFormView m_source{m_plan, m_measure};
    CTableViewWindow m_window;
    paint::CTablePainter m_painter{m_source.Model(), m_source.Selection()};
    std::u16string m_typeName;
    CInsertWnd m_masterBar;
    CInsertWnd m_lineBar;
    SHoverRecord m_hover;
    // In-place editing: the editor windows live as long as the view's window.
    CCellEditor m_editor;
    bool m_editing = false;
    // The line view type the last line dialog chose (TableViewMasters.cpp).
    GUID m_lastLineViewType{};
};

}  // namespace tavrin
