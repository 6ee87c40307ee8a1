// The table view's plan source: it owns the table model (model/TableModel.h)
// and fills it from the plan, and answers the model's paper (CTablePaper). It
// holds the way from the model's elements to the data form's masters, line
// sets and lines (the view's way to the plan, its site and data form, is the
// view object's, kit/PlanWay.h, handed over); the refresh of the model from
// the form and the view types (TableFormViewRefresh.cpp), the change items
// collected between refreshes (TableFormViewChanges.cpp), the print engine's
// paper and page plan, and the selection. Every host object obtained on the
// way is released before a call returns; only out-parameters keep a
// reference. What an applied change batch means for the screen goes to the
// CTableScreen it is given (the view object around it, TableViewObject.h).
#pragma once

#include "TableSelection.h"
#include "TableViewColumns.h"
#include "idl/FormView.h"
#include "idl/Host.h"
#include "idl/QMTableFormViewLibrary.h"
#include "kit/PlanWay.h"
#include "model/PendingChanges.h"
#include "model/TableModel.h"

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

class CTableFormView : public CTablePaper, public CViewColumnSource {
public:
    // The way to the plan and the measure of texts and lengths outlive the
    // model: the view object owns them.
    CTableFormView(const kit::SPlanWay& plan, model::CTextMeasure& measure) noexcept
        : model_(measure, this), plan_(plan)
    {
    }
    CTableFormView(const CTableFormView&) = delete;
    CTableFormView& operator=(const CTableFormView&) = delete;
    virtual ~CTableFormView() = default;

    // The model it fills.
    CTableModel& Model() noexcept { return model_; }
    const CTableModel& Model() const noexcept { return model_; }

    // The site, the data form and the view type manager of the view.
    const kit::SPlanWay& Plan() const noexcept { return plan_; }
    // Where applied changes are shown (null: nowhere); it outlives the model's
    // use of it.
    void SetScreen(CTableScreen* screen) noexcept { screen_ = screen; }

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
    kv::ComPtr<ITableFormViewTypeManager> TableTypeManager() const noexcept override;
    // What the CSV export's columns ask (CViewColumnSource): the plan's type
    // manager (null without one) and the model's master views in turn.
    kv::ComPtr<ITypeManager2> PlanTypeManager() const noexcept override;
    size_t ShownMasterCount() const noexcept override;
    GUID ShownMasterType(size_t index) const noexcept override;
    bool GetShownMasterLines(size_t index, ILine** root) const noexcept override;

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

    // Pending view type choices of new masters and lines.
    void AddMasterTypeChoice(const GUID& master, const GUID& masterViewType);
    bool TakeMasterTypeChoice(const GUID& master, GUID* masterViewType) noexcept;
    void AddLineTypeChoice(const GUID& key1, const GUID& key2, const GUID& value1, const GUID& value2);
    bool TakeLineTypeChoice(const GUID& key1, const GUID& key2, GUID* value1, GUID* value2) noexcept;

    // ---- selection (TableSelection.h, TableFormView.cpp) ---------------------

    CTableSelection& Selection() noexcept { return selection_; }
    const CTableSelection& Selection() const noexcept { return selection_; }
    // Whether the item lies in the header row (the first line view) of its
    // master view; false when its master or line is not given or missing.
    bool IsHeaderLine(const SSelItem& item) const noexcept;
    // Whether the view's data form holds a single master (form flags bit 0).
    bool IsSingleMasterForm() const noexcept;
    // ---- printing and paper (TableFormView.cpp) --------------------------------

    // The page plan of Print or Preview from the print engine's paper and
    // margins: E_FAIL without an engine or when the margins leave no room to
    // print (the page-column count divides by the printable width).
    HRESULT BuildPrintPlan(bool selectionOnly, STablePrintPlan& plan) const;
    // The selection as printing sees it: its kind (3 one line, 4 several
    // lines) and whether it holds the line item (master, line, -1).
    virtual int PrintedSelectionKind() const noexcept { return int(selection_.Kind()); }
    bool PrintsSelectedLine(int masterViewId, int lineViewId) const noexcept override
    {
        return selection_.IsSelected(SSelItem{masterViewId, lineViewId, -1});
    }
    // The print engine's paper width and user margins.
    bool PaperWidth(int* width) const noexcept override;
    bool UserMargins(RECT* margins) const noexcept override;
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

    CTableModel model_;
    const kit::SPlanWay& plan_;
    CTableScreen* screen_ = nullptr;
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
    CTableSelection selection_;
};

}  // namespace tavrin
