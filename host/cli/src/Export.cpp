#include "Export.h"

#include "Errors.h"
#include "ExchangeModule.h"
#include "PlanFile.h"
#include "PlanSession.h"
#include "Text.h"
#include "ViewFrame.h"
#include "ViewSite.h"

#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>

#include <optional>

namespace korvelt {

namespace {

// The controls of "Экспорт в Ravix Exchange".
enum RavixControl : int {
    kRavixAct = 513,
    kRavixCommon = 420,
    kRavixTopLevel = 421,
    kRavixEveryGroup = 422,
    kRavixLowestOnly = 242,
};

// The controls of "Мастер экспорта в CSV".
enum CsvControl : int {
    kCsvSeparator = 572,
    kCsvAddAll = 229,
};

void AnswerRavixDialog(const RavixChoice& choice)
{
    kv::win::OnDialog(u"Экспорт в Ravix Exchange", [choice](HWND dialog) {
        if (choice.act)
            kv::win::PressButton(dialog, kRavixAct);
        const int sections[] = {kRavixCommon, kRavixTopLevel, kRavixEveryGroup};
        kv::win::PressButton(dialog, sections[choice.sections]);
        if (choice.allGroups)
            kv::win::PressButton(dialog, kRavixLowestOnly);
        kv::win::PressButton(dialog, IDOK);
    });
}

// The user answers the save dialog with the file named on the command line,
// and so also agrees to replace it.
void AnswerSaveDialog(const std::string& outPath)
{
    kv::win::SetMessageBoxEcho(false);
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(outPath));
    kv::win::QueueMessageBoxAnswer(IDYES);
}

// The export's messages but the overwrite question, answered above: with the
// results when it was done, as the reason when it failed.
void FinishExport(HRESULT hr, std::FILE* out)
{
    if (FAILED(hr))
        throw CliError(kExitFile, "Экспорт не выполнен: " + FailureReason(hr, false));
    PrintShownMessages(out, false);
}

// The CSV export reads its columns from the form's view titled "Работы"; a
// view takes its title from its form view type. The plan's table view type
// of that name serves; without one this run makes one (never saved) over the
// form's type, whose master and line view types are the plan's.
constexpr char16_t kJobViewTitle[] = u"Работы";

GUID JobViewType(PlanSession& plan)
{
    GUID formType{};
    plan.Form()->GetType(&formType);
    kv::ComPtr<IUnknown> unknown;
    kv::ComPtr<ITableFormViewTypeManager> views;
    if (FAILED(plan.Types()->GetFormViewTypeManager(CLSID_QMTableFormViewTypeManager, &unknown)) || !unknown ||
        FAILED(unknown->QueryInterface(ITableFormViewTypeManager::iid, views.PutVoid())) || !views)
        throw CliError(kExitFile, "В плане нет табличных видов");
    CAUUID ids{};
    GUID found{};
    if (SUCCEEDED(views->GetFormViewTypeIDs(&ids)))
        for (ULONG i = 0; i < ids.cElems && found == GUID{}; ++i) {
            kv::ComPtr<IFormTblViewTypeInfo> type;
            kv::Bstr name;
            CAUUID forms{};
            if (FAILED(views->GetFormViewTypeInfo(ids.pElems[i], &type)) || !type || FAILED(type->GetTypeName(&name)) ||
                name.View() != kJobViewTitle || FAILED(type->GetDataFormTypeIDs(&forms)))
                continue;
            for (ULONG k = 0; k < forms.cElems; ++k)
                if (forms.pElems[k] == formType)
                    found = ids.pElems[i];
            CoTaskMemFree(forms.pElems);
        }
    CoTaskMemFree(ids.pElems);
    if (found != GUID{})
        return found;
    kv::ComPtr<IFormTblViewTypeInfo> made;
    if (FAILED(views->CreateFormViewType(&made)) || !made || FAILED(made->SetTypeName(kv::Bstr(kJobViewTitle))) ||
        FAILED(made->AddDataFormTypeID(formType)) || FAILED(made->GetTypeID(&found)))
        throw CliError(kExitFile, "Не удалось создать вид «Работы»");
    return found;
}

// "Мастер экспорта в CSV": every column of the view, the separator given.
void AnswerCsvDialog(const std::optional<std::string>& separator)
{
    std::u16string entry;
    if (separator)
        entry = *separator == "tab" ? u"<Табуляция>" : *separator == "space" ? u"<Пробел>" : kv::FromUtf8(*separator);
    kv::win::OnDialog(u"Мастер экспорта в CSV", [separator, entry](HWND dialog) {
        kv::win::PressButton(dialog, kCsvAddAll);
        if (separator)
            kv::win::SetField(dialog, kCsvSeparator, entry);
        kv::win::PressButton(dialog, IDOK);
    });
}

int RunCsvExport(const std::string& planPath, const std::string& outPath, const std::optional<std::string>& separator,
                 std::FILE* out, Progress* progress)
{
    KvGdiInstall();
    PlanSession plan(progress);
    plan.Open(planPath);
    kv::ComPtr<_IKvtImportExport> module = CreateExchangeModule();
    kv::ComPtr<IOuterObjects> objects = ExchangeOuterObjects(plan);
    const GUID viewType = JobViewType(plan);
    GUID formId{};
    plan.Form()->GetID(&formId);

    HWND main = CreateWindowExW(0, u"STATIC", u"Korvelt", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr,
                                nullptr, nullptr);
    if (!main)
        throw CliError(kExitFile, "Не удалось создать окно");
    kv::ComPtr<kvview::CViewSite> site;
    if (FAILED(kv::CreateObject(&site, main, plan.Document()))) {
        DestroyWindow(main);
        throw CliError(kExitFile, "Недостаточно памяти");
    }
    HRESULT hr = S_OK;
    bool opened = false;
    {
        kvview::CViewFrame frame(site.Get(), main);
        opened = SUCCEEDED(hr = frame.Open(CLSID_QMTableFormViewTypeManager, GUID{}, formId, viewType));
        if (opened) {
            frame.PumpMessages();
            kv::ComPtr<IDispatch> view;
            frame.View()->QueryInterface(IDispatch::iid, view.PutVoid());
            objects->Add(u"View", view.Get());
            AnswerSaveDialog(outPath);
            AnswerCsvDialog(separator);
            hr = module->ExportCSV(objects.Get());
        }
    }
    objects = nullptr;
    site = nullptr;
    DestroyWindow(main);
    if (!opened)
        throw CliError(kExitFile, "Табличный вид не открылся: " + FailureText(hr));
    FinishExport(hr, out);
    return kExitOk;
}

}  // namespace

