// The detail page of the template editor.
#include "ReportDetail.h"

#include "EditorPages.h"
#include "ReportHeaderSetup.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

namespace reports {

namespace {

using DetailDlg = CReportDetail;
constexpr DWORD kDetShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kDetTab = kDetShown | WS_TABSTOP;
constexpr WORD kDetNoId = WORD(-1);

// The first frame has no caption because the filter check box takes its place: it starts at y = 4,
// across the frame's top edge at y = 7.
const KvDialogItem kDetailItems[] = {
    {u"BUTTON", u"", kDetNoId, kDetShown | BS_GROUPBOX, 0, 7, 7, 229, 60},
    {u"BUTTON", u"Фильтрация", DetailDlg::IDC_FILTER_ON, kDetTab | BS_AUTOCHECKBOX, 0, 13, 4, 56, 10},
    {u"COMBOBOX", u"", DetailDlg::IDC_FILTERS, kDetTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 14, 22, 215, 80},
    {u"BUTTON", u"Создать фильтр...", DetailDlg::IDC_NEW_FILTER, kDetTab, 0, 14, 44, 100, 14},
    {u"BUTTON", u"Изменить фильтр...", DetailDlg::IDC_EDIT_FILTER, kDetTab, 0, 129, 44, 100, 14},
    {u"BUTTON", u"Дополнительно", DetailDlg::IDC_OPTIONS_GROUP, kDetShown | BS_GROUPBOX, 0, 7, 72, 229, 58},
    {u"BUTTON", u"Подводить итог по столбцам", DetailDlg::IDC_COLUMN_TOTALS, kDetTab | BS_AUTOCHECKBOX, 0, 14, 84, 210, 10},
    {u"BUTTON", u"Подводить итог по строкам", DetailDlg::IDC_ROW_TOTALS, kDetTab | BS_AUTOCHECKBOX, 0, 14, 98, 210, 10},
    {u"BUTTON", u"Отображать первый параметр на каждой странице", DetailDlg::IDC_FIRST_PARAM, kDetTab | BS_AUTOCHECKBOX, 0,
     14, 112, 215, 10},
    {u"BUTTON", u"Оформление", kDetNoId, kDetShown | BS_GROUPBOX, 0, 7, 136, 229, 60},
    {u"BUTTON", u"Задать оформление заголовка...", DetailDlg::IDC_HEADER, kDetTab, 0, 14, 150, 140, 14},
    {u"BUTTON", u"Задать оформление подписи...", DetailDlg::IDC_FOOTER, kDetTab, 0, 14, 170, 140, 14},
    {u"BUTTON", u"Шрифт...", DetailDlg::IDC_FONT, kDetTab, 0, 169, 150, 60, 14},
};

const KvDialogTemplate kDetailPage{WS_CHILD | DS_SETFONT,
                                   0,
                                   0,
                                   0,
                                   243,
                                   221,
                                   u"Подробности",
                                   nullptr,
                                   8,
                                   u"MS Shell Dlg",
                                   kDetailItems,
                                   int(std::size(kDetailItems))};

}  // namespace

const KvDialogTemplate& CReportDetail::DialogTemplate() noexcept { return kDetailPage; }

void CReportDetail::OnInitDialog()
{
    CheckDlgButton(m_hWnd, IDC_FIRST_PARAM, m_t.FirstParamEachPage ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_COLUMN_TOTALS, m_t.ColumnTotals ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_ROW_TOTALS, m_t.RowTotals ? BST_CHECKED : BST_UNCHECKED);
    // Selects the template's filter if the source's list holds it.
    ReloadFilters(true);
    UpdateOptions();
}

// With reload set, refills the combo box from the source's list and then updates the filter
// controls. Without it the rows stay as they are and only the controls follow the template, which
// is enough after a click on the check box or a new selection.
void CReportDetail::ReloadFilters(bool reload)
{
    HWND list = Item(IDC_FILTERS);
    if (reload) {
        // Item returns null while the page has no window, so a reload requested that early ends
        // here.
        if (!list || !m_source)
            return;
        // The source is told the form and the row kind before it is asked for filters. If it
        // refuses them, the combo box keeps its rows.
        if (FAILED(m_source->SetForm(m_form.Get(), m_t.RowKind)))
            return;
        // Asked for only while no list is held. The list belongs to the source, so this class
        // neither copies nor frees it.
        if (!m_filters)
            m_source->GetFilters(JobFilters(), &m_filters);
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        if (!m_filters || m_filters->empty()) {
            // With no filters to choose from, the template's filter is switched off as well.
            m_t.FilterOn = 0;
        } else {
            // Entry 0 of the list is shown under this fixed caption and the loop starts at 1.
            // Combo box rows and list entries thus have the same numbers, which the handlers rely
            // on when they use the row as an index.
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"[Примененный фильтр]"));
            SendMessageW(list, CB_SETCURSEL, 0, 0);
            for (size_t i = 1; i < m_filters->size(); ++i) {
                const std::u16string caption = kv::FromAnsi((*m_filters)[i].Caption);
                const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.c_str()));
                // Row 0 stays selected unless a later entry equals the template's filter.
                if ((*m_filters)[i] == m_t.Filter)
                    SendMessageW(list, CB_SETCURSEL, WPARAM(at), 0);
            }
        }
    }
    if (!m_hWnd)
        return;
    // A report with project rows has no filter, whatever FilterOn says.
    const bool kindHasFilter = m_t.RowKind != RK_PROJECT;
    EnableWindow(Item(IDC_FILTER_ON), kindHasFilter ? TRUE : FALSE);
    CheckDlgButton(m_hWnd, IDC_FILTER_ON, m_t.FilterOn ? BST_CHECKED : BST_UNCHECKED);
    const bool on = kindHasFilter && m_t.FilterOn;
    EnableWindow(Item(IDC_FILTERS), on ? TRUE : FALSE);
    EnableWindow(Item(IDC_NEW_FILTER), on ? TRUE : FALSE);
    const LRESULT selected = SendMessageW(Item(IDC_FILTERS), CB_GETCURSEL, 0, 0);
    // Row 0 cannot be edited. CB_ERR, returned when nothing is selected, has to be excluded
    // separately because it is not 0 either.
    EnableWindow(Item(IDC_EDIT_FILTER), on && selected != 0 && selected != CB_ERR ? TRUE : FALSE);
}

