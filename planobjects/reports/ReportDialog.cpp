// The templates dialog of the report module.
#include "ReportDialog.h"

#include "ExcelExport.h"
#include "ReportOnPrint.h"
#include "ReportVornix.h"
#include "common/PlanDate.h"
#include "exchange/excel/ExcelLayer.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include <algorithm>

namespace reports {

namespace {

using TemplatesDlg = CReportDialog;
constexpr DWORD kRepShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kRepTab = kRepShown | WS_TABSTOP;
constexpr WORD kRepNoId = WORD(-1);

// The progress bar lies over the two radio buttons and starts without WS_VISIBLE; ShowBusy shows
// one or the other. WS_GROUP on the print button opens the radio group and WS_GROUP on "Создать
// отчет" closes it, so the arrow keys move between the two outputs only.
const KvDialogItem kReportDlgItems[] = {
    {u"LISTBOX", u"", TemplatesDlg::IDC_TEMPLATES, kRepTab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 7, 7, 134, 160},
    {u"BUTTON", u"Создать...", TemplatesDlg::IDC_NEW, kRepTab, 0, 149, 7, 56, 14},
    {u"BUTTON", u"Изменить...", TemplatesDlg::IDC_EDIT, kRepTab, 0, 149, 25, 56, 14},
    {u"BUTTON", u"Удалить", TemplatesDlg::IDC_DELETE, kRepTab, 0, 149, 43, 56, 14},
    {u"BUTTON", u"Вывод", TemplatesDlg::IDC_OUTPUT_GROUP, kRepShown | BS_GROUPBOX, 0, 7, 172, 134, 33},
    {u"BUTTON", u"На печать", TemplatesDlg::IDC_TO_PRINT, kRepTab | BS_AUTORADIOBUTTON | WS_GROUP, 0, 14, 186, 60, 10},
    {u"BUTTON", u"В Excel", TemplatesDlg::IDC_TO_EXCEL, kRepTab | BS_AUTORADIOBUTTON, 0, 80, 186, 60, 10},
    {u"msctls_progress32", u"", TemplatesDlg::IDC_PROGRESS, WS_CHILD | WS_BORDER, 0, 14, 186, 120, 10},
    {u"BUTTON", u"Создать отчет", IDOK, kRepTab | BS_DEFPUSHBUTTON | WS_GROUP, 0, 149, 173, 56, 14},
    {u"BUTTON", u"Закрыть", IDCANCEL, kRepTab, 0, 149, 191, 56, 14},
};

const KvDialogTemplate kReportDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                     0,
                                     0,
                                     0,
                                     212,
                                     212,
                                     u"Создание отчета",
                                     nullptr,
                                     8,
                                     u"MS Shell Dlg",
                                     kReportDlgItems,
                                     int(std::size(kReportDlgItems))};

int InformUser(HWND owner, const char16_t* text)
{
    return MessageBoxW(owner, text, u"Korvelt", MB_OK | MB_ICONINFORMATION);
}

// Returns an empty pointer if the object cannot be created. The dialog therefore tests the last
// printer in its list before it uses it.
kv::ComPtr<_IKVTPrintReports> MakeReportPrinter(CGenerateReport& report)
{
    kv::ComPtr<CReportOnPrint> printer;
    if (FAILED(kv::CreateObject(printer.GetAddressOf())) || !printer)
        return {};
    printer->SetReport(&report);
    return kv::ComPtr<_IKVTPrintReports>(printer.Get());
}

}  // namespace

// The dialog creates printers, checks for and exports to Excel, and opens the template editor only
// through these functions. It tests each for being empty before the call, so a set with some left
// out still works.
SReportOutputs DefaultReportOutputs()
{
    SReportOutputs o;
    o.makePrinter = &MakeReportPrinter;
    o.testExcel = [] { return osgard::TestExcelStart(); };
    o.exportExcel = [](CGenerateReport& report) { return ExportReportToExcel(report); };
    o.editTemplate = [](CReportTemplate& t, IForm* form, IReportSource* source, HWND owner) {
        return RunTemplateEditor(t, form, source, owner);
    };
    return o;
}

// Compares the names as stored, so unlike the column captions they are ordered with regard to
// letter case. The sort is not stable: templates with the same name may change places.
void SortTemplatesByName(std::vector<CReportTemplate>& list)
{
    std::sort(list.begin(), list.end(),
              [](const CReportTemplate& a, const CReportTemplate& b) { return a.Name < b.Name; });
}

const KvDialogTemplate& CReportDialog::DialogTemplate() noexcept { return kReportDialog; }

// Whatever is not marked as print counts as Excel. With neither output available OK is disabled,
// so the answer is not used then.
int CReportDialog::OutputKind() const noexcept
{
    return IsDlgButtonChecked(m_hWnd, IDC_TO_PRINT) == BST_CHECKED ? ROK_PRINT : ROK_EXCEL;
}

// Row i of the list is m_templates[i], so this must follow each sort. A selection of -1 clears the
// highlight.
void CReportDialog::RefillList()
{
    HWND list = GetDlgItem(IDC_TEMPLATES);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const CReportTemplate& t : m_templates)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kv::FromAnsi(t.Name).c_str()));
    SendMessageW(list, LB_SETCURSEL, WPARAM(m_selection), 0);
}

