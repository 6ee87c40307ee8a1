// The table view's state over its model: the master views it shows, with the
// lookups of model elements by ID and by GUID and the way from them to the
// data form's masters, line sets and lines (the view's way to the plan, its
// site and data form, is the view object's, kit/PlanWay.h, handed over); the
// refresh of the model from the form and the view types
// (TableFormViewRefresh.cpp), the change items collected between refreshes
// (TableFormViewChanges.cpp), the layout, the geometry, the page plan and the
// view's settings. Every host object
// obtained on the way is released before a call returns; only out-parameters
// keep a reference. What an applied change batch means for the screen goes to
// the model's CTableScreen (the view object around it, TableViewObject.h).
#pragma once

#include "TableSelection.h"
#include "idl/FormView.h"
#include "idl/Host.h"
#include "idl/QMTableFormViewLibrary.h"
#include "kit/PlanWay.h"
#include "model/FontCache.h"
#include "model/MasterView.h"
#include "model/PendingChanges.h"
#include "model/TablePrintPlan.h"
#include "model/TextMeasure.h"

#include <kvcom/ptr.h>
#include <kvcom/types.h>

#include <memory>
#include <string>
#include <vector>

namespace tavrin {

// Bits of the refresh flags of RefreshModel.
enum RefreshFlags : int {
    RF_MASTERS = 0x1,      // synchronise the master views with the form's masters
    RF_LINES = 0x2,        // rebuild every master view's line views
    RF_LINE_LEVELS = 0x4,  // with RF_LINES: read the level of every kept line again
    RF_ALL = 0x7,
};

// The table's measures at the view's zoom, in device pixels.
struct STableMetrics {
    int lineWidth = 0;          // the table width
    int masterGap = 0;          // between two masters
    int leftMargin = 0;
    int topMargin = 0;
    int emptyMasterHeight = 0;  // the body of a master without rows
};

// What lies under a point of the table (STableHit::kind).
enum TableHitKind : int {
    TH_NONE = 0,
    TH_LEFT_MARGIN = 1,
    TH_RIGHT_MARGIN = 2,
    TH_EMPTY_MASTER = 3,
    TH_BETWEEN_MASTERS = 4,
    TH_CELL = 5,
    TH_COLUMN_BORDER = 6,
    TH_LINE_TOP = 7,
    TH_LINE_BOTTOM = 8,
};

// A hit test's answer; the test fills the fields its kind names.
struct STableHit {
    int kind = TH_NONE;
    int masterViewId = -1;
    int lineViewId = -1;
    int viewCellId = -1;
    int columnLine = -1;
    int rowLine = -1;
    int masterPosition = -1;
};

// Lengths of the table that do not follow its types, in 0.01 mm at 100 %.
inline constexpr int kMasterGap = 500;
inline constexpr int kEmptyMasterHeight = 500;
inline constexpr int kCellTextMargin = 200;
// The page a view takes without a print engine: A4 portrait and the print
// engine's first user margins, so the screen keeps its width when the engine
// comes.
inline constexpr int kDefaultPaperWidth = 21000;
inline constexpr int kDefaultUserMargin = 2000;

// The largest font cache: a cell view keeps a signed 16-bit font index.
inline constexpr int kMaxCachedFonts = 0x7FFF;

// What the model tells the screen it is shown on when a change batch was
// applied: the content's size changed, or content pixels must be drawn again.
class CTableScreen {
public:
    virtual void ContentSizeChanged() noexcept = 0;
    // A rectangle of content pixels at the zoom; null: everything, the
    // background too.
    virtual void ContentChanged(const RECT* area) noexcept = 0;

protected:
    ~CTableScreen() = default;
};

class CTableFormView {
public:
    // The way to the plan and the measure of texts and lengths outlive the
    // model: the view object owns them.
    CTableFormView(const kit::SPlanWay& plan, model::CTextMeasure& measure) noexcept
        : plan_(plan), measure_(measure)
    {
    }
    virtual ~CTableFormView() = default;
    CTableFormView(const CTableFormView&) = delete;
    CTableFormView& operator=(const CTableFormView&) = delete;

