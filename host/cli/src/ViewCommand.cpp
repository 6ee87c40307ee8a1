#include "ViewCommand.h"

#include "Errors.h"
#include "PlanSession.h"
#include "ViewFrame.h"
#include "ViewSite.h"

#include "idl/QMNetFormViewLibrary.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <algorithm>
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

// The network view's zoom commands (its accelerators Ctrl+Add and
// Ctrl+Subtract): a new view stands at 75 and steps by 25.
constexpr int kNetZoomIn = 33029;
constexpr int kNetZoomOut = 33030;
constexpr int kNetInitialZoom = 75;
constexpr int kNetZoomStep = 25;
// Ctrl+Page Down: every group one level deeper open.
constexpr int kNetLevelDown = 33028;
constexpr int kNetOpenLevels = 16;

// The content size the view's scroll bars cover.
SIZE ScrollContent(HWND view)
{
    SIZE content{0, 0};
    for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE;
        if (GetScrollInfo(view, bar, &info))
            (bar == SB_HORZ ? content.cx : content.cy) = info.nMax + 1;
    }
    return content;
}

int RunNetworkView(const ViewRequest& request, std::FILE* out)
{
    if (request.png.empty() || !request.jpg.empty())
        throw CliError(kExitUsage, "сетевой график записывается только как --png OUT");
    KvGdiInstall();
    PlanSession plan;
    plan.Open(request.plan);
    kv::ComPtr<IForm> form = FindForm(plan, request.form);
    GUID formId{}, formType{};
    form->GetID(&formId);
    form->GetType(&formType);
    const GUID viewType = kvview::FirstFormViewType(plan.Document(), CLSID_QMNetFormViewTypeManager, formType);
    if (viewType == GUID{})
        throw CliError(kExitFile, "Для формы нет сетевого графика");

    HWND main = CreateWindowExW(0, u"STATIC", u"Korvelt", WS_POPUP | WS_VISIBLE, 0, 0, request.width, request.height,
                                nullptr, nullptr, nullptr, nullptr);
    if (!main)
        throw CliError(kExitFile, "Не удалось создать окно");
    kv::ComPtr<kvview::CViewSite> site;
    if (FAILED(kv::CreateObject(&site, main, plan.Document())))
        throw CliError(kExitFile, "Недостаточно памяти");
    {
        kvview::CViewFrame frame(site.Get(), main);
        if (HRESULT hr = frame.Open(CLSID_QMNetFormViewTypeManager, GUID{}, formId, viewType); FAILED(hr))
            throw CliError(kExitFile, HresultText(hr) + ": сетевой график не открылся");
        frame.Move(RECT{0, 0, request.width, request.height});
        HWND view = frame.ViewWindow();
        // The zoom in steps of 25 from the view's 75, to the nearest step.
        const int steps = (request.zoom - kNetInitialZoom + (request.zoom >= kNetInitialZoom ? 1 : -1) *
                                                                 (kNetZoomStep / 2)) /
                          kNetZoomStep;
        for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
            SendMessageW(view, WM_COMMAND, steps < 0 ? kNetZoomOut : kNetZoomIn, 0);
        // The picture shows the whole plan: every group open.
        for (int i = 0; i < kNetOpenLevels; ++i)
            SendMessageW(view, WM_COMMAND, kNetLevelDown, 0);
        frame.PumpMessages();
        if (!request.sized) {
            const SIZE content = ScrollContent(view);
            const int width = std::max(int(content.cx), 100), height = std::max(int(content.cy), 100);
            MoveWindow(main, 0, 0, width, height, TRUE);
            frame.Move(RECT{0, 0, width, height});
            frame.PumpMessages();
        }
        if (!KvRenderWindowToPng(main, request.png.c_str()))
            throw CliError(kExitFile, "Не удалось записать картинку: " + request.png);
        std::fprintf(out, "Вид записан: %s\n", request.png.c_str());
    }
    site = nullptr;
    DestroyWindow(main);
    return kExitOk;
}

}  // namespace

int RunView(const ViewRequest& request, std::FILE* out)
{
    if (request.kind == ViewKind::Network)
        return RunNetworkView(request, out);
    if (request.png.empty() == request.jpg.empty())
        throw CliError(kExitUsage, "укажите одно из --png OUT или --jpg OUT");
    KvGdiInstall();
    PlanSession plan;
    plan.Open(request.plan);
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
    {
        kvview::CViewFrame frame(site.Get(), main);
        if (HRESULT hr = frame.Open(CLSID_QMTableFormViewTypeManager, GUID{}, formId, viewType); FAILED(hr))
            throw CliError(kExitFile, HresultText(hr) + ": табличный вид не открылся");
        frame.Move(RECT{0, 0, request.width, request.height});
        if (request.zoom != 100) {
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
        } else {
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
        }
    }
    site = nullptr;
    DestroyWindow(main);
    return result;
}

}  // namespace korvelt
