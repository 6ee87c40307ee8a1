#include "ViewCommand.h"

#include "Errors.h"
#include "PlanFile.h"
#include "PlanSession.h"
#include "UndoHistory.h"
#include "ViewFrame.h"
#include "ViewSite.h"

#include "idl/QMGUILibrary.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace korvelt {

namespace {

// The zoom box of the surrounding application: the view reads the chosen
// item's data as the percent.
constexpr int kZoomBoxId = 242;
constexpr int kZoomBoxSelected = 9;

kv::ComPtr<IForm> FindForm(PlanSession& plan, const std::string& name)
{
    kv::ComPtr<IFormManager> forms;
    if (FAILED(plan.Document()->GetFormManager(&forms)) || !forms)
        throw CliError(kExitFile, "У документа нет менеджера форм");
    CAUUID ids{};
    if (FAILED(forms->GetFormIDs(&ids)))
        throw CliError(kExitFile, "Формы плана не читаются");
    std::vector<GUID> formIds(ids.pElems, ids.pElems + (ids.pElems ? ids.cElems : 0));
    CoTaskMemFree(ids.pElems);
    for (const GUID& id : formIds) {
        kv::ComPtr<IForm> form;
        if (FAILED(forms->GetForm(id, &form)) || !form)
            continue;
        if (name.empty())
            return form;
        kv::Bstr formName, typeName;
        form->GetName(&formName);
        kv::ComPtr<IFormTypeInfo> type;
        if (SUCCEEDED(form->GetTypeInfo(&type)) && type)
            type->GetTypeName(&typeName);
        if (formName.Utf8() == name || typeName.Utf8() == name)
            return form;
    }
    throw CliError(kExitBadInput, name.empty() ? "В плане нет форм" : "Форма не найдена: " + name);
}

// Prints the view through its print command, the print dialog answered
// with `pdf`; the messages the view showed go to stderr.
void PrintView(IFormViewWindow* view, const std::string& pdf)
{
    kv::ComPtr<IGuiObjectFactory> factory;
    kv::ComPtr<IUnknown> unknown;
    kv::ComPtr<ICommand> command;
    kv::Bstr id(u"FilePrintCommand");
    if (FAILED(view->GetGuiObjectFactory(&factory)) || !factory || FAILED(factory->CreateCommand(id, &unknown)) ||
        !unknown || FAILED(unknown->QueryInterface(ICommand::iid, command.PutVoid())) || !command)
        throw CliError(kExitFile, "Вид не печатает");
    std::error_code ignored;
    std::filesystem::remove(pdf, ignored);
    kv::win::SetMessageBoxEcho(false);
    kv::win::QueuePrintAnswer(kv::win::PrintAnswer{kv::FromUtf8(pdf), 0, 0});
    command->Execute();
    for (const kv::win::MessageBoxRecord& box : kv::win::MessageBoxLog())
        std::fprintf(stderr, "%s\n", kv::ToUtf8(box.text).c_str());
    if (!std::filesystem::exists(pdf, ignored))
        throw CliError(kExitFile, "Вид не напечатан: " + pdf);
}

}  // namespace

