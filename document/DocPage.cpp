// The document's default property page.
#include "DocPage.h"

#include "common/ui/CellListCtrl.h"
#include "common/ui/CellListPage.h"
#include "idl/QMDocumentLibrary.h"

#include <kvwin/commctrl.h>

#include <cstdio>

namespace doc {

namespace {

// The list's window class and control ID given here must match the class registered in the
// constructor and the ID that OnInitDialog looks up.
const common::CellListPageDialog kDialog(u"Свойства:", 36, kDocPropListClass, CDocPage::IDC_PROPERTIES, 95);

}  // namespace

// The class has to be registered before the dialog is created, because creating a dialog fails if
// its template names an unknown control class.
CDocPage::CDocPage() noexcept { common::RegisterCellListClass(Instance(), kDocPropListClass); }

const KvDialogTemplate& CDocPage::DialogTemplate() noexcept { return kDialog.dialog; }

HRESULT CDocPage::Apply() noexcept
{
    std::printf("%s: Message: %s\n", "General", "document page applied");
    // Flushed so the line appears at once even when output is buffered.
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
    // Without a first object the page still opens, with nothing passed to the list.
    if (m_objects.empty() || !m_objects.front())
        return;
    kv::ComPtr<IQMDocument> document;
    // Objects that are not documents are accepted quietly and leave the list unfilled.
    if (FAILED(m_objects.front()->QueryInterface(IQMDocument::iid, document.PutVoid())) || !document)
        return;
    kv::ComPtr<IEnumProperty> properties;
    document->GetPropertyEnum(&properties);
    HWND list = GetDlgItem(IDC_PROPERTIES);
    common::ShowCells(list, properties.Get());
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
        if (!kv::win::KeepControlParentStyle(wParam, lParam, result))
            result = 1;
        return true;
    // Returning false reports the message as not handled here.
    default:
        return false;
    }
}

}  // namespace doc
