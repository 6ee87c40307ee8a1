/*
 * Keeps the state of one report and lets a caller either drive it step by step or open the
 * templates dialog on it. In the stepwise use SetForm comes first, as it stores the project dates
 * with which SelectTemplate completes the period; SetPeriod may then replace either end, and Build
 * fills the table that DumpTable, ExportToExcel and PrintTable read. CreateReport works on the
 * same report object and template list, and adds the report source and print objects that the
 * dialog needs.
 */
#include "ReportModule.h"

#include "ExcelExport.h"
#include "ReportOnPrint.h"
#include "common/Guarded.h"
#include "model/ReportDump.h"
#include "recalc/CellAccess.h"

#include <kvcom/text.h>

#include <algorithm>

namespace reports {

HRESULT CReportModule::SetForm(IForm* form, IFormViewWindow* view) noexcept
{
    if (!form)
        return E_INVALIDARG;
    return common::Guarded([&] {
        m_report.m_form = form;
        m_report.m_view = view;
        // Cleared first, so that a form without masters does not keep the master of the form set
        // before.
        m_report.m_master = nullptr;
        CAUUID ids{0, nullptr};
        if (SUCCEEDED(form->GetMasterIDs(&ids)) && ids.cElems > 0 && ids.pElems)
            form->GetMaster(ids.pElems[0], m_report.m_master.GetAddressOf());
        // The array belongs to this method once GetMasterIDs has filled it in. After a failed call
        // the pointer is still null, and freeing null does nothing.
        CoTaskMemFree(ids.pElems);
        m_report.m_projectStart = {};
        m_report.m_projectFinish = {};
        osgard::GetProjectDates(form, &m_report.m_projectStart, &m_report.m_projectFinish);
        return S_OK;
    }, E_FAIL);
}

HRESULT CReportModule::GetTemplateNames(BSTR* names) noexcept
{
    if (!names)
        return E_POINTER;
    return common::Guarded([&] {
        // Sorts a copy of the names, because m_selection is an index into the list itself. Each
        // name ends with a line feed, the last one too: "B" and "A" give "A\nB\n", and an empty
        // list gives an empty text.
        std::vector<std::string> sorted;
        for (const CReportTemplate& t : m_templates.Templates())
            sorted.push_back(t.Name);
        std::sort(sorted.begin(), sorted.end());
        std::u16string text;
        for (const std::string& name : sorted)
            text += kv::FromAnsi(name) + u"\n";
        return kv::Bstr(text).CopyTo(names);
    }, E_OUTOFMEMORY);
}

HRESULT CReportModule::SelectTemplate(BSTR name) noexcept
{
    return common::Guarded([&] {
        // A null name is looked up as an empty one. The comparison is exact, the first match wins,
        // and without a match the report keeps its present template.
        const std::string wanted = kv::ToAnsi(name ? std::u16string_view(name) : std::u16string_view());
        for (const CReportTemplate& t : m_templates.Templates()) {
            if (t.Name != wanted)
                continue;
            // The period as the dialog completes it before a build.
            m_report.m_template = t;
            CReportTemplate& current = m_report.m_template;
            // The report holds a copy, so completing the period leaves the stored template as it
            // was. With WholeProject both ends come from the project, even where the template has
            // dates; otherwise only an end that is not set does.
            if (!common::SystemTimeIsSet(&current.PeriodStart) || current.WholeProject)
                current.PeriodStart = m_report.m_projectStart;
            if (!common::SystemTimeIsSet(&current.PeriodEnd) || current.WholeProject)
                current.PeriodEnd = m_report.m_projectFinish;
            return S_OK;
        }
        return S_FALSE;
    }, E_FAIL);
}

HRESULT CReportModule::SetPeriod(SYSTEMTIME start, SYSTEMTIME end) noexcept
{
    // An unset date leaves that end of the period alone. Call this after SelectTemplate, which
    // overwrites the whole template with its period.
    if (common::SystemTimeIsSet(&start))
        m_report.m_template.PeriodStart = start;
    if (common::SystemTimeIsSet(&end))
        m_report.m_template.PeriodEnd = end;
    return S_OK;
}

HRESULT CReportModule::SetOutputKind(int kind) noexcept
{
    if (kind != ROK_PRINT && kind != ROK_EXCEL)
        return E_INVALIDARG;
    m_report.SetOutputKind(kind);
    return S_OK;
}

HRESULT CReportModule::Build() noexcept { return m_report.BuildReport(); }

HRESULT CReportModule::DumpTable(BSTR* dump) noexcept
{
    if (!dump)
        return E_POINTER;
    return common::Guarded([&] {
        return kv::Bstr::FromUtf8(DumpReport(m_report.Table())).CopyTo(dump);
    }, E_OUTOFMEMORY);
}

HRESULT CReportModule::ExportToExcel(LONG* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = ExportReportToExcel(m_report);
    // S_OK says only that the result pointer was usable; whether the export worked is told by the
    // value in it.
    return S_OK;
}

HRESULT CReportModule::PrintTable() noexcept
{
    kv::ComPtr<CReportOnPrint> printer;
    if (FAILED(kv::CreateObject(printer.GetAddressOf())) || !printer)
        return E_OUTOFMEMORY;
    printer->SetReport(&m_report);
    // If SetReport could not create an engine, CanPrint returns E_FAIL and the method stops here.
    // S_FALSE counts as a refusal too.
    if (printer->CanPrint() != S_OK)
        return E_FAIL;
    return printer->PrintReport();
}

HRESULT CReportModule::CreateReport(IForm* form, IFormViewWindow* view) noexcept
{
    const HRESULT result = common::Guarded([&] {
        // The print objects live until the dialog closes, whatever way it ends.
        auto done = [this](HRESULT hr) {
            m_printers.clear();
            return hr;
        };
        kv::ComPtr<_IKVTPrintReports> printer = m_outputs.makePrinter ? m_outputs.makePrinter(m_report) : nullptr;
        m_printers.push_back(printer);
        if (!printer || !form || !view || FAILED(SetForm(form, view)))
            return done(E_NOINTERFACE);
        kv::ComPtr<IReportSource> source;
        if (FAILED(CoCreateInstance(CLSID_ReportSource, nullptr, CLSCTX_ALL, IReportSource::iid, source.PutVoid())) ||
            !source)
            return done(S_FALSE);
        ReportFilterList* filters = nullptr;
        if (source->SetForm(form, m_report.m_template.RowKind) < 0 ||
            FAILED(source->GetFilters(TRUE, &filters)) || !filters)
            return done(S_FALSE);
        // The dialog gets the bare source pointer, so `source` has to outlive it. DoModal's result
        // is not used: a cancelled dialog also gives S_OK.
        CReportDialog dialog(m_report, m_templates.Templates(), m_selection, m_printers, source.Get(), m_outputs);
        dialog.DoModal(GetActiveWindow());
        return done(S_OK);
    }, E_OUTOFMEMORY);
    // An exception skips `done`, so the list is emptied here as well; after a normal end it is
    // already empty.
    m_printers.clear();  // also when the work broke off
    return result;
}

HRESULT GetReportModuleClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::ClassObjectOf<CReportModule>(riid, ppv);
}

}  // namespace reports