int RunView(const ViewRequest& request, std::FILE* out)
{
    const int outputs = int(!request.png.empty()) + int(!request.jpg.empty()) + int(!request.pdf.empty());
    if (outputs > 1 || (outputs == 0 && !request.save))
        throw CliError(kExitUsage, "укажите одно из --png OUT, --jpg OUT или --pdf OUT (или --save)");
    KvGdiInstall();
    // Keeping the state replaces the plan: its lock is held from reading to writing.
    std::optional<PlanFile> file;
    PlanSession plan;
    if (request.save) {
        file.emplace(request.plan, PlanFile::Mode::kExisting);
        plan.OpenBytes(file->Bytes(), request.plan);
    } else {
        plan.Open(request.plan);
    }
    kv::ComPtr<IForm> form = FindForm(plan, request.form);
    GUID formId{}, formType{};
    form->GetID(&formId);
    form->GetType(&formType);
    const GUID viewType = kvview::FirstFormViewType(plan.Document(), CLSID_QMTableFormViewTypeManager, formType);
    if (viewType == GUID{})
        throw CliError(kExitFile, "Для формы нет табличного вида");

    HWND main = CreateWindowExW(0, u"STATIC", u"Korvelt", WS_POPUP | WS_VISIBLE, 0, 0, request.width, request.height,
                                nullptr, nullptr, nullptr, nullptr);
    if (!main)
        throw CliError(kExitFile, "Не удалось создать окно");
    kv::ComPtr<kvview::CViewSite> site;
    if (FAILED(kv::CreateObject(&site, main, plan.Document())))
        throw CliError(kExitFile, "Недостаточно памяти");
    int result = kExitOk;
    std::vector<uint8_t> saved;
    {
        kvview::CViewFrame frame(site.Get(), main);
        if (HRESULT hr = frame.Open(CLSID_QMTableFormViewTypeManager, GUID{}, formId, viewType); FAILED(hr))
            throw CliError(kExitFile, HresultText(hr) + ": табличный вид не открылся");
        if (IStorage* states = plan.ViewStates())
            if (HRESULT hr = frame.LoadState(states); FAILED(hr))
                std::fprintf(stderr, "Сохранённое состояние вида не прочитано (%s)\n", HresultText(hr).c_str());
        frame.Move(RECT{0, 0, request.width, request.height});
        if (request.zoom > 0) {
            HWND box = CreateWindowExW(0, WC_COMBOBOXW, nullptr, WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 80, 200, main,
                                       nullptr, nullptr, nullptr);
            const LRESULT item = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"zoom"));
            SendMessageW(box, CB_SETITEMDATA, WPARAM(item), LPARAM(request.zoom));
            SendMessageW(box, CB_SETCURSEL, WPARAM(item), 0);
            SendMessageW(frame.ViewWindow(), WM_COMMAND, MAKEWPARAM(kZoomBoxId, kZoomBoxSelected),
                         reinterpret_cast<LPARAM>(box));
            DestroyWindow(box);
        }
        frame.PumpMessages();
        if (!request.png.empty()) {
            if (!KvRenderWindowToPng(main, request.png.c_str()))
                throw CliError(kExitFile, "Не удалось записать картинку: " + request.png);
            std::fprintf(out, "Вид записан: %s\n", request.png.c_str());
        } else if (!request.jpg.empty()) {
            kv::ComPtr<IImageSaving> saving;
            if (FAILED(frame.View()->QueryInterface(IImageSaving::iid, saving.PutVoid())) || !saving)
                throw CliError(kExitFile, "Вид не сохраняет картинки");
            kv::win::SetMessageBoxEcho(false);
            kv::win::QueueFileDialogAnswer(kv::FromUtf8(request.jpg));
            kv::win::QueueMessageBoxAnswer(IDYES);
            if (FAILED(saving->SaveImage()))
                result = kExitFile;
            for (const kv::win::MessageBoxRecord& box : kv::win::MessageBoxLog())
                std::fprintf(stderr, "%s\n", kv::ToUtf8(box.text).c_str());
            if (result == kExitOk)
                std::fprintf(out, "Картинка записана: %s\n", request.jpg.c_str());
        } else if (!request.pdf.empty()) {
            PrintView(frame.View(), request.pdf);
            std::fprintf(out, "Вид напечатан: %s\n", request.pdf.c_str());
        }
        if (request.save) {
            IStorage* states = plan.ViewStates();
            HRESULT hr = states ? frame.SaveState(states) : E_OUTOFMEMORY;
            if (FAILED(hr))
                throw CliError(kExitFile, "Состояние вида не сохранено (" + HresultText(hr) + ")");
        }
    }
    site = nullptr;
    DestroyWindow(main);
    if (request.save) {
        saved = plan.SaveBytes(request.plan);
        // The edit history goes on from the plan as it is now: undoing an
        // edit rebuilds the plan without the views' states.
        auto history = LoadUndoHistory(file->HistoryPath());
        if (history && history->planHash == HashBytes(file->Bytes())) {
            history->planHash = HashBytes(saved);
            const auto historyBytes = EncodeUndoHistory(*history);
            file->Replace(saved, &historyBytes);
        } else {
            file->Replace(saved, nullptr);
        }
        std::fprintf(out, "Состояние вида сохранено: %s\n", request.plan.c_str());
    }
    return result;
}

}  // namespace korvelt