    // The site, the data form and the view type manager of the view.
    const kit::SPlanWay& Plan() const noexcept { return plan_; }
    // Where applied changes are shown (null: nowhere); it outlives the model's
    // use of it.
    void SetScreen(CTableScreen* screen) noexcept { screen_ = screen; }
    // Percent; 100 at first.
    int GetZoom() const noexcept { return zoom_; }
    void SetZoom(int zoom) noexcept { zoom_ = zoom; }
    std::vector<std::unique_ptr<model::CMasterView>>& MasterViews() noexcept { return masterViews_; }
    const std::vector<std::unique_ptr<model::CMasterView>>& MasterViews() const noexcept { return masterViews_; }

    int GetMasterViewCount() const noexcept { return int(masterViews_.size()); }
    int IndexOfMasterView(const GUID& masterId) const noexcept;
    int IndexOfMasterViewByID(int masterViewId) const noexcept;
    model::CMasterView* FindMasterView(const GUID& masterId) const noexcept;
    model::CMasterView* FindMasterViewByID(int masterViewId) const noexcept;
    model::CLineView* FindLineViewByIDs(int masterViewId, int lineViewId) const noexcept;
    // The line view of lineId in the master view of masterId, from the front
    // or from the back (GUID_NULL: the header or the closing row).
    model::CLineView* FindLineViewByGUIDs(const GUID& masterId, const GUID& lineId) const noexcept;
    model::CLineView* FindLastLineViewByGUIDs(const GUID& masterId, const GUID& lineId) const noexcept;
    model::SCellView* FindCellViewByIDs(int masterViewId, int lineViewId, int viewCellId) const noexcept;
    // Each value x zoom / 100, rounded.
    void ScaleRect(RECT* rect) const noexcept;

    // The form's master of a master view; true when it exists. With out
    // given, out receives it with one reference.
    bool GetMasterObject(const model::CMasterView* masterView, IMaster** out) const noexcept;
    bool GetMasterObjectByID(int masterViewId, IMaster** out) const noexcept;
    // The root line of the master's line set, with one reference.
    bool GetDataSet(const model::CMasterView* masterView, ILine** out) const noexcept;
    // The line IDs the master view of masterId shows: the root line's first
    // when the master view shows it, then every sub-line at every depth.
    void CollectLineIDs(std::vector<GUID>& out, const GUID& masterId) const;
    // The data line of lineId in the master's line set; out untouched when
    // there is none.
    void GetLineObject(const model::CMasterView* masterView, ILine** out, const GUID& lineId) const noexcept;
    // GetLineObject with every master view in turn until out is set; the
    // caller passes out null.
    void FindLineObject(ILine** out, const GUID& lineId) const noexcept;

    // ---- types, refresh and changes ---------------------------------------

    // The table type manager of the view, or null.
    kv::ComPtr<ITableFormViewTypeManager> TableTypeManager() const noexcept;

    // Brings the model into line with the form and the view types (flags:
    // RefreshFlags); the header and closing rows it makes go into the
    // changes' lines to lay out.
    void RefreshModel(int flags, SPendingChanges* changes) noexcept;
    // Fills a line view's cells and grid from its type and its line (null:
    // the line of the line view's ID, looked up; none for header rows).
    bool BuildLineView(ILine* line, ILineTblViewTypeInfo* type, model::CLineView* lineView) noexcept;
    // Refills every shown data row from its type and its line, keeping the
    // rows and their IDs: after it the model is as new (Init, UpdateContent).
    void RebuildLineContents() noexcept;

