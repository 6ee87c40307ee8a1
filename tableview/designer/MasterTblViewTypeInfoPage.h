// CMasterTblViewTypeInfoPage (QMTableMasterViewTypeInfoPropPage, dialog
// 223): the page of a master view type: its name, data master type, lines
// property, root flag and its line view types (added, deleted, shown).
#pragma once

#include "designer/TypeInfoPageBase.h"

namespace tavrin::designer {

class CMasterTblViewTypeInfoPage
    : public CTypeInfoPageBase<CMasterTblViewTypeInfoPage, IMasterTblViewTypeInfo> {
public:
    enum : int {
        IDD = IDD_MASTER_VIEW_PAGE,
        IDC_LINE_VIEWS = 208,
        IDC_DATA_MASTER = 219,
        IDC_PROPERTY = 220,
        IDC_ROOT = 221,
        IDC_LINES_PLACE = 213,
        IDC_DATA_MASTER_PLACE = 225,
    };
    static constexpr bool kStopWithoutType = true;

protected:
    ~CMasterTblViewTypeInfoPage() override = default;

private:
    friend class CTypeInfoPageBase<CMasterTblViewTypeInfoPage, IMasterTblViewTypeInfo>;

    void OnInit() noexcept;
    void Fill() noexcept;
    bool OnPageCommand(WORD id, WORD code, HWND from, LRESULT& result) noexcept;

    void FillProperties() noexcept;
    void FillLineViews() noexcept;
    // The line view type behind the chosen entry; false when none.
    bool ChosenLineView(GUID& id) const noexcept;

    std::vector<GUID> m_propertyIds;
    std::vector<GUID> m_lineViewIds;
};

}  // namespace tavrin::designer
