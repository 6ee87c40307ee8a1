// The master type selection dialog.
#include "designer/SelMasterTypeDlg.h"

namespace tavrin::designer {

// Lists the master view types whose data master type is allowed by the data form type m_context1
// and passes the category filter. All master view types are walked and matched against the form
// type's list, because the view types are what the user picks. The base class calls FillTypes and
// then UpdateCreateButton on each refill, and DataTypeOf when the user confirms.
void CSelMasterTypeDlg::FillTypes() noexcept
{
    HWND list = List();
    const int remembered = SelectedPosition(list, ListKind::List);
    Reset(list, ListKind::List);
    m_typeIds.clear();
    const GUID chosen = ChosenCategory();
    try {
        kv::ComPtr<IFormTblViewTypeInfo> formView;
        kv::ComPtr<IFormTypeInfo> form;
        // The form view type is only required to exist; its contents do not affect the list. If
        // either lookup fails, the list stays empty.
        if (!m_views || !m_types || FAILED(m_views->GetFormViewTypeInfo(m_context2, &formView)) || !formView ||
            FAILED(m_types->GetFormTypeInfo(m_context1, &form)) || !form)
            return;
        CAUUID allowed{};
        if (FAILED(form->GetMasterTypeIDs(&allowed)))
            return;
        const std::vector<GUID> masters = TakeIds(allowed);
        CAUUID viewIds{};
        if (FAILED(m_views->GetMasterViewTypeIDs(&viewIds)))
            return;
        for (const GUID& viewId : TakeIds(viewIds)) {
            kv::ComPtr<IMasterTblViewTypeInfo> view;
            GUID dataMaster{};
            // Several view types may share one data master type; each of them gets its own entry.
            if (FAILED(m_views->GetMasterViewTypeInfo(viewId, &view)) || !view ||
                FAILED(view->GetDataMasterTypeID(&dataMaster)) || dataMaster == GUID_NULL ||
                !Contains(masters, dataMaster))
                continue;
            kv::ComPtr<IMasterTypeInfo> master;
            if (FAILED(m_types->GetMasterTypeInfo(dataMaster, &master)) || !master)
                continue;
            GUID category{};
            if (chosen != GUID_NULL && (FAILED(master->GetCategoryID(&category)) || !PassesFilter(chosen, category)))
                continue;
            GUID id{};
            AddType(view.Get(), &id);
        }
    } catch (...) {
    }
    SelectRemembered(list, ListKind::List, remembered);
}

GUID CSelMasterTypeDlg::DataTypeOf(const GUID& viewTypeID) noexcept
{
    kv::ComPtr<IMasterTblViewTypeInfo> view;
    GUID dataMaster = GUID_NULL;
    if (m_views && SUCCEEDED(m_views->GetMasterViewTypeInfo(viewTypeID, &view)) && view &&
        FAILED(view->GetDataMasterTypeID(&dataMaster)))
        dataMaster = GUID_NULL;
    return dataMaster;
}

void CSelMasterTypeDlg::UpdateCreateButton() noexcept
{
    // Depends on the list having entries, not on a selection, so OnCommand must cope with IDOK
    // when nothing is selected.
    EnableWindow(GetDlgItem(IDOK), Count(List(), ListKind::List) > 0);
}

}  // namespace tavrin::designer
