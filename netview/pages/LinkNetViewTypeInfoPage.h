// CLinkNetViewTypeInfoPage (QMNetLinkViewTypeInfoPropPage): the designer's
// page of a link view type: its name, the data form, master type, property
// and line type of the links, and the cells naming a link's begin and end
// jobs. Every change goes into the type at once; Apply does nothing.
#pragma once

#include "NetTypePage.h"

namespace nodrel {

class CLinkNetViewTypeInfoPage : public CLineBoundPage<CLinkNetViewTypeInfoPage, ILinkNetViewTypeInfo> {
public:
    enum : int {
        IDD = 205,
        IDC_PROPERTY = 214,
        IDC_LINE_TYPE = 215,
        IDC_NAME = 216,
        IDC_DATA_FORM = 217,
        IDC_MASTER = 218,
        IDC_BEGIN_CELL = 219,
        IDC_END_CELL = 220,
    };

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept { return nullptr; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void FillCellLists();

protected:
    ~CLinkNetViewTypeInfoPage() override = default;

private:
    void OnCommand(int id, int code);

    ChoiceList<int> m_beginCells, m_endCells;
};

}  // namespace nodrel
