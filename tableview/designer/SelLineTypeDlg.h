// CSelLineTypeDlg ("Создание строки", dialog 206): the user picks the line
// view type of a new line among the line view types of the master view
// type of the master that receives it; the results are the data line type
// and the line view type. A pre-selected line view type is selected once.
#pragma once

#include "designer/SelTypeDlgBase.h"

namespace tavrin::designer {

class CSelLineTypeDlg : public CSelTypeDlgBase<CSelLineTypeDlg> {
public:
    enum : int { IDD = IDD_SEL_LINE_TYPE, kListId = 208, kDesignerId = 207 };

    // `preselected`: the line view type to select (zero GUID: none);
    // `masterViewTypeID`: the master view type of the receiving master.
    CSelLineTypeDlg(ITypeManager2* types, ITableFormViewTypeManager* views, const GUID& preselected,
                    const GUID& masterViewTypeID, GUID* dataLineTypeID, GUID* lineViewTypeID) noexcept
        : CSelTypeDlgBase(types, views, preselected, masterViewTypeID, dataLineTypeID, lineViewTypeID)
    {
    }

private:
    friend class CSelTypeDlgBase<CSelLineTypeDlg>;
    friend class kv::win::DialogImpl<CSelLineTypeDlg>;

    void Centre() noexcept { CenterWindow(GetWindow(m_hWnd, GW_OWNER)); }
    HRESULT CategoryIds(CAUUID* ids) noexcept { return m_types->GetLineCategoryIDs(ids); }
    HRESULT CategoryInfo(const GUID& id, ICategoryInfo** info) noexcept
    {
        return m_types->GetLineCategoryInfo(id, info);
    }
    void FillTypes() noexcept;
    GUID DataTypeOf(const GUID& viewTypeID) noexcept;
    void UpdateCreateButton() noexcept;
};

}  // namespace tavrin::designer