void CReportDialog::UpdateButtons()
{
    const bool selected = m_selection >= 0 && size_t(m_selection) < m_templates.size();
    EnableWindow(GetDlgItem(IDC_EDIT), selected ? TRUE : FALSE);
    EnableWindow(GetDlgItem(IDC_DELETE), selected && !m_templates.empty() ? TRUE : FALSE);
}

// Sorting moves the templates, so the one to select is found again by its contents and not by its
// old index. The argument must not refer to an element of m_templates, because the sort would
// change what it refers to; both callers pass a copy of their own.
void CReportDialog::SortAndSelect(const CReportTemplate& kept)
{
    SortTemplatesByName(m_templates);
    m_selection = -1;
    for (size_t i = 0; i < m_templates.size(); ++i)
        if (m_templates[i] == kept) {
            m_selection = int(i);
            break;
        }
    RefillList();
}

void CReportDialog::OnInitDialog()
{
    CenterWindow(GetActiveWindow());
    // Bit 1 stands for print and bit 2 for Excel. Each test below clears the bit of an output that
    // cannot be used.
    m_outputMask = 3;
    if (!m_outputs.testExcel || m_outputs.testExcel() < 0) {
        EnableWindow(GetDlgItem(IDC_TO_EXCEL), FALSE);
        m_outputMask &= ~2;
    } else {
        CheckDlgButton(m_hWnd, IDC_TO_EXCEL, BST_CHECKED);
    }
    // Only S_OK counts as able to print. S_FALSE, although a success code, disables the button
    // too.
    if (m_printers.empty() || !m_printers.back() || m_printers.back()->CanPrint() != S_OK) {
        EnableWindow(GetDlgItem(IDC_TO_PRINT), FALSE);
        m_outputMask &= ~1;
    } else {
        // Print is preferred when both outputs work. CheckDlgButton does not clear the other radio
        // button of a group, so the Excel mark set above is removed explicitly.
        CheckDlgButton(m_hWnd, IDC_TO_EXCEL, BST_UNCHECKED);
        CheckDlgButton(m_hWnd, IDC_TO_PRINT, BST_CHECKED);
    }
    if (m_outputMask == 0)
        EnableWindow(GetDlgItem(IDOK), FALSE);
    SortTemplatesByName(m_templates);
    // An index past the end falls back to the first template, or to -1 if there are none. The size
    // is cast to int because -1 compared with an unsigned size would count as a huge number.
    if (m_selection >= int(m_templates.size()))
        m_selection = m_templates.empty() ? -1 : 0;
    RefillList();
    UpdateButtons();
}

void CReportDialog::OnNewTemplate()
{
    CReportTemplate made;
    // A new template starts with the project's own dates, so the editor has a period to show.
    made.PeriodStart = m_report.m_projectStart;
    made.PeriodEnd = m_report.m_projectFinish;
    if (m_outputs.editTemplate &&
        m_outputs.editTemplate(made, m_report.m_form.Get(), m_source, GetActiveWindow()) == IDOK) {
        m_templates.push_back(made);
        SortAndSelect(made);
    }
    UpdateButtons();
}

void CReportDialog::OnEditTemplate()
{
    if (m_selection < 0 || size_t(m_selection) >= m_templates.size())
        return;
    // The editor works on a copy, so cancelling leaves the stored template as it was, without the
    // dates filled in below.
    CReportTemplate copy = m_templates[size_t(m_selection)];
    if (!common::SystemTimeIsSet(&copy.PeriodStart))
        copy.PeriodStart = m_report.m_projectStart;
    if (!common::SystemTimeIsSet(&copy.PeriodEnd))
        copy.PeriodEnd = m_report.m_projectFinish;
    if (m_outputs.editTemplate &&
        m_outputs.editTemplate(copy, m_report.m_form.Get(), m_source, GetActiveWindow()) == IDOK) {
        m_templates[size_t(m_selection)] = copy;
        SortAndSelect(copy);
    }
    UpdateButtons();
}

void CReportDialog::OnDeleteTemplate()
{
    if (m_templates.empty() || m_selection < 0 || size_t(m_selection) >= m_templates.size())
        return;
    const std::u16string question =
        u"Действительно удалить отчет " + kv::FromAnsi(m_templates[size_t(m_selection)].Name) + u"?";
    if (MessageBoxW(GetActiveWindow(), question.c_str(), u"Korvelt", MB_YESNO) == IDYES) {
        // The vector and the list box lose the same row, which keeps their numbering equal without
        // a refill.
        m_templates.erase(m_templates.begin() + m_selection);
        SendMessageW(GetDlgItem(IDC_TEMPLATES), LB_DELETESTRING, WPARAM(m_selection), 0);
        // The next template moves into the freed row. If the last was deleted the selection steps
        // back, from 2 to 1 when three become two, and deleting the only one gives -1.
        if (m_selection >= int(m_templates.size()))
            m_selection = int(m_templates.size()) - 1;
        SendMessageW(GetDlgItem(IDC_TEMPLATES), LB_SETCURSEL, WPARAM(m_selection), 0);
    }
    UpdateButtons();
}