    // One change item into the pending record; answers true for the
    // views-refresh item that ends a batch.
    bool CollectChange(IEventItem* item) noexcept;
    // Reads a batch; when it holds a views-refresh item, applies what was
    // collected and empties the record.
    void OnChangeBatch(IChangeContext* events) noexcept;
    void ApplyPendingChanges() noexcept;
    SPendingChanges& PendingChanges() noexcept { return pending_; }

    // The text a cell view shows for a data cell of a line: the cell's
    // text, or for data cell 13 of a line named "Трудозатраты рабочих" the
    // product of its "TotalPrice" and "Rate". False when the line has no
    // such cell or its text cannot be read.
    bool GetDataCellText(ILine* line, int dataCellId, std::u16string& text) const noexcept;
    HRESULT GetLineCellDouble(ILine* line, const char16_t* cellName, double* value) const noexcept;
    HRESULT GetLineName(ILine* line, BSTR* name) const noexcept;

    // The index of an equal font record, appended when new; 0 when the
    // cache is full (kMaxCachedFonts records).
    uint16_t FindOrAddFont(const model::FontRecord& font);
    model::CFontCache& FontCache() noexcept { return fontCache_; }
    const model::CFontCache& FontCache() const noexcept { return fontCache_; }

    // Pending view type choices of new masters and lines.
    void AddMasterTypeChoice(const GUID& master, const GUID& masterViewType);
    bool TakeMasterTypeChoice(const GUID& master, GUID* masterViewType) noexcept;
    void AddLineTypeChoice(const GUID& key1, const GUID& key2, const GUID& value1, const GUID& value2);
    bool TakeLineTypeChoice(const GUID& key1, const GUID& key2, GUID* value1, GUID* value2) noexcept;

    // ---- layout (TableFormViewLayout.cpp) ----------------------------------

    // Lays one line view out; the change of its pixel height.
    int LayoutLine(model::CLineView* lineView, bool rewrap) noexcept;
    void LayoutAllLines(bool rewrap) noexcept;
    // The table width in 0.01 mm: the print engine's paper width less its
    // user margins when fitting to paper, else the line width.
    int GetLayoutWidth() const noexcept;
    // The content size in pixels at the zoom.
    SIZE GetContentSize() const noexcept;

    // ---- geometry (TableFormViewGeometry.cpp), content pixels --------------

    // In the pixels of device (null: the model's measure, the screen's).
    void GetMetrics(STableMetrics* out, const model::CTextMeasure* device = nullptr) const noexcept;
    // Rectangles at the zoom; false (out untouched) when there is none.
    bool GetMasterRect(int masterViewId, RECT* out) const noexcept;
    bool GetLineRect(int masterViewId, int lineViewId, RECT* out) const noexcept;
    bool GetCellRect(int masterViewId, int lineViewId, int viewCellId, RECT* out) const noexcept;
    bool GetCellEditRect(int viewCellId, int lineViewId, int masterViewId, RECT* out) const noexcept;
    bool LineAtY(int y, int* masterViewId, int* lineViewId) const noexcept;
    bool MasterAtY(int y, int* masterViewId) const noexcept;
    bool CellAtPoint(int x, int y, int* masterViewId, int* lineViewId, int* viewCellId) const noexcept;
    bool HitTest(int x, int y, STableHit* hit) const noexcept;
    // Keys VK_LEFT, VK_UP (backwards), VK_RIGHT, VK_DOWN (forwards); -1 for
    // none.
    int NeighbourMaster(int key, int masterViewId) const noexcept;
    int NeighbourLine(int lineViewId, int masterViewId, int key) const noexcept;
    int NeighbourCell(int masterViewId, int lineViewId, int viewCellId, int key, int x, int y) const noexcept;
    int FirstCellOfLine(int masterViewId, int lineViewId) const noexcept;
    // A cell's grid rectangle in row pixels at the zoom.
    RECT CellRowRect(const model::CLineView& row, const model::SCellView& cell) const noexcept;

    // ---- selection (TableSelection.h, TableFormView.cpp) ---------------------