// The totals and the repeated first parameter apply to jobs, materials and machines. For the other
// kinds the boxes are only greyed, and the template keeps their values.
void CReportDetail::UpdateOptions()
{
    if (!m_hWnd)
        return;
    const BOOL on = m_t.RowKind >= RK_JOBS && m_t.RowKind <= RK_MACHINES ? TRUE : FALSE;
    for (int id : {IDC_OPTIONS_GROUP, IDC_COLUMN_TOTALS, IDC_ROW_TOTALS, IDC_FIRST_PARAM})
        EnableWindow(Item(id), on);
}

void CReportDetail::OnCreateFilter()
{
    // Stays -1 if the source reports no new filter, which the range test below rejects.
    int index = -1;
    if (!m_source || FAILED(m_source->CreateFilter(JobFilters(), &m_filters, &index)) || !m_filters ||
        index < 0 || size_t(index) >= m_filters->size())
        return;
    // The filter has to be in the template before the reload, because ReloadFilters finds the row
    // to select by comparing entries with it.
    m_t.Filter = (*m_filters)[size_t(index)];
    ReloadFilters(true);
}

void CReportDetail::OnEditFilter()
{
    int index = int(SendMessageW(Item(IDC_FILTERS), CB_GETCURSEL, 0, 0));
    // Covers both CB_ERR, which is -1, and row 0, which cannot be edited.
    if (index <= 0 || !m_source)
        return;
    // The index goes in as the filter to edit and may come back changed, as may the list pointer,
    // so both are checked again before use.
    if (FAILED(m_source->EditFilter(JobFilters(), &m_filters, &index)) || !m_filters || index < 0 ||
        size_t(index) >= m_filters->size())
        return;
    m_t.Filter = (*m_filters)[size_t(index)];
    ReloadFilters(true);
}

// Serves header and footer alike. The reference picks the one to edit, and it is overwritten only
// if the designer closes with OK, so cancelling keeps the old design.
void CReportDetail::OnDesign(bool header)
{
    PageDesign& design = header ? m_t.Header : m_t.Footer;
    CReportHeaderSetup designer(header ? u"Оформление заголовка" : u"Оформление подписи", design);
    if (designer.DoModal(GetActiveWindow()) == IDOK)
        design = designer.Design();
}

bool CReportDetail::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    result = 0;
    try {
        if (msg == WM_INITDIALOG) {
            OnInitDialog();
            result = TRUE;
            return true;
        }
        if (msg != WM_COMMAND)
            return false;
        switch (LOWORD(wParam)) {
        case IDC_FILTER_ON:
            m_t.FilterOn = IsDlgButtonChecked(m_hWnd, IDC_FILTER_ON) == BST_CHECKED ? 1 : 0;
            // The rows are unchanged, so only the enabled states need to follow.
            ReloadFilters(false);
            return true;
        case IDC_FILTERS:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                const LRESULT at = SendMessageW(Item(IDC_FILTERS), CB_GETCURSEL, 0, 0);
                // The row number is the index in the source's list. The range test also covers a
                // list that is absent or shorter than the combo box.
                if (m_filters && at >= 0 && size_t(at) < m_filters->size())
                    m_t.Filter = (*m_filters)[size_t(at)];
                ReloadFilters(false);
            }
            return true;
        case IDC_NEW_FILTER:
            // Tested here too, although the button is greyed while filtering is off.
            if (m_t.FilterOn)
                OnCreateFilter();
            return true;
        case IDC_EDIT_FILTER:
            if (m_t.FilterOn)
                OnEditFilter();
            return true;
        case IDC_COLUMN_TOTALS:
            m_t.ColumnTotals = IsDlgButtonChecked(m_hWnd, IDC_COLUMN_TOTALS) == BST_CHECKED ? 1 : 0;
            return true;
        case IDC_ROW_TOTALS:
            m_t.RowTotals = IsDlgButtonChecked(m_hWnd, IDC_ROW_TOTALS) == BST_CHECKED ? 1 : 0;
            return true;
        case IDC_FIRST_PARAM:
            m_t.FirstParamEachPage = IsDlgButtonChecked(m_hWnd, IDC_FIRST_PARAM) == BST_CHECKED ? 1 : 0;
            return true;
        case IDC_HEADER:
            OnDesign(true);
            return true;
        case IDC_FOOTER:
            OnDesign(false);
            return true;
        case IDC_FONT:
            ChooseTemplateFont(m_t.Font, m_hWnd);
            return true;
        default:
            return false;
        }
    } catch (...) {
        // As on the definition page, no exception may leave this noexcept method.
        return true;
    }
}

}  // namespace reports
