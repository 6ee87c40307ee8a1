// The report module object (class QMPlanReports): the report state and
// builder of CGenerateReport with the user's template list, driven without a
// dialog through IReportBatch by programs such as the command-line host.
#pragma once

#include "GenerateReport.h"
#include "ReportDialog.h"
#include "TemplateFile.h"

#include "idl/PlanDatabase.h"

#include <kvcom/classscript.h>
#include <kvcom/object.h>

namespace reports {

inline constexpr char kReportModuleScript[] = KV_UNVERSIONED_CLASS_SCRIPT(
    "KVT.PlanObj.CreateReportModule", "{3F2C6D1E-0222-4021-B511-94C8A326A600}", "KVT Create Report Module", "Apartment",
    KV_SCRIPT_PROGRAMMABLE_KEY KV_SCRIPT_TYPELIB_KEY("{698D1D23-65CF-495C-87F3-7C5C68CC95C5}"));

class CReportModule : public kv::ComImpl<CReportModule, IReportBatch, _IKVTReport, ISupportErrorInfo> {
public:
    // _IKVTReport: the templates dialog over the form and its view. S_FALSE
    // (no dialog) when the report source cannot be made or cannot serve the
    // form; E_NOINTERFACE for a null form or view or no print object.
    HRESULT CreateReport(IForm* form, IFormViewWindow* view) noexcept override;
    // The module sets no error objects.
    HRESULT InterfaceSupportsErrorInfo(REFIID) noexcept override { return S_FALSE; }

    HRESULT SetForm(IForm* form, IFormViewWindow* view) noexcept override;
    HRESULT GetTemplateNames(BSTR* names) noexcept override;
    HRESULT SelectTemplate(BSTR name) noexcept override;
    HRESULT SetPeriod(SYSTEMTIME start, SYSTEMTIME end) noexcept override;
    HRESULT SetOutputKind(int kind) noexcept override;
    HRESULT Build() noexcept override;
    HRESULT DumpTable(BSTR* dump) noexcept override;
    HRESULT ExportToExcel(LONG* result) noexcept override;
    HRESULT PrintTable() noexcept override;

    CGenerateReport& Report() noexcept { return m_report; }
    std::vector<CReportTemplate>& Templates() noexcept { return m_templates.Templates(); }
    // Where the dialog's outputs and template editor come from.
    SReportOutputs& Outputs() noexcept { return m_outputs; }
    // The print objects of the running dialog, newest last.
    const std::vector<kv::ComPtr<_IKVTPrintReports>>& Printers() const noexcept { return m_printers; }

protected:
    ~CReportModule() override = default;

private:
    CTemplateKeeper m_templates;
    CGenerateReport m_report;
    SReportOutputs m_outputs = DefaultReportOutputs();
    std::vector<kv::ComPtr<_IKVTPrintReports>> m_printers;
    int m_selection = 0;
};

HRESULT GetReportModuleClassObject(REFIID riid, void** ppv) noexcept;

}  // namespace reports
