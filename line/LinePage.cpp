// The line's property page.
#include "LinePage.h"

#include "common/ui/CellListCtrl.h"
#include "idl/QMDataSetLibrary.h"

#include <kvwin/commctrl.h>

namespace ostrel {

namespace {

const KvDialogItem kItems[] = {
    {u"STATIC", u"Ячейки:", WORD(-1), WS_CHILD | WS_VISIBLE, 0, 5, 5, 28, 8},
    {kCellListClass, u"", CLinePage::IDC_CELLS,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 5, 15, 265, 90},
};

const KvDialogTemplate kTemplate{WS_CHILD | DS_SETFONT, 0, 0, 0, 276, 161, nullptr, nullptr, 8, u"MS Shell Dlg",
                                 kItems, int(std::size(kItems))};

}  // namespace

CLinePage::CLinePage() noexcept { common::RegisterCellListClass(Instance(), kCellListClass); }

const KvDialogTemplate& CLinePage::DialogTemplate() noexcept { return kTemplate; }

void CLinePage::OnInitDialog() noexcept
{
    CenterWindow();
    for (auto& object : m_objects) {
        kv::ComPtr<ILine> line;
        if (!object || FAILED(object->QueryInterface(ILine::iid, line.PutVoid())) || !line)
            continue;
        kv::ComPtr<IEnumCell> cells;
        line->GetCellEnum(&cells);
        HWND list = GetDlgItem(IDC_CELLS);
        SendMessageW(list, common::CLM_SETCELLS, reinterpret_cast<WPARAM>(cells.Get()), 0);
        SendMessageW(list, common::CLM_REFRESH, 0, 0);
        return;
    }
}

bool CLinePage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    case WM_STYLECHANGING:
        if (wParam != WPARAM(GWL_EXSTYLE) || !lParam)
            return false;
        // The frame's keyboard navigation enters the page.
        reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew |= WS_EX_CONTROLPARENT;
        result = 0;
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel
