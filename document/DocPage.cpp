// The document's default property page.
#include "DocPage.h"

#include "common/ui/CellListCtrl.h"
#include "idl/QMDocumentLibrary.h"

#include <kvwin/commctrl.h>

#include <cstdio>

namespace doc {

namespace {

const KvDialogItem kItems[] = {
    {u"STATIC", u"Свойства:", WORD(-1), WS_CHILD | WS_VISIBLE, 0, 5, 5, 36, 8},
    {kDocPropListClass, u"", CDocPage::IDC_PROPERTIES,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 5, 15, 265, 95},
};

const KvDialogTemplate kTemplate{WS_CHILD | DS_SETFONT, 0, 0, 0, 276, 161, nullptr, nullptr, 8, u"MS Shell Dlg",
                                 kItems, int(std::size(kItems))};

}  // namespace

CDocPage::CDocPage() noexcept { common::RegisterCellListClass(Instance(), kDocPropListClass); }

const KvDialogTemplate& CDocPage::DialogTemplate() noexcept { return kTemplate; }

HRESULT CDocPage::Apply() noexcept
{
    std::printf("%s: Message: %s\n", "General", "document page applied");
    std::fflush(stdout);
    if (m_objects.empty())
        return S_FALSE;
    kv::ComPtr<IQMDocument> document;
    if (m_objects.front())
        m_objects.front()->QueryInterface(IQMDocument::iid, document.PutVoid());
    return S_OK;
}

void CDocPage::OnInitDialog() noexcept
{
    CenterWindow();
    if (m_objects.empty() || !m_objects.front())
        return;
    kv::ComPtr<IQMDocument> document;
    if (FAILED(m_objects.front()->QueryInterface(IQMDocument::iid, document.PutVoid())) || !document)
        return;
    kv::ComPtr<IEnumProperty> properties;
    document->GetPropertyEnum(&properties);
    HWND list = GetDlgItem(IDC_PROPERTIES);
    SendMessageW(list, common::CLM_SETCELLS, reinterpret_cast<WPARAM>(properties.Get()), 0);
    SendMessageW(list, common::CLM_REFRESH, 0, 0);
    SetFocus(list);
}

bool CDocPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    case WM_STYLECHANGING:
        if (wParam == WPARAM(GWL_EXSTYLE) && lParam) {
            // The frame's keyboard navigation enters the page.
            reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew |= WS_EX_CONTROLPARENT;
            result = 0;
        } else {
            result = 1;
        }
        return true;
    default:
        return false;
    }
}

}  // namespace doc
