// CFormNetViewTypeInfoPage (QMNetFormViewTypeInfoPropPage): the designer's
// page of a form view type: its name, the data form and master types it
// serves, the object and link view types it draws with and its paper. Every
// change goes into the type at once; Apply does nothing. Two one-button tool
// bars make the designer jump to the chosen data form or master type.
#pragma once

#include "NetTypePage.h"

namespace nodrel {

// The paper sizes of the page, one table for the process: code (the list
// entry's item data), text, width and length in tenths of a millimetre. The
// "другой" row takes the last size that matched no row when a page showed it.
struct PaperSize {
    int code;
    const char16_t* text;
    int width;
    int length;
};
PaperSize* PaperSizes(size_t& count) noexcept;

// The paper edits' texts: centimetres as "%g" with the user's decimal
// separator, and back, rounded to the nearest tenth of a millimetre. False
// when the text does not start with a number.
std::u16string PaperText(int tenths);
bool ParsePaperText(const std::u16string& text, int& tenths) noexcept;

class CFormNetViewTypeInfoPage : public CNetTypePage<CFormNetViewTypeInfoPage, IFormNetViewTypeInfo> {
public:
    enum : int {
        IDD = 204,
        IDC_NAME = 205,
        IDC_DATA_FORM = 206,
        IDC_PAPER = 207,
        IDC_DATA_FORM_BAR_SITE = 208,
        IDC_PAPER_WIDTH = 209,
        IDC_PAPER_LENGTH = 210,
        IDC_PORTRAIT = 211,
        IDC_LANDSCAPE = 212,
        IDC_MASTER = 213,
        IDC_MASTER_BAR_SITE = 214,
        IDC_OBJECT_TYPE = 217,
        IDC_LINK_TYPE = 218,
        IDC_DATA_FORM_BAR = 500,
        IDC_MASTER_BAR = 501,
    };

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept { return nullptr; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void RefreshPage();

protected:
    ~CFormNetViewTypeInfoPage() override = default;

private:
    // False without a type: the page then shows nothing of one.
    bool OnInitDialog();
    void OnCommand(int id, int code, HWND from);
    void ShowPaper();
    void OnGuidChosen(int comboID, const ChoiceList<GUID>& choices, HRESULT (IFormNetViewTypeInfo::*get)(GUID*),
                      HRESULT (IFormNetViewTypeInfo::*set)(GUID), bool onlyChanged);
    void OnPaperChosen();
    void OnPaperEdited(int editID, HRESULT (IFormNetViewTypeInfo::*get)(int*),
                       HRESULT (IFormNetViewTypeInfo::*set)(int));

    ChoiceList<GUID> m_dataForms, m_masters, m_objectTypes, m_linkTypes;
};

}  // namespace nodrel
