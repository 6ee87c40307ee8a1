// The change items a table view hears from the host's event service: kept
// per kind until a batch carries the views-refresh item, then applied to the
// model and the screen together.
#include "source/TableFormView.h"

#include <kvcom/ptr.h>
#include <kvwin/windows.h>

namespace tavrin {

using model::CLineView;
using model::CMasterView;
using model::SCellView;

// Sorts one item into the pending record by its kind. Masters and lines are kept by their GUIDs,
// because their views may not exist before the refresh; changed cells are kept by view IDs,
// because only a cell already shown needs new text. An exception while storing drops the item and
// answers false.
bool CTableFormView::CollectChange(IEventItem* item) noexcept
{
    if (!item)
        return false;
    try {
        int kind = 0;
        if (FAILED(item->GetKind(&kind)))
            return false;
        // Tested before the form ID is read, so this kind ends a batch whatever form it names.
        if (kind == EK_VIEWS_REFRESH)
            return true;
        GUID formId{};
        if (FAILED(item->GetFormID(&formId)) || formId != plan_.dataFormID)
            return false;
        GUID masterId{}, propertyId{}, objectId{};
        item->GetMasterID(&masterId);
        item->GetPropertyID(&propertyId);
        item->GetObjectID(&objectId);
        const CMasterView* masterView = model_.FindMasterView(masterId);
        // A master can hold other properties than the one whose lines the view shows; changes to
        // those must not touch the rows.
        const bool linesOfShownMaster = masterView && propertyId == masterView->linesPropertyId;
        switch (kind) {
        case EK_MASTER_INSERTED:
            // The record holds pairs of GUIDs; for a master the second one stays zero.
            pending_.insertedMasters.insert({masterId, GUID{}});
            break;
        case EK_MASTER_REMOVED:
            if (masterView)
                pending_.removedMasters.insert({masterId, GUID{}});
            break;
        case EK_CELL_CHANGED: {
            if (!linesOfShownMaster)
                break;
            const CLineView* lineView = masterView->FindLineView(objectId);
            int dataCell = 0;
            if (!lineView || FAILED(item->GetCode(&dataCell)))
                break;
            const int at = lineView->IndexOfCellViewByDataCell(dataCell);
            if (at < 0)
                break;
            // Data cell 13, shown by view cell 4 of line view 7 in master view 0, is stored as {0,
            // 7, 4}. An index into cellViews would go stale if the row were rebuilt before the
            // change is applied.
            pending_.changedCells.insert(
                {masterView->masterViewId, lineView->lineViewId, lineView->cellViews[size_t(at)].GetViewCellID()});
            break;
        }
        case EK_LINE_INSERTED:
        case EK_LINE_CHANGED:
            // A line of a master the view does not show yet is kept: the
            // master may arrive in the same batch.
            if (masterView && !linesOfShownMaster)
                break;
            (kind == EK_LINE_INSERTED ? pending_.insertedLines : pending_.changedLines).insert({masterId, objectId});
            break;
        case EK_LINE_REMOVED:
            if (linesOfShownMaster)
                pending_.removedLines.insert({masterId, objectId});
            break;
        default:
            break;
        }
    } catch (...) {
    }
    return false;
}

// Drains the whole batch before applying, so items that follow the views-refresh item still count.
// A batch without one leaves its items pending, and they are applied together with a later batch
// that has it.
void CTableFormView::OnChangeBatch(IChangeContext* events) noexcept
{
    if (!events)
        return;
    bool refresh = false;
    for (;;) {
        kv::ComPtr<IEventItem> item;
        if (events->Next(&item) != S_OK)
            break;
        if (CollectChange(item.Get()))
            refresh = true;
    }
    if (!refresh)
        return;
    ApplyPendingChanges();
    pending_.Clear();
}

// Works in a fixed order: refresh the model so that new rows exist, note the inserted lines, put
// new texts into changed cells, lay out the noted rows, and last tell the screen. It leaves the
// record filled; OnChangeBatch empties it.
void CTableFormView::ApplyPendingChanges() noexcept
{
    try {
        int flags = 0;
        if (!pending_.insertedMasters.empty())
            flags |= RF_ALL;
        if (!pending_.removedMasters.empty())
            flags |= RF_MASTERS;
        // The flags add up: a removed master (0x1) together with an inserted line (0x2) gives 0x3,
        // so both steps run in one refresh.
        if (!pending_.insertedLines.empty() || !pending_.removedLines.empty())
            flags |= RF_LINES;
        const bool repaintAll = !pending_.changedLines.empty();
        if (repaintAll)
            flags |= RF_LINES | RF_LINE_LEVELS;
        // The record is passed on because the refresh adds its new header and closing rows to
        // linesToLayOut, which is worked off below.
        if (flags)
            RefreshModel(flags, &pending_);
        // Removed rows are not in linesToLayOut, so the height they gave up is missing from
        // heightChange; this flag reports the new size regardless.
        const bool fullLayout =
            !pending_.insertedMasters.empty() || !pending_.removedMasters.empty() || !pending_.removedLines.empty();

        for (const auto& [masterId, lineId] : pending_.insertedLines) {
            CMasterView* masterView = model_.FindMasterView(masterId);
            const CLineView* lineView = masterView ? masterView->FindLineView(lineId) : nullptr;
            if (!lineView)
                continue;
            pending_.linesToLayOut.insert({masterView->masterViewId, lineView->lineViewId, -1});
            kv::ComPtr<ILine> line;
            GetLineObject(masterView, &line, lineId);
            CAUUID subIds{};
            if (!line || FAILED(line->GetSubLineIDs(GUID{}, &subIds, FALSE)))
                continue;
            // An inserted line can bring sub-lines with it; those that have a row are laid out as
            // well.
            for (ULONG i = 0; subIds.pElems && i < subIds.cElems; ++i)
                if (const CLineView* sub = masterView->FindLineView(subIds.pElems[i]))
                    pending_.linesToLayOut.insert({masterView->masterViewId, sub->lineViewId, -1});
            CoTaskMemFree(subIds.pElems);
        }

        for (const auto& [masterViewId, lineViewId, cellViewId] : pending_.changedCells) {
            CMasterView* masterView = model_.FindMasterViewByID(masterViewId);
            CLineView* lineView = masterView ? masterView->FindLineViewByID(lineViewId) : nullptr;
            SCellView* cell = lineView ? lineView->FindCellView(cellViewId) : nullptr;
            // The refresh above may have dropped the row since the change was collected.
            if (!cell)
                continue;
            kv::ComPtr<ILine> line;
            GetLineObject(masterView, &line, lineView->lineId);
            std::u16string text;
            if (line && GetDataCellText(line.Get(), cell->GetDataCellID(), text)) {
                cell->SetText(std::move(text), true);
                pending_.linesToLayOut.insert({masterViewId, lineViewId, -1});
            }
            RECT area{};
            if (screen_ && model_.GetCellRect(masterViewId, lineViewId, cellViewId, &area)) {
                // A RECT excludes its right and bottom edges: 10 to 60 becomes 10 to 61, so pixel
                // column 60 is drawn too.
                area.right += 1;
                area.bottom += 1;
                screen_->ContentChanged(&area);
            }
        }

        int heightChange = 0;
        for (const auto& [masterViewId, lineViewId, unused] : pending_.linesToLayOut) {
            CLineView* lineView = model_.FindLineViewByIDs(masterViewId, lineViewId);
            if (!lineView)
                continue;
            // Hidden rows are laid out as well but add nothing to the content's height: changes of
            // 12 and 6 in shown rows and 20 in a hidden one sum to 18.
            const int change = model_.LayoutLine(lineView, true);
            if (lineView->IsVisible())
                heightChange += change;
        }
        if (screen_ && (heightChange != 0 || fullLayout))
            screen_->ContentSizeChanged();
        if (screen_ && repaintAll)
            screen_->ContentChanged(nullptr);
    } catch (...) {
    }
}

}  // namespace tavrin
