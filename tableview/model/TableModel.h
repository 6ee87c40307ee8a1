// The table view's model without the plan: the master views it shows with
// their rows and cells, the lookups of model elements by ID and by GUID, the
// font cache, the layout (TableLayout.cpp), the geometry (TableGeometry.cpp),
// the page plan cut from a printable size (TablePrintPlan.cpp) and the view's
// settings. It reads nothing of the plan: the view's plan source
// (source/TableFormView.h) owns it, fills it from the form, the lines and the
// view types, and answers the paper and the printed selection it asks for
// (CTablePaper).
#pragma once

#include "model/FontCache.h"
#include "model/MasterView.h"
#include "model/TablePrintPlan.h"
#include "model/TextMeasure.h"

#include <kvcom/types.h>

#include <memory>
#include <vector>

namespace tavrin {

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

// What the model asks of its plan source: the print engine's paper and the
// rows printing the selection prints.
class CTablePaper {
public:
    // The paper width and the user margins in 0.01 mm; false when there are
    // none (no engine, a failure).
    virtual bool PaperWidth(int* width) const noexcept = 0;
    virtual bool UserMargins(RECT* margins) const noexcept = 0;
    // Whether printing the selection prints a row.
    virtual bool PrintsSelectedLine(int masterViewId, int lineViewId) const noexcept = 0;

protected:
    ~CTablePaper() = default;
};

class CTableModel {
public:
    // The measure of texts and lengths and the paper (null: none, the
    // defaults below) outlive the model: the view object owns them.
    explicit CTableModel(model::CTextMeasure& measure, const CTablePaper* paper = nullptr) noexcept
        : measure_(measure), paper_(paper)
    {
    }
    CTableModel(const CTableModel&) = delete;
    CTableModel& operator=(const CTableModel&) = delete;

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

    // The index of an equal font record, appended when new; 0 when the
    // cache is full (kMaxCachedFonts records).
    uint16_t FindOrAddFont(const model::FontRecord& font);
    model::CFontCache& FontCache() noexcept { return fontCache_; }
    const model::CFontCache& FontCache() const noexcept { return fontCache_; }

    // ---- layout (TableLayout.cpp) -------------------------------------------

    // Lays one line view out; the change of its pixel height.
    int LayoutLine(model::CLineView* lineView, bool rewrap) noexcept;
    void LayoutAllLines(bool rewrap) noexcept;
    // The table width in 0.01 mm: the paper width less the user margins when
    // fitting to paper (each as the paper gives it, else A4 portrait and
    // 20 mm), else the line width.
    int GetLayoutWidth() const noexcept;
    // The content size in pixels at the zoom.
    SIZE GetContentSize() const noexcept;

    // ---- geometry (TableGeometry.cpp), content pixels -------------------------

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

    // ---- printing (TablePrintPlan.cpp) -----------------------------------------

    // The page plan of the printable rows for a printable size in 0.01 mm
    // (both above 0: the page-column count divides by the width); with
    // selectionOnly only the rows the paper's PrintsSelectedLine names (none
    // without a paper: the model holds no selection).
    STablePrintPlan PlanPages(int printableWidth, int printableHeight, bool selectionOnly) const;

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

private:
    model::CTextMeasure& measure_;
    const CTablePaper* paper_;
    int zoom_ = 100;
    std::vector<std::unique_ptr<model::CMasterView>> masterViews_;
    model::CFontCache fontCache_;
    bool modified_ = true;
    bool fitToPaper_ = true;
    int lineWidth_ = 0;
    bool levelMarks_ = true;
    RECT margins_{1000, 1000, 1000, 1000};
    bool readOnly_ = false;
};

}  // namespace tavrin