void CReportDialog::OnTemplateList(int code)
{
    // Read before the double-click test, because OnCreateReport takes the template from
    // m_selection.
    m_selection = int(SendMessageW(GetDlgItem(IDC_TEMPLATES), LB_GETCURSEL, 0, 0));
    // A double click makes the report only where "Создать отчет" could.
    if (code == LBN_DBLCLK && m_outputMask != 0 && m_selection >= 0 && size_t(m_selection) < m_templates.size())
        OnCreateReport();
    UpdateButtons();
}

// Swaps the radio buttons for the progress bar and disables the whole dialog, so no second report
// can be started meanwhile. Each call with true needs one with false on every way out, or the
// dialog stays locked.
void CReportDialog::ShowBusy(bool busy)
{
    ShowWindow(GetDlgItem(IDC_PROGRESS), busy ? SW_SHOW : SW_HIDE);
    SetWindowTextW(GetDlgItem(IDC_OUTPUT_GROUP), busy ? u"Создание отчета" : u"Вывод");
    ShowWindow(GetDlgItem(IDC_TO_PRINT), busy ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(IDC_TO_EXCEL), busy ? SW_HIDE : SW_SHOW);
    EnableWindow(m_hWnd, busy ? FALSE : TRUE);
}

void CReportDialog::OnCreateReport()
{
    if (m_templates.empty() || m_selection < 0 || size_t(m_selection) >= m_templates.size())
        return;
    ShowBusy(true);
    // The dates are filled in on a copy, so the stored template keeps its unset dates and follows
    // the project if that moves.
    CReportTemplate current = m_templates[size_t(m_selection)];
    if (!common::SystemTimeIsSet(&current.PeriodStart))
        current.PeriodStart = m_report.m_projectStart;
    if (!common::SystemTimeIsSet(&current.PeriodEnd))
        current.PeriodEnd = m_report.m_projectFinish;
    // The whole-project mark overrides any dates the template has.
    if (current.WholeProject) {
        current.PeriodStart = m_report.m_projectStart;
        current.PeriodEnd = m_report.m_projectFinish;
    }
    m_report.m_template = current;
    // The radio buttons are hidden by now but keep their marks. The kind is read once, so the
    // report is built for the same output it is sent to.
    const int kind = OutputKind();
    m_report.SetOutputKind(kind);
    m_report.m_progress = GetDlgItem(IDC_PROGRESS);
    const HRESULT hr = m_report.BuildReport();
    if (FAILED(hr)) {
        // The dialog is enabled again before the message box appears, since it is the owner of
        // that box. Failure codes other than the two below end without a message.
        ShowBusy(false);
        if (hr == E_FAIL)
            InformUser(m_hWnd, u"Невозможно создать отчет.");
        else if (hr == E_INVALIDARG)
            InformUser(m_hWnd, u"Данные для включения в отчет отсутствуют.");
        return;
    }
    if (kind == ROK_PRINT) {
        if (!m_printers.empty() && m_printers.back())
            m_printers.back()->PrintReport();
        // The next print gets an object of its own; this one stays alive
        // until the dialog closes.
        if (m_outputs.makePrinter)
            m_printers.push_back(m_outputs.makePrinter(m_report));
        ShowBusy(false);
        return;
    }
    // Without an export function the result is -3, which leads to the general message below, as
    // does any nonzero result other than -1 and -2.
    const int result = m_outputs.exportExcel ? m_outputs.exportExcel(m_report) : -3;
    ShowBusy(false);
    if (result == 0)
        return;
    InformUser(m_hWnd, result == -1   ? u"Не удается запустить Microsoft Excel. Проверьте, установлен ли Microsoft "
                                        u"Excel на вашем компьютере."
                       : result == -2 ? u"Не удается создать книгу Excel."
                                      : u"Экспорт отчета не удался.");
}

bool CReportDialog::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    result = 0;
    try {
        switch (msg) {
        case WM_INITDIALOG:
            OnInitDialog();
            result = TRUE;
            return true;
        case WM_CLOSE:
            EndDialog(IDCANCEL);
            return true;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
            case IDC_NEW:
                OnNewTemplate();
                return true;
            case IDC_EDIT:
                OnEditTemplate();
                return true;
            case IDC_DELETE:
                OnDeleteTemplate();
                return true;
            case IDC_TEMPLATES:
                // Other notifications from the list are treated as handled without touching the
                // selection.
                if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK)
                    OnTemplateList(HIWORD(wParam));
                return true;
            case IDOK:
                OnCreateReport();
                return true;
            case IDCANCEL:
                EndDialog(IDCANCEL);
                return true;
            default:
                return false;
            }
        default:
            return false;
        }
    } catch (...) {
        // The exception may come from the middle of OnCreateReport, with the dialog disabled.
        // Without this call the user could not even close it.
        ShowBusy(false);
        return true;
    }
}

}  // namespace reports
