// CNetFormView: the network view as the host sees it, the COM object
// QMNetFormView ("Stavel4.NetView") that shows one data form's jobs as boxes
// on a grid and its links as arrows. It keeps its own diagram model (model/)
// in step with the plan through the host's change items, places the boxes,
// paints them into an off-screen context and edits the plan's link and job
// lines with the mouse. Its window is a scroll window of the class
// "QM_NetView_ViewWnd" (CNetViewWindow).
//
// The diagram model lives behind a pointer (NetViewState, NetViewState.h) so
// that this header stays free of the graph library.
#pragma once

#include "NetViewSettings.h"
#include "Resources.h"
#include "idl/QMNetFormViewLibrary.h"
#include "model/LinkRoute.h"
#include "common/ByteIO.h"
#include "kit/FormViewBase.h"
#include "types/NetViewTypes.h"

#include "common/ui/DynBmpMemDC.h"
#include "common/ui/PopupList.h"

#include <kvcom/dispatch.h>
#include <kvcom/ole.h>
#include <kvwin/scrollwin.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace nodrel {

class CNetFormView;
class CDiagramModel;
class CGroupHierarchy;
class CGridGeometry;
struct JobNode;
struct DiagramEdge;
struct NetViewState;

// The view window: scrolling is the window object's, everything else goes to
// the view.
// The font dialog as the view and its settings page run it: from a font whose
// height is in points, answering the chosen one in points; false on Cancel.
bool RunNetFontDialog(HWND owner, LOGFONTA& font) noexcept;

class CNetViewWindow : public kv::win::ScrollWindowImpl<CNetViewWindow> {
public:
    explicit CNetViewWindow(CNetFormView& view) noexcept : m_view(view) {}
    ~CNetViewWindow();

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept;

private:
    CNetFormView& m_view;
};

inline constexpr char16_t kNetViewClassName[] = u"QM_NetView_ViewWnd";

// Accelerator commands of table 226.
enum : int {
    ID_NET_DELETE = 33005,
    ID_NET_PAGE_UP = 33015,
    ID_NET_PAGE_DOWN = 33016,
    ID_NET_HOME = 33017,
    ID_NET_NOTHING = 33020,
    ID_NET_LEVEL_UP = 33027,
    ID_NET_LEVEL_DOWN = 33028,
    ID_NET_ZOOM_IN = 33029,
    ID_NET_ZOOM_OUT = 33030,
};

inline constexpr UINT_PTR kAutoScrollTimer = 555;
inline constexpr UINT kAutoScrollPeriod = 100;
inline constexpr UINT kToolTipId = 1313;
inline constexpr int kSuccessorListId = 500;
inline constexpr int kNoAutoScroll = 8;

