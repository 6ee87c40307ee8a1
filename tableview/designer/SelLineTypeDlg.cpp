// The line type selection dialog.
#include "designer/SelLineTypeDlg.h"

namespace tavrin::designer {

// Lists the line view types of the master view type m_context2 that pass the category filter. The
// category belongs to the data line type, so each view is followed to that type before it is
// tested. The base class calls FillTypes and then UpdateCreateButton on each refill, and
// DataTypeOf when the user confirms.
void CSelLineTypeDlg::FillTypes() noexcept
{
    HWND list = List();
    const int remembered = SelectedPosition(list, ListKind::List);
    Reset(list, ListKind::List);
    m_typeIds.clear();
    const GUID chosen = ChosenCategory();
    bool preselected = false;
    try {
        kv::ComPtr<IMasterTblViewTypeInfo> masterView;
        kv::ComPtr<IMasterTypeInfo> master;
        GUID dataMaster{};
        if (!m_views || !m_types || FAILED(m_views->GetMasterViewTypeInfo(m_context2, &masterView)) || !masterView ||
            FAILED(masterView->GetDataMasterTypeID(&dataMaster)) ||
            FAILED(m_types->GetMasterTypeInfo(dataMaster, &master)) || !master)
            return;
        CAUUID viewIds{};
        if (FAILED(masterView->GetLineViewTypeIDs(&viewIds)))
            return;
        for (const GUID& viewId : TakeIds(viewIds)) {
            kv::ComPtr<ILineTblViewTypeInfo> view;
            GUID dataLine{};
            if (FAILED(masterView->GetLineViewTypeInfo(viewId, &view)) || !view ||
                FAILED(view->GetDataLineTypeID(&dataLine)) || dataLine == GUID_NULL)
                continue;
            kv::ComPtr<ILineTypeInfo> line;
            if (FAILED(m_types->GetLineTypeInfo(dataLine, &line)) || !line)
                continue;
            GUID category{};
            // The category is read only when a filter is set, so under "<Все>" a type whose
            // category cannot be read is still listed.
            if (chosen != GUID_NULL && (FAILED(line->GetCategoryID(&category)) || !PassesFilter(chosen, category)))
                continue;
            GUID id{};
            const int at = AddType(view.Get(), &id);
            if (at >= 0 && m_context1 != GUID_NULL && id == m_context1) {
                Select(list, ListKind::List, at);
                // Later refills then keep the user's own selection. If the filter hides the type,
                // the ID stays and is used by the first refill that lists it.
                m_context1 = GUID_NULL;  // used once
                preselected = true;
            }
        }
    } catch (...) {
    }
    if (!preselected)
        SelectRemembered(list, ListKind::List, remembered);
}

GUID CSelLineTypeDlg::DataTypeOf(const GUID& viewTypeID) noexcept
{
    kv::ComPtr<ILineTblViewTypeInfo> view;
    GUID dataLine = GUID_NULL;
    if (m_views && SUCCEEDED(m_views->GetLineViewTypeInfo(m_context2, viewTypeID, &view)) && view &&
        FAILED(view->GetDataLineTypeID(&dataLine)))
        dataLine = GUID_NULL;
    return dataLine;
}

void CSelLineTypeDlg::UpdateCreateButton() noexcept
{
    EnableWindow(GetDlgItem(IDOK), SelectedPosition(List(), ListKind::List) >= 0);
}

}  // namespace tavrin::designer
