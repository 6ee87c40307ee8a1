// The form view type page.
#include "designer/FormTblViewTypeInfoPage.h"

#include "kit/PopupListChoice.h"

namespace tavrin::designer {

// Fills the dialog page of a form view type and writes the choice made in its form type combo box
// back to the type. Fill shows the name and offers the form types known to m_types, with the first
// stored ID as the current one. OnPageCommand replaces the stored IDs with the chosen one.
std::u16string CFormTblViewTypeInfoPage::EditedName() const { return kit::ThroughAnsi(NameText()); }

void CFormTblViewTypeInfoPage::OnInit() noexcept
{
    static const int kGoto[] = {ID_TYPE_GOTO, -1};
    CreateToolbarAt(IDC_DATA_FORM_PLACE, IDC_TOOLBAR_FIRST, kGoto);
}

void CFormTblViewTypeInfoPage::Fill() noexcept
{
    if (!m_edited)
        return;
    ShowName();
    GUID current = GUID_NULL;
    CAUUID forms{};
    if (SUCCEEDED(m_edited->GetDataFormTypeIDs(&forms))) {
        const std::vector<GUID> ids = TakeIds(forms);
        // A type without form IDs leaves current at GUID_NULL.
        if (!ids.empty())
            current = ids.front();
    }
    FillDataTypes(
        IDC_DATA_FORM, current, [this](CAUUID* ids) { return m_types->GetFormTypeIDs(ids); },
        [this](const GUID& id, GUID* typeId, BSTR* typeName) {
            kv::ComPtr<IFormTypeInfo> info;
            return SUCCEEDED(m_types->GetFormTypeInfo(id, &info)) && info && SUCCEEDED(info->GetTypeID(typeId)) &&
                   SUCCEEDED(info->GetTypeName(typeName));
        });
    SendMessageW(GetDlgItem(IDC_TOOLBAR_FIRST), TB_ENABLEBUTTON, ID_TYPE_GOTO, FALSE);
}

bool CFormTblViewTypeInfoPage::OnPageCommand(WORD id, WORD code, HWND, LRESULT& result) noexcept
{
    result = 0;
    if (id == ID_TYPE_GOTO)
        return true;  // always disabled
    if (id != IDC_DATA_FORM || code != CBN_SELENDOK)
        return false;
    GUID chosen{};
    if (!ChosenDataType(IDC_DATA_FORM, chosen))
        return true;
    CAUUID forms{};
    // TakeIds copies the IDs before the loop starts, so deleting them from the type does not
    // disturb the walk. The old ones go first, so that the chosen ID becomes the first one, which
    // Fill reads.
    if (SUCCEEDED(m_edited->GetDataFormTypeIDs(&forms))) {
        for (const GUID& old : TakeIds(forms))
            m_edited->DeleteDataFormTypeID(old);
    }
    m_edited->AddDataFormTypeID(chosen);
    return true;
}

}  // namespace tavrin::designer