    CTableSelection& Selection() noexcept { return selection_; }
    const CTableSelection& Selection() const noexcept { return selection_; }
    // Whether the item lies in the header row (the first line view) of its
    // master view; false when its master or line is not given or missing.
    bool IsHeaderLine(const SSelItem& item) const noexcept;
    // Whether the view's data form holds a single master (form flags bit 0).
    bool IsSingleMasterForm() const noexcept;
    // ---- printing (TablePrintPlan.cpp) -----------------------------------

    // The page plan of Print or Preview from the print engine's paper and
    // margins: E_FAIL without an engine or when the margins leave no room to
    // print (the page-column count divides by the printable width).
    HRESULT BuildPrintPlan(bool selectionOnly, STablePrintPlan& plan) const;
    // The selection as printing sees it: its kind (3 one line, 4 several
    // lines) and whether it holds the line item (master, line, -1).
    virtual int PrintedSelectionKind() const noexcept { return int(selection_.Kind()); }
    virtual bool PrintsSelectedLine(int masterViewId, int lineViewId) const noexcept
    {
        return selection_.IsSelected(SSelItem{masterViewId, lineViewId, -1});
    }

    // ---- settings -----------------------------------------------------------

    bool IsModified() const noexcept { return modified_; }
    void SetModified(bool modified) noexcept { modified_ = modified; }
    bool GetFitToPaper() const noexcept { return fitToPaper_; }
    void SetFitToPaper(bool fit) noexcept { fitToPaper_ = fit; }
    int GetLineWidth() const noexcept { return lineWidth_; }
    void SetLineWidth(int width) noexcept { lineWidth_ = width; }
    // Left, top, right, bottom in 0.01 mm.
    const RECT& GetMargins() const noexcept { return margins_; }
    void SetMargins(const RECT& margins) noexcept { margins_ = margins; }
    bool GetReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool readOnly) noexcept { readOnly_ = readOnly; }
    bool GetLevelMarks() const noexcept { return levelMarks_; }
    void SetLevelMarks(bool marks) noexcept { levelMarks_ = marks; }
    IPrintEngine* PrintEngine() const noexcept { return printEngine_.Get(); }
    void SetPrintEngine(IPrintEngine* engine) noexcept { printEngine_ = engine; }

private:
    int NextMasterViewID() const noexcept;
    // A new master view for a master of the form, or null when its master or
    // its master view type cannot be found.
    std::unique_ptr<model::CMasterView> MakeMasterView(IForm* form, const GUID& masterId,
                                                       ITableFormViewTypeManager* types);
    void RefreshLines(model::CMasterView& masterView, ITableFormViewTypeManager* types, bool rereadLevels,
                      SPendingChanges* changes);
    std::unique_ptr<model::CLineView> MakeLineView(model::CMasterView& masterView, const GUID& lineId, int id,
                                                   IMasterTblViewTypeInfo* masterType,
                                                   ITableFormViewTypeManager* types);

    const kit::SPlanWay& plan_;
    model::CTextMeasure& measure_;
    CTableScreen* screen_ = nullptr;
    int zoom_ = 100;
    std::vector<std::unique_ptr<model::CMasterView>> masterViews_;
    model::CFontCache fontCache_;
    SPendingChanges pending_;
    struct MasterTypeChoice {
        GUID master;
        GUID masterViewType;
    };
    struct LineTypeChoice {
        GUID key1, key2, value1, value2;
    };
    std::vector<MasterTypeChoice> masterChoices_;
    std::vector<LineTypeChoice> lineChoices_;
    kv::ComPtr<IPrintEngine> printEngine_;
    bool modified_ = true;
    bool fitToPaper_ = true;
    int lineWidth_ = 0;
    bool levelMarks_ = true;
    RECT margins_{1000, 1000, 1000, 1000};
    bool readOnly_ = false;
    CTableSelection selection_;
};

}  // namespace tavrin
