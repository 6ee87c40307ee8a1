// The link view type page.
#include "LinkNetViewTypeInfoPage.h"

#include <kvwin/commctrl.h>

namespace nodrel {

namespace {

using LinkPage = CLinkNetViewTypeInfoPage;

// CBS_SORT orders the rows by text, so a row's position does not tell the host's order; choices
// are therefore read back through ChoiceList rather than by row number.
constexpr DWORD kLinkList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT;
constexpr DWORD kLinkLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
// The value stored when "Нет" is chosen. On display a negative ID counts as none as well, so a
// stored -1 also selects "Нет".
constexpr int kNoLinkCell = 0;

// Item order is the tab order, and a label's & key moves the focus to the next control that can
// take it. Each label must therefore stand directly before its field.
const KvDialogItem kLinkItems[] = {
    {u"STATIC", u"&Имя:", 0xFFFF, kLinkLabel, 0, 7, 9, 70, 8},
    {u"EDIT", u"", LinkPage::IDC_NAME, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 80, 7, 183,
     12},
    {u"STATIC", u"&Форма Данных:", 0xFFFF, kLinkLabel, 0, 7, 27, 70, 8},
    {u"COMBOBOX", u"", LinkPage::IDC_DATA_FORM, kLinkList, 0, 80, 25, 183, 100},
    {u"STATIC", u"&Расчет:", 0xFFFF, kLinkLabel, 0, 7, 45, 70, 8},
    {u"COMBOBOX", u"", LinkPage::IDC_MASTER, kLinkList, 0, 80, 43, 183, 100},
    {u"STATIC", u"&Свойство:", 0xFFFF, kLinkLabel, 0, 7, 63, 70, 8},
    {u"COMBOBOX", u"", LinkPage::IDC_PROPERTY, kLinkList, 0, 80, 61, 183, 100},
    {u"STATIC", u"С&трока данных:", 0xFFFF, kLinkLabel, 0, 7, 81, 70, 8},
    {u"COMBOBOX", u"", LinkPage::IDC_LINE_TYPE, kLinkList, 0, 80, 79, 183, 100},
    {u"STATIC", u"Ячейка &начала:", 0xFFFF, kLinkLabel, 0, 7, 99, 70, 8},
    {u"COMBOBOX", u"", LinkPage::IDC_BEGIN_CELL, kLinkList, 0, 80, 97, 183, 100},
    {u"STATIC", u"Ячейка &окончания:", 0xFFFF, kLinkLabel, 0, 7, 117, 70, 8},
    {u"COMBOBOX", u"", LinkPage::IDC_END_CELL, kLinkList, 0, 80, 115, 183, 100},
};

const KvDialogTemplate kLinkDialog{WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, 0, 270, 277, nullptr, nullptr, 8,
                               u"MS Sans Serif", kLinkItems, int(std::size(kLinkItems))};

}  // namespace

const KvDialogTemplate& CLinkNetViewTypeInfoPage::DialogTemplate() noexcept { return kLinkDialog; }

// Works from the line type stored in the type, so a new one has to be set before this is called,
// as OnBindingChosen does. An ID above 0 that the line type lacks selects no entry.
void CLinkNetViewTypeInfoPage::FillCellLists()
{
    GUID line{};
    int begin = 0, end = 0;
    m_type->GetDataLineTypeID(&line);
    m_type->GetBeginCellID(&begin);
    m_type->GetEndCellID(&end);
    FillCells(IDC_BEGIN_CELL, m_beginCells, line, begin, kNoLinkCell, begin <= 0);
    FillCells(IDC_END_CELL, m_endCells, line, end, kNoLinkCell, end <= 0);
}

void CLinkNetViewTypeInfoPage::OnCommand(int id, int code)
{
    // The type is tested first because the binding code uses it unchecked. What gets past this
    // line is a CBN_SELENDOK from a control outside the shared binding lists.
    if (!m_type || OnBindingCommand(id, code))
        return;
    int cell = 0;
    switch (id) {
    case IDC_BEGIN_CELL:
        if (m_beginCells.Chosen(GetDlgItem(id), cell))
            m_type->SetBeginCellID(cell);
        break;
    case IDC_END_CELL:
        if (m_endCells.Chosen(GetDlgItem(id), cell))
            m_type->SetEndCellID(cell);
        break;
    default:
        break;
    }
}

bool CLinkNetViewTypeInfoPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                    LRESULT& result) noexcept
{
    try {
        switch (msg) {
        case WM_INITDIALOG:
            // Filling the name edit raises EN_CHANGE, which comes back through OnCommand.
            // OnNameChanged finds the text equal to the stored name and stops, so opening the page
            // reports no change.
            if (TakeType())
                RefreshPage();
            result = TRUE;
            return true;
        case WM_STYLECHANGING:
            return kv::win::KeepControlParentStyle(wParam, lParam, result);
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            result = 0;
            return true;
        default:
            return false;
        }
    } catch (...) {
        // Keeps exceptions from leaving a noexcept function; the message then counts as handled.
        result = 0;
        return true;
    }
}

}  // namespace nodrel
