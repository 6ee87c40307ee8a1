// CLineTblViewTypeInfoPage (QMTableLineViewTypeInfoPropPage, dialog 212):
// the page of a line view type: its name, its master view type, its data
// line type, its flags, and its cells in the line layout designer (214)
// with the cell property list (217) below.
#pragma once

#include "designer/TypeInfoPageBase.h"

namespace tavrin::designer {

class CLineTblViewTypeInfoPage : public CTypeInfoPageBase<CLineTblViewTypeInfoPage, ILineTblViewTypeInfo> {
public:
    enum : int {
        IDD = IDD_LINE_VIEW_PAGE,
        IDC_MASTER_NAME = 210,
        IDC_DATA_LINE = 211,
        IDC_MASTER_PLACE = 212,
        IDC_DATA_LINE_PLACE = 213,
        IDC_CELLS = 214,
        IDC_VISIBLE = 215,
        IDC_PRINTABLE = 216,
        IDC_CELL_LIST = 217,
    };
    static constexpr bool kStopWithoutType = true;

    // Registers the designer's two window classes (once per process).
    CLineTblViewTypeInfoPage() noexcept;

protected:
    ~CLineTblViewTypeInfoPage() override = default;

private:
    friend class CTypeInfoPageBase<CLineTblViewTypeInfoPage, ILineTblViewTypeInfo>;

    void OnInit() noexcept;
    void Fill() noexcept;
    bool OnPageCommand(WORD id, WORD code, HWND from, LRESULT& result) noexcept;
    bool OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    kv::ComPtr<ILineTypeInfo> DataLineType() noexcept;
    void PassSelection() noexcept;
    void SetFlag(int bit, int checkBoxId) noexcept;
};

}  // namespace tavrin::designer
