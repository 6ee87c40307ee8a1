/*
 * Drives the plan's report module through one report, from the typed request to the dump, workbook
 * or PDF. RunReport opens the plan, hands its form to the module, then picks the template and sets
 * the period and output kind before Build; the outputs are taken from what was built. Failures
 * leave as CliError with an exit code, so a return means success. Excel and the print preview are
 * worked as a user would, through a kept workbook and queued dialog answers.
 */
#include "Report.h"

#include "Errors.h"
#include "PlanFile.h"
#include "PlanSession.h"
#include "Text.h"

#include "idl/QMPlanningObjectsLibrary.h"
#include "idl/Reports.h"

#include "kvexcel/KeptWorkbooks.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/user.h>

namespace korvelt {

namespace {

// The print button of the host print engine's preview.
constexpr int kPreviewPrintButton = 1001;

// An option left out becomes a zero SYSTEMTIME, which stands for the template's own period; `what`
// names the option in the error.
SYSTEMTIME DateArgument(const std::string& text, const char* what)
{
    if (text.empty())
        return SYSTEMTIME{};
    const std::optional<SYSTEMTIME> date = ParseDate(text);
    if (!date)
        throw CliError(kExitUsage, std::string("неверная дата ") + what + ": " + text);
    return *date;
}

// What the report module shows when its template file cannot be read.
constexpr char16_t kTemplateFileDamaged[] = u"Ошибка при загрузке файла шаблонов.";

// Whether the template file failed to load (the module then holds only what
// it read of it): a file error, not an unknown template.
bool TemplateFileFailed()
{
    // The failure is told by the exact text of a logged box, so the constant above must match the
    // module's wording letter for letter.
    for (const kv::win::MessageBoxRecord& box : kv::win::MessageBoxLog())
        if (box.text == kTemplateFileDamaged)
            return true;
    return false;
}

const char* const kExportFailures[] = {
    "Не удается запустить Microsoft Excel. Проверьте, установлен ли Microsoft Excel на вашем компьютере.",
    "Не удается создать книгу Excel.",
    "Экспорт отчета не удался.",
};

// The export leaves its workbook open in a visible Excel, as for a user;
// korvelt saves it under the name asked for.
void SaveWorkbook(IReportBatch* module, const std::string& path)
{
    // Starts as a failure, so that an export that never sets it is not taken for a success: -1
    // picks the first message, -2 the second, and any other value but 0, this -3 too, the third.
    LONG result = -3;
    module->ExportToExcel(&result);
    if (result != 0)
        throw CliError(kExitFile, kExportFailures[result == -1 ? 0 : result == -2 ? 1 : 2]);
    kv::ComPtr<excel::IKeptWorkbooks> kept;
    if (FAILED(CoCreateInstance(excel::CLSID_ExcelApplication, nullptr, CLSCTX_ALL, excel::IKeptWorkbooks::iid,
                                kept.PutVoid())) ||
        !kept)
        throw CliError(kExitFile, "нет Excel.Application");
    const HRESULT saved = kept->SaveLastKeptWorkbook(kv::Bstr(kv::FromUtf8(path)));
    // Done before the result is checked, so that it also happens after a failed save.
    kept->ForgetKeptWorkbooks();
    if (saved != S_OK)
        throw CliError(kExitFile, "книга не записана: " + path);
}

}  // namespace

int RunReport(const ReportRequest& request, std::FILE* out, Progress* progress)
{
    // The dates come first, so that a mistyped one ends the command before the plan is opened.
    const SYSTEMTIME from = DateArgument(request.from, "--from");
    const SYSTEMTIME to = DateArgument(request.to, "--to");
    for (const std::string* output : {&request.xlsxPath, &request.pdfPath})
        if (!output->empty())
            RequireOutput(*output);
    PlanSession plan(progress);
    plan.Open(request.planPath);
    kv::ComPtr<IReportBatch> module;
    if (HRESULT hr = CoCreateInstance(CLSID_QMPlanReports, nullptr, CLSCTX_ALL, IReportBatch::iid, module.PutVoid());
        FAILED(hr) || !module)
        throw CliError(kExitFile, "Нет модуля отчётов: " + FailureText(hr));
    // Must stand before SelectTemplate: with a template file half read, a good name could be
    // reported as unknown.
    if (TemplateFileFailed())
        throw CliError(kExitFile,
                       "Файл шаблонов отчётов (ReportTemplate.kvr в папке шаблонов) повреждён или не читается");
    if (HRESULT hr = module->SetForm(plan.Form(), nullptr); FAILED(hr))
        throw CliError(kExitFile, "План не подходит для отчёта: " + FailureText(hr));

    const HRESULT selected = module->SelectTemplate(kv::Bstr(kv::FromUtf8(request.templateName)));
    // Any answer but S_OK counts as not found, S_FALSE too, which FAILED would let through.
    if (selected != S_OK) {
        kv::Bstr names;
        module->GetTemplateNames(&names);
        throw CliError(kExitBadInput, "нет шаблона отчёта «" + request.templateName + "»; шаблоны:\n" +
                                          kv::ToUtf8(names.View()));
    }
    module->SetPeriod(from, to);
    // A dump alone is built as for print.
    module->SetOutputKind(request.pdfPath.empty() && !request.xlsxPath.empty() ? ROK_EXCEL : ROK_PRINT);
    if (!request.pdfPath.empty() && !request.xlsxPath.empty())
        throw CliError(kExitUsage, "отчёт выводится либо в PDF, либо в книгу Excel");
    const HRESULT built = module->Build();
    // Tested before FAILED, which is true for this code as well: a report without data is bad
    // input, not a file error.
    if (built == E_INVALIDARG)
        throw CliError(kExitBadInput, "Данные для включения в отчет отсутствуют.");
    if (FAILED(built))
        throw CliError(kExitFile, "Невозможно создать отчет: " + FailureText(built));
    if (request.dump) {
        kv::Bstr dump;
        module->DumpTable(&dump);
        std::fputs(kv::ToUtf8(dump.View()).c_str(), out);
    }
    if (!request.xlsxPath.empty())
        SaveWorkbook(module.Get(), request.xlsxPath);
    if (!request.pdfPath.empty()) {
        // The user prints from the preview (captioned with the report's name)
        // and names the file in the print dialog.
        kv::win::SetMessageBoxEcho(false);
        // The answers are laid ready before PrintTable, which opens the preview.
        kv::win::QueuePrintAnswer(kv::win::PrintAnswer{kv::FromUtf8(request.pdfPath)});
        kv::win::OnDialog(kv::FromUtf8(request.templateName),
                          [](HWND preview) { kv::win::PressButton(preview, kPreviewPrintButton); });
        if (HRESULT hr = module->PrintTable(); FAILED(hr))
            throw CliError(kExitFile, "Печать отчёта недоступна: " + FailureText(hr));
    }
    return kExitOk;
}

}  // namespace korvelt
