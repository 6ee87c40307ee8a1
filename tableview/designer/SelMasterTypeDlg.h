// CSelMasterTypeDlg ("Создание расчета", dialog 204): the user picks the
// master view type of a new master among those whose data master type the
// data form may hold; the results are the data master type and the master
// view type.
#pragma once

#include "designer/SelTypeDlgBase.h"

namespace tavrin::designer {

class CSelMasterTypeDlg : public CSelTypeDlgBase<CSelMasterTypeDlg> {
public:
    enum : int { IDD = IDD_SEL_MASTER_TYPE, kListId = 204, kDesignerId = 206 };

    // `dataFormTypeID`: the data form's type; `formViewTypeID`: the view's
    // form view type; the results: the data master type and the master view
    // type (zero GUIDs unless "&Создать" chose one).
    CSelMasterTypeDlg(ITypeManager2* types, ITableFormViewTypeManager* views, const GUID& dataFormTypeID,
                      const GUID& formViewTypeID, GUID* dataMasterTypeID, GUID* masterViewTypeID) noexcept
        : CSelTypeDlgBase(types, views, dataFormTypeID, formViewTypeID, dataMasterTypeID, masterViewTypeID)
    {
    }

private:
    friend class CSelTypeDlgBase<CSelMasterTypeDlg>;
    friend class kv::win::DialogImpl<CSelMasterTypeDlg>;

    void Centre() noexcept { CenterWindow(GetParent(m_hWnd)); }
    HRESULT CategoryIds(CAUUID* ids) noexcept { return m_types->GetMasterCategoryIDs(ids); }
    HRESULT CategoryInfo(const GUID& id, ICategoryInfo** info) noexcept
    {
        return m_types->GetMasterCategoryInfo(id, info);
    }
    void FillTypes() noexcept;
    GUID DataTypeOf(const GUID& viewTypeID) noexcept;
    void UpdateCreateButton() noexcept;
};

}  // namespace tavrin::designer
