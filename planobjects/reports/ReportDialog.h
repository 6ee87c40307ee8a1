// The templates dialog "Создание отчета" of the report module: the list of
// the user's report templates with "Создать...", "Изменить..." and
// "Удалить" (through the template editor), the output choice "На печать" or
// "В Excel", and "Создать отчет", which builds the report of the selected
// template and puts it out. The outputs are reached through SReportOutputs,
// so that a host without a print engine or Excel (or a test) can say so.
#pragma once

#include "GenerateReport.h"

#include "idl/PlanDatabase.h"
#include "idl/Reports.h"

#include <kvcom/ptr.h>
#include <kvwin/winobj.h>

#include <functional>
#include <vector>

namespace reports {

struct SReportOutputs {
    // A new print object for the module's report; null when none can be made.
    std::function<kv::ComPtr<_IKVTPrintReports>(CGenerateReport&)> makePrinter;
    // Below 0 when Excel cannot be started.
    std::function<int()> testExcel;
    // 0 done, -1 no Excel, -2 no workbook, other values: the export failed.
    std::function<int(CGenerateReport&)> exportExcel;
    // The template editor on a copy of a template: IDOK or IDCANCEL.
    std::function<INT_PTR(CReportTemplate&, IForm*, IReportSource*, HWND)> editTemplate;
};

// The print engine of the host, Excel through automation and the template
// editor of this library.
SReportOutputs DefaultReportOutputs();

// Sorts by name, byte-wise in the ANSI code page (the order of equal names
// is not fixed).
void SortTemplatesByName(std::vector<CReportTemplate>& list);

class CReportDialog : public kv::win::DialogImpl<CReportDialog> {
public:
    enum : int {
        IDD = 323,
        IDC_TEMPLATES = 543,
        IDC_NEW = 265,
        IDC_EDIT = 266,
        IDC_DELETE = 267,
        IDC_OUTPUT_GROUP = 551,
        IDC_TO_PRINT = 544,
        IDC_TO_EXCEL = 458,
        IDC_PROGRESS = 550,
    };

    // `printers` holds the print objects of the module; its newest element
    // serves the next print. `selection` is the module's selected index.
    CReportDialog(CGenerateReport& report, std::vector<CReportTemplate>& templates, int& selection,
                  std::vector<kv::ComPtr<_IKVTPrintReports>>& printers, IReportSource* source,
                  const SReportOutputs& outputs)
        : m_report(report), m_templates(templates), m_selection(selection), m_printers(printers),
          m_source(source), m_outputs(outputs)
    {
    }

    static const KvDialogTemplate& DialogTemplate() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    // Bit 0: print, bit 1: Excel; fixed when the dialog starts.
    int Outputs() const noexcept { return m_outputMask; }

private:
    void OnInitDialog();
    void OnNewTemplate();
    void OnEditTemplate();
    void OnDeleteTemplate();
    void OnTemplateList(int code);
    void OnCreateReport();
    void UpdateButtons();
    void RefillList();
    // Sorts the list and selects the first template equal to `kept`.
    void SortAndSelect(const CReportTemplate& kept);
    void ShowBusy(bool busy);
    int OutputKind() const noexcept;

    CGenerateReport& m_report;
    std::vector<CReportTemplate>& m_templates;
    int& m_selection;
    std::vector<kv::ComPtr<_IKVTPrintReports>>& m_printers;
    IReportSource* m_source;
    const SReportOutputs& m_outputs;
    int m_outputMask = 3;
};

}  // namespace reports
