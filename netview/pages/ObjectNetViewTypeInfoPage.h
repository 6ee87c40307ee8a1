// CObjectNetViewTypeInfoPage (QMNetObjectViewTypeInfoPropPage): the
// designer's page of an object (box) view type: its name, the data form,
// master type, property and line type of the jobs, the cells that name and
// identify a job, and the box layout editor with its cell list. Every change
// goes into the type at once; Apply does nothing.
#pragma once

#include "NetTypePage.h"

namespace nodrel {

class CObjectNetViewTypeInfoPage
    : public CLineBoundPage<CObjectNetViewTypeInfoPage, IObjectNetViewTypeInfo> {
public:
    enum : int {
        IDD = 105,
        IDC_BOX_EDITOR = 203,
        IDC_CELL_LIST = 204,
        IDC_NAME = 207,
        IDC_DATA_FORM = 208,
        IDC_MASTER = 209,
        IDC_PROPERTY = 210,
        IDC_LINE_TYPE = 211,
        IDC_NAME_CELL = 212,
        IDC_ID_CELL = 213,
    };

    // Registers the editor's and the cell list's window classes.
    CObjectNetViewTypeInfoPage() noexcept;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept { return nullptr; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void FillCellLists();

protected:
    ~CObjectNetViewTypeInfoPage() override = default;

private:
    void OnInitDialog();
    void OnCommand(int id, int code);
    // The line type of the type's data line, for the cell list.
    void GiveLineType(ILineTypeInfo** out);

    ChoiceList<int> m_nameCells, m_idCells;
};

}  // namespace nodrel
