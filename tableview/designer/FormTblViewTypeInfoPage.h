// CFormTblViewTypeInfoPage (QMTableFormViewTypeInfoPropPage, dialog 226):
// the page of a form view type: its name and the data form type it shows.
#pragma once

#include "designer/TypeInfoPageBase.h"

namespace tavrin::designer {

class CFormTblViewTypeInfoPage : public CTypeInfoPageBase<CFormTblViewTypeInfoPage, IFormTblViewTypeInfo> {
public:
    enum : int { IDD = IDD_FORM_VIEW_PAGE, IDC_DATA_FORM = 226, IDC_DATA_FORM_PLACE = 227 };
    static constexpr bool kStopWithoutType = false;

    // The name edit's text read through the ANSI code page.
    std::u16string EditedName() const;

protected:
    ~CFormTblViewTypeInfoPage() override = default;

private:
    friend class CTypeInfoPageBase<CFormTblViewTypeInfoPage, IFormTblViewTypeInfo>;

    void OnInit() noexcept;
    void Fill() noexcept;
    bool OnPageCommand(WORD id, WORD code, HWND from, LRESULT& result) noexcept;
};

}  // namespace tavrin::designer