class CNetFormView
    : public tavrin::kit::CFormViewBase<CNetFormView, &CLSID_QMNetFormView, _INetFormView, ISpecifyPropertyPages,
                                        IPrintSupportSite, IImageSaving, INetFormView> {
    using Base = tavrin::kit::CFormViewBase<CNetFormView, &CLSID_QMNetFormView, _INetFormView, ISpecifyPropertyPages,
                                            IPrintSupportSite, IImageSaving, INetFormView>;

public:
    CNetFormView();

    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    // ---- automation (NetViewAutomation.cpp) --------------------------------------------
    // _INetFormView, served by name from this table: CountLine (5), ItemLine
    // (6), ClearLine (7, changes nothing) and ReadOnly (8).
    static std::span<const kv::DispMember> DispTable();
    HRESULT get_CountLine(int32_t* count) noexcept;
    // The line of the selected link at the index (the set's own order).
    HRESULT ItemLine(int32_t index, _ILine** line) noexcept;
    HRESULT ClearLine() noexcept;
    HRESULT get_ReadOnly(int32_t* readOnly) noexcept;
    // INetFormView: a changed value posts one notice; every setter repaints.
    HRESULT GetBackgroundColors(int* background, int* boxColor) noexcept override;
    HRESULT SetBackgroundColors(int background, int boxColor) noexcept override;
    HRESULT GetLinkColors(int* critical, int* cyclic, int* redundant, int* isolated, int* normal) noexcept override;
    HRESULT SetLinkColors(int critical, int cyclic, int redundant, int isolated, int normal) noexcept override;
    HRESULT GetFont(LOGFONTA* font) noexcept override;
    HRESULT SetFont(const LOGFONTA* font) noexcept override;
    HRESULT GetTextColor(int* color) noexcept override;
    HRESULT SetTextColor(int color) noexcept override;
    HRESULT GetGrid(int* grid) noexcept override;
    HRESULT SetGrid(int grid) noexcept override;

    // ---- commands (NetViewCommands.cpp) ----------------------------------------------
    static std::span<const char16_t* const> StandardCommandNames();
    // A failing command body ends the command silently.
    void ExecuteCommand(const std::u16string& id) noexcept;
    bool UpdateCommand(const std::u16string& id) noexcept;
    bool IsCommandChecked(const std::u16string& id) noexcept;
    HRESULT ShowProperties(bool projectPage) noexcept;
    void ChooseViewFont() noexcept;
    void ChooseColors() noexcept;
    void ToggleGrid() noexcept;
    void PrintPreview() noexcept;
    // The window the print engine's dialogs belong to: up the parents of
    // child windows, then the owners.
    HWND TopLevelWindow() const noexcept;
    void HideToolTip() noexcept;
    // The settings' setters: a changed value marks the settings and posts
    // one notice; the font always does.
    void NotifySettingsChanged() noexcept;
    void ChangeSetting(COLORREF& field, COLORREF value) noexcept;
    void ApplyFont(const LOGFONTA& font) noexcept;
    // ---- printing and the picture (NetViewPrint.cpp) ----------------------------------
    // IPrintSupportSite: no page plan; pages of the printable size at the
    // engine's print scale, 20 units (0.01 mm) a pixel.
    HRESULT PreparePrint(HDC printer, BOOL selectionOnly, void** pagePlan) noexcept override;
    HRESULT GetPageCount(HDC printer, int* across, int* down, void* pagePlan) noexcept override;
    HRESULT GetDocName(BSTR* name, void* pagePlan) noexcept override;
    HRESULT GetFormName(BSTR* name) noexcept override;
    HRESULT DrawPage(HDC printer, int across, int down, void* pagePlan) noexcept override;
    HRESULT EndPrint(HDC printer, void* pagePlan) noexcept override;
    void PrintLink(HDC dc, DiagramEdge& link, POINT origin);
    void PrintBox(const RECT& box, HDC dc, JobNode& node);
    // IImageSaving
    HRESULT CanSaveImage() noexcept override { return S_OK; }
    HRESULT SaveImage() noexcept override;
    HRESULT SetImageOptions(int, int) noexcept override { return S_OK; }
    // The picture's size: whole cells covering every job's box.
    SIZE PictureSize() const noexcept;

    // IViewWindow / IFormViewWindow: the view's own slots.
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT GetViewTypeName(BSTR* name) noexcept override;
    HRESULT SetReadOnly(LONG readOnly) noexcept override;
    HRESULT Init(GUID viewTypeManagerID, GUID formViewTypeID) noexcept override;
    // IEventSink
    HRESULT OnEvents(IChangeContext* events) noexcept override;
    // IPersistStorage and IPersistUndo: the view's state in the stream
    // "FormNetViewData" and in its undo record (NetViewStorage.cpp). Without
    // a print engine neither can be written or read.
    HRESULT Load(IStorage* storage) noexcept override;
    HRESULT Save(IStorage* storage, BOOL sameAsLoad) noexcept override;
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override;
    // ISpecifyPropertyPages: the settings page. The array passed in is an
    // out parameter; nothing of it is freed.
    HRESULT GetPages(CAUUID* pages) noexcept override;

    // ---- plan access (the document, the data form and the type managers: the base's)
    HRESULT GetJobSetLine(ILine** line) noexcept;
    HRESULT GetLinkSetLine(ILine** line) noexcept;

    // ---- model ------------------------------------------------------------------
    // The synchronisations raise CNetViewError (E_FAIL) when the lines
    // cannot be reached. The jobs' synchronisation reads the boxes' texts
    // with the lines; ReadBoxTexts reads them alone (a job cell changed) and
    // leaves them as they were when the lines cannot be reached: every job's,
    // or with lines given (sorted by GuidBytesLess) only the jobs among them. Drawing reads the texts from the model only.
    void SyncJobs();
    void SyncLinks();
    void ReadBoxTexts(const std::vector<GUID>* lines = nullptr);
    void AutoPlace();
    void RefreshFromPlan();
    // A job cell of line changed (GUID_NULL: a line the item does not name).
    void NoteJobCellChange(const GUID& line) noexcept;
    void ToggleAutoPlacement();
    void RePlace();
    bool AutoPlacement() const noexcept { return m_autoPlacement; }
    bool ReadOnly() const noexcept { return m_readOnly; }
    int RouteGeneration() const noexcept { return m_routeGeneration; }
    // Test accessors: the model, the groups and the geometry.
    CDiagramModel& Model() noexcept;
    CGroupHierarchy& Groups() noexcept;
    const CGridGeometry& Geometry() const noexcept;
    const CObjectNetViewTypeData* ObjectType() const noexcept
    {
        return m_objectTypes.empty() ? nullptr : m_objectTypes.front().get();
    }
    const CLinkNetViewTypeData* LinkType() const noexcept
    {
        return m_linkTypes.empty() ? nullptr : m_linkTypes.front().get();
    }
    // Counts of the refresh steps, for the tests of the deferred refresh.
    struct RefreshCounts {
        int synchronisations = 0, placements = 0, repaints = 0;
    };
    const RefreshCounts& Counts() const noexcept { return m_counts; }

    // ---- geometry and screen ----------------------------------------------------
    void SetZoom(int percent);
    int Zoom() const noexcept { return m_settings.zoom; }
    void ZoomIn();
    void ZoomOut();
    void LevelUp();
    void LevelDown();
    SIZE GetCellSize() const noexcept;
    RECT GetBoxRect(int row, int column) const noexcept;
    void UpdateScrollSizes() noexcept;
    void RepaintAll() noexcept;
    void SetScrollOffset(int x, int y, bool redraw) noexcept;
    POINT ScrollOffset() const noexcept { return m_window.ScrollOffset(); }
    HWND Window() const noexcept { return m_window.m_hWnd; }
    // The print engine in place of the host's (tests; null for none).
    void UsePrintEngine(IPrintEngine* engine) noexcept
    {
        m_printEngine = engine;
        if (m_printEngine)
            m_printEngine->SetSite(this);
    }
    CNetViewWindow& WindowObject() noexcept { return m_window; }
    CNetViewSettings& Settings() noexcept { return m_settings; }
    // Scales: 1.0 except while a page is printed.
    double ScaleX() const noexcept { return m_scaleX; }
    double ScaleY() const noexcept { return m_scaleY; }

    // ---- painting (NetViewPaint.cpp) -------------------------------------------
    // With area null: the part of the client area that dc may draw on into
    // the off-screen context, then one copy to dc; with an area (content
    // coordinates) straight into dc.
    void DrawDiagram(HDC dc, const RECT* area);
    void DrawBox(JobNode* node, const RECT& box, HDC dc);
    void DrawLink(HDC dc, DiagramEdge& link, bool marked);
    // The box of a job as drawn now: at its drag place while a box drag
    // moves it, else in its cell.
    RECT LinkEndRect(const JobNode& node) const noexcept;
    bool LinkTouchesRect(const JobNode& a, const JobNode& b, const RECT& r) const noexcept;
    RECT GetDragBoxRect(const JobNode& node) const noexcept;

    // ---- mouse editing (NetViewMouse.cpp) ----------------------------------------
    LRESULT OnLButtonDown(POINT p) noexcept;
    LRESULT OnLButtonUp(POINT p) noexcept;
    LRESULT OnLButtonDblClk(POINT p) noexcept;
    LRESULT OnMouseMove(POINT p) noexcept;
    LRESULT OnAutoScrollTimer() noexcept;
    LRESULT OnContextMenu(POINT screen) noexcept;
    LRESULT OnSuccessorChosen() noexcept;
    LRESULT OnSuccessorListResized() noexcept;
    void ShowCellToolTip(POINT p, const RECT& box);
    void OpenSuccessorList(JobNode& node);
    void AddSuccessorItem(const std::u16string& text, const GUID& id);
    HWND SuccessorList() const noexcept { return m_successorList.m_hWnd; }
    HWND ToolTip() const noexcept { return m_toolTip; }
    bool InBoxDrag() const noexcept;
    bool InLinkDrag() const noexcept;
    POINT AutoScrollDirections() const noexcept { return POINT{m_autoScrollX, m_autoScrollY}; }
    bool AutoScrollTimerRunning() const noexcept { return m_timer != 0; }

    // ---- link editing rules (NetViewLinks.cpp) -----------------------------------
    void CreateLink(JobNode* predecessor, JobNode* successor, int linkType);
    bool LinkExists(const GUID& a, const GUID& b);
    void DeleteJobLine(JobNode* node);
    void DeleteLinkLine(DiagramEdge* edge);
    void DeleteSelection();
    // Asks first; removes every link line of the link type, stopping at the
    // first failure.
    void DeleteAllLinks();

    // The view window's messages (CNetViewWindow hands them over).
    bool OnWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnWindowGone() noexcept { m_hWnd = nullptr; }

protected:
    ~CNetFormView() override;

private:
    // The state storage's steps (NetViewStorage.cpp).
    void ResetTransientState() noexcept;
    size_t StoredJobCount() const noexcept;
    void WriteJobRecords(common::ByteWriter& out) const;
    void ApplyPlacement(const GUID& id, uint8_t expanded, const int32_t (&cells)[5]) noexcept;
    void PlaceAfterLoad(bool automatic);
    void WritePlacementPart(common::ByteWriter& out) const;
    // The automatic flag, the job records (applied to the jobs still there),
    // the three IDs and the scroll position; false at the first failed read.
    template <class Reader>
    bool ReadPlacementPart(Reader& in, POINT& scroll);

    HRESULT InitTypes(const GUID& formViewTypeID);
    HRESULT GetSetLine(const GUID& masterTypeID, const GUID& propertyID, ILine** line) noexcept;
    void SetModified() noexcept { m_modified = 1; }
    void OnCreate() noexcept;
    void OnSize() noexcept;
    void OnKeyDown(UINT key) noexcept;
    bool OnCommand(UINT id) noexcept;
    void OnPaint(HWND hWnd, HDC given) noexcept;
    void ApplyZoom(int zoom) noexcept;
    void EndDrag() noexcept;
    void SelectLinksAt(POINT p, bool ctrl);
    void UpdateAutoScroll(POINT p) noexcept;
    void SetLinkCursor() noexcept;

    CNetViewWindow m_window;
    std::unique_ptr<NetViewState> m_state;
    std::vector<ObjectViewPtr> m_objectTypes;
    std::vector<LinkViewPtr> m_linkTypes;
    GUID m_objectTypeID{}, m_linkTypeID{}, m_jobSetLineID{};
    std::u16string m_typeName;

    bool m_jobsChanged = false, m_linksChanged = false;
    // The job lines the cell changes since the last refresh named; an item
    // that names none has every job's texts read (m_allJobTexts).
    std::vector<GUID> m_changedJobLines;
    bool m_allJobTexts = false;
    int m_routeGeneration = 1;
    bool m_autoPlacement = true;
    bool m_readOnly = false;
    RefreshCounts m_counts;

    // Mouse editing.
    GUID m_hotJob{};
    bool m_hotRight = false;
    bool m_linkCursor = false;
    POINT m_grab{}, m_mouse{};
    bool m_fromEnd = false;
    int m_autoScrollX = kNoAutoScroll, m_autoScrollY = kNoAutoScroll;
    UINT_PTR m_timer = 0;
    int m_toolTipCell = -1;
    std::vector<std::pair<GUID, std::u16string>> m_successorItems;

    // Window resources.
    HWND m_toolTip = nullptr;
    std::unique_ptr<common::CDynBmpMemDC> m_memDC;
    HFONT m_boxFont = nullptr;
    common::CPopupList m_successorList;
    kv::ComPtr<IPrintEngine> m_printEngine;

    double m_scaleX = 1.0, m_scaleY = 1.0;
    CNetViewSettings m_settings;
};

}  // namespace nodrel
