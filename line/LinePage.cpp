// The line's property page.
#include "LinePage.h"

#include "common/ui/CellListCtrl.h"
#include "common/ui/CellListPage.h"
#include "idl/QMDataSetLibrary.h"

#include <kvwin/commctrl.h>

namespace ostrel {

namespace {

const common::CellListPageDialog kDialog(u"Ячейки:", 28, kCellListClass, CLinePage::IDC_CELLS, 90);

}  // namespace

// Registered in the constructor because the template names this window class: a dialog cannot be
// created while a control's class is unknown.
CLinePage::CLinePage() noexcept { common::RegisterCellListClass(Instance(), kCellListClass); }

const KvDialogTemplate& CLinePage::DialogTemplate() noexcept { return kDialog.dialog; }

void CLinePage::OnInitDialog() noexcept
{
    CenterWindow();
    // Only the first object that yields an ILine is shown; with several lines selected the rest
    // are ignored, and with none the list is not filled.
    for (auto& object : m_objects) {
        kv::ComPtr<ILine> line;
        if (!object || FAILED(object->QueryInterface(ILine::iid, line.PutVoid())) || !line)
            continue;
        kv::ComPtr<IEnumCell> cells;
        line->GetCellEnum(&cells);
        common::ShowCells(GetDlgItem(IDC_CELLS), cells.Get());
        return;
    }
}

bool CLinePage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        // TRUE from WM_INITDIALOG lets the system give the first control the default focus.
        result = TRUE;
        return true;
    case WM_STYLECHANGING:
        return kv::win::KeepControlParentStyle(wParam, lParam, result);
    default:
        return false;
    }
}

}  // namespace ostrel