int RunExport(const std::string& planPath, const std::string& outPath, const ExportChoice& choice, std::FILE* out,
              Progress* progress)
{
    const bool xml = HasExtension(outPath, ".xml");
    const bool exchange = HasExtension(outPath, ".rvx") || HasExtension(outPath, ".arp");
    const bool csv = HasExtension(outPath, ".csv");
    if (!xml && !exchange && !csv)
        throw CliError(kExitUsage,
                       "экспорт пишет файл MS Project (.xml), Ravix Exchange (.rvx, .arp) или CSV (.csv): " + outPath);
    const RavixChoice& ravix = choice.ravix;
    if (ravix.sections < 0 || ravix.sections > 2)
        throw CliError(kExitUsage, "--sections: 0, 1 или 2");
    if (choice.separator && !csv)
        throw CliError(kExitUsage, "--separator: только для CSV");
    RequireOutput(outPath);
    if (csv)
        return RunCsvExport(planPath, outPath, choice.separator, out, progress);
    PlanSession plan(progress);
    plan.Open(planPath);
    kv::ComPtr<_IKvtImportExport> module = CreateExchangeModule();
    kv::ComPtr<IOuterObjects> objects = ExchangeOuterObjects(plan);
    AnswerSaveDialog(outPath);
    if (exchange)
        AnswerRavixDialog(ravix);
    const HRESULT hr = exchange ? module->ExportRavix(objects.Get()) : module->ExportProject(objects.Get());
    FinishExport(hr, out);
    return kExitOk;
}

}  // namespace korvelt
