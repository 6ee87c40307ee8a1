#include "ViewCommand.h"

#include "Errors.h"
#include "PlanFile.h"
#include "PlanSession.h"
#include "Schedule.h"
#include "UndoHistory.h"
#include "ViewFrame.h"
#include "ViewSite.h"

#include "idl/QMCalendarFormViewLibrary.h"
#include "idl/QMGUILibrary.h"
#include "idl/QMNetFormViewLibrary.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace korvelt {

namespace {

// The zoom box of the surrounding application: the view reads the chosen
// item's data as the percent.
constexpr int kZoomBoxId = 242;
constexpr int kZoomBoxSelected = 9;

// The calendar view window's commands: its layouts by layout index, and the
// year steps (held by the view to 2000..2050).
constexpr int kCalendarLayoutCommands[4] = {32770, 32771, 32768, 32769};
constexpr int kCalendarNextYear = 32774;
constexpr int kCalendarPreviousYear = 32775;
constexpr int kCalendarFirstYear = 2000;
constexpr int kCalendarLastYear = 2050;

// Shows the asked layout (-1: the view's) and year (-1: the view's): the
// year is reached from the first one, whatever year the view opened with.
void ChooseCalendarYearAndLayout(HWND view, int layout, int year) noexcept
{
    if (layout >= 0 && layout < 4)
        SendMessageW(view, WM_COMMAND, WPARAM(kCalendarLayoutCommands[layout]), 0);
    if (year < kCalendarFirstYear || year > kCalendarLastYear)
        return;
    for (int i = kCalendarFirstYear; i < kCalendarLastYear; ++i)
        SendMessageW(view, WM_COMMAND, WPARAM(kCalendarPreviousYear), 0);
    for (int shown = kCalendarFirstYear; shown < year; ++shown)
        SendMessageW(view, WM_COMMAND, WPARAM(kCalendarNextYear), 0);
}

// The year the plan starts, held to the years the calendar view shows; -1
// for a plan without a start.
int PlanStartYear(const PlanSession& plan)
{
    const std::optional<SYSTEMTIME> start = PropertyDate(plan, u"StartDate");
    return start ? std::clamp(int(start->wYear), kCalendarFirstYear, kCalendarLastYear) : -1;
}

// The view's scrollable content, read from its scroll bars' ranges.
SIZE ScrollContentSize(HWND view) noexcept
{
    SIZE size{0, 0};
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE;
    if (GetScrollInfo(view, SB_HORZ, &info))
        size.cx = info.nMax - info.nMin + 1;
    info = SCROLLINFO{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE;
    if (GetScrollInfo(view, SB_VERT, &info))
        size.cy = info.nMax - info.nMin + 1;
    return size;
}

// Gives the view exactly its content's size, larger first, so that the
// scroll bars of a smaller window do not stay over a content that fits.
void MoveToContent(kvview::CViewFrame& frame, int width, int height)
{
    frame.Move(RECT{0, 0, width + 32, height + 32});
    frame.Move(RECT{0, 0, width, height});
}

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
// with `pdf`; the messages the view showed go to stderr, or are the reason
// when nothing was printed.
void PrintView(IFormViewWindow* view, const std::string& pdf)
{
    kv::ComPtr<IGuiObjectFactory> factory;
    kv::ComPtr<IUnknown> unknown;
    kv::ComPtr<ICommand> command;
    kv::Bstr id(u"FilePrintCommand");
    if (FAILED(view->GetGuiObjectFactory(&factory)) || !factory || FAILED(factory->CreateCommand(id, &unknown)) ||
        !unknown || FAILED(unknown->QueryInterface(ICommand::iid, command.PutVoid())) || !command)
        throw CliError(kExitFile, "Вид не печатает");
    // The printed file replaces the old one whole: a new file at the name
    // tells that the view printed.
    struct stat before {};
    const bool existed = ::stat(pdf.c_str(), &before) == 0;
    kv::win::SetMessageBoxEcho(false);
    kv::win::QueuePrintAnswer(kv::win::PrintAnswer{kv::FromUtf8(pdf), 0, 0});
    const HRESULT hr = command->Execute();
    struct stat after {};
    if (::stat(pdf.c_str(), &after) != 0 || (existed && after.st_ino == before.st_ino && after.st_dev == before.st_dev))
        throw CliError(kExitFile, "Вид не напечатан: " + pdf + " — " + FailureReason(FAILED(hr) ? hr : E_FAIL));
    PrintShownMessages(stderr);
}

// Saves the view's picture through its own export, the save dialog answered
// with `jpg` and a question about an existing file with Yes; the messages
// the view showed go to stderr, or are the reason when it failed.
void SaveViewPicture(IFormViewWindow* view, const std::string& jpg, std::FILE* out)
{
    kv::ComPtr<IImageSaving> saving;
    if (FAILED(view->QueryInterface(IImageSaving::iid, saving.PutVoid())) || !saving)
        throw CliError(kExitFile, "Вид не сохраняет картинки");
    kv::win::SetMessageBoxEcho(false);
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(jpg));
    kv::win::QueueMessageBoxAnswer(IDYES);
    if (const HRESULT hr = saving->SaveImage(); FAILED(hr))
        throw CliError(kExitFile, "Картинка не записана: " + jpg + " — " + FailureReason(hr, false));
    PrintShownMessages(stderr);
    std::fprintf(out, "Картинка записана: %s\n", jpg.c_str());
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

// The network view's zoom in steps of 25 from its 75, to the nearest step,
// and every group open, so that the picture shows the whole plan.
void ChooseNetworkZoomAndLevels(HWND view, const ViewRequest& request) noexcept
{
    const int steps =
        (request.zoom - kNetInitialZoom + (request.zoom >= kNetInitialZoom ? 1 : -1) * (kNetZoomStep / 2)) /
        kNetZoomStep;
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
        SendMessageW(view, WM_COMMAND, steps < 0 ? kNetZoomOut : kNetZoomIn, 0);
    for (int i = 0; i < kNetOpenLevels; ++i)
        SendMessageW(view, WM_COMMAND, kNetLevelDown, 0);
}

void ValidateTree(HWND window) noexcept
{
    ValidateRect(window, nullptr);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ValidateTree(child);
}

// What differs by the kind of view: its type manager and what is said when
// the form has no such view or it does not open.
struct ViewKindTexts {
    GUID manager;
    const char* noView;
    const char* notOpened;
};

ViewKindTexts TextsOf(ViewKind kind) noexcept
{
    switch (kind) {
    case ViewKind::Calendar:
        return {CLSID_QMCalendarFormViewTypeManager, "Для формы нет календарного вида",
                "Календарный вид не открылся"};
    case ViewKind::Network:
        return {CLSID_QMNetFormViewTypeManager, "Для формы нет сетевого графика", "Сетевой график не открылся"};
    default:
        return {CLSID_QMTableFormViewTypeManager, "Для формы нет табличного вида", "Табличный вид не открылся"};
    }
}

}  // namespace

int RunView(const ViewRequest& request, std::FILE* out)
{
    const int outputs = int(!request.png.empty()) + int(!request.jpg.empty()) + int(!request.pdf.empty());
    if (outputs > 1 || (outputs == 0 && !request.save))
        throw CliError(kExitUsage, "укажите одно из --png OUT, --jpg OUT или --pdf OUT (или --save)");
    for (const std::string* output : {&request.png, &request.jpg, &request.pdf})
        if (!output->empty())
            RequireOutput(*output);
    KvGdiInstall();
    // Keeping the state replaces the plan: its lock is held from reading to writing.
    std::optional<PlanFile> file;
    PlanSession plan;
    if (request.save) {
        file.emplace(request.plan, PlanFile::Mode::kExisting);
        plan.OpenShared(file->SharedBytes(), request.plan);
    } else {
        plan.Open(request.plan);
    }
    kv::ComPtr<IForm> form = FindForm(plan, request.form);
    GUID formId{}, formType{};
    form->GetID(&formId);
    form->GetType(&formType);
    const ViewKindTexts kind = TextsOf(request.kind);
    const GUID viewType = kvview::FirstFormViewType(plan.Document(), kind.manager, formType);
    if (viewType == GUID{})
        throw CliError(kExitFile, kind.noView);

    HWND main = CreateWindowExW(0, u"STATIC", u"Korvelt", WS_POPUP | WS_VISIBLE, 0, 0, request.width, request.height,
                                nullptr, nullptr, nullptr, nullptr);
    if (!main)
        throw CliError(kExitFile, "Не удалось создать окно");
    kv::ComPtr<kvview::CViewSite> site;
    if (FAILED(kv::CreateObject(&site, main, plan.Document())))
        throw CliError(kExitFile, "Недостаточно памяти");
    std::vector<uint8_t> saved;
    {
        kvview::CViewFrame frame(site.Get(), main);
        if (HRESULT hr = frame.Open(kind.manager, GUID{}, formId, viewType); FAILED(hr))
            throw CliError(kExitFile, std::string(kind.notOpened) + ": " + FailureText(hr));
        bool stateKept = false;
        if (IStorage* states = plan.ViewStates()) {
            const HRESULT hr = frame.LoadState(states);
            if (FAILED(hr))
                std::fprintf(stderr, "Сохранённое состояние вида не прочитано: %s\n", FailureText(hr).c_str());
            stateKept = hr == S_OK;
        }
        frame.Move(RECT{0, 0, request.width, request.height});
        if (request.kind == ViewKind::Calendar) {
            // Without --year: the year the view keeps in the plan, else the plan's first year.
            const int year = request.year >= 0 || stateKept ? request.year : PlanStartYear(plan);
            ChooseCalendarYearAndLayout(frame.ViewWindow(), request.layout, year);
            // The first paint learns the header, which is part of the content.
            frame.PumpMessages();
            // Without --size the window shows the whole year.
            if (const SIZE content = ScrollContentSize(frame.ViewWindow());
                !request.sized && content.cx > 1 && content.cy > 1) {
                SetWindowPos(main, nullptr, 0, 0, content.cx, content.cy, SWP_NOZORDER | SWP_NOMOVE);
                MoveToContent(frame, content.cx, content.cy);
            }
        }
        if (request.kind == ViewKind::Network) {
            ChooseNetworkZoomAndLevels(frame.ViewWindow(), request);
            frame.PumpMessages();
            // Without --size the window shows the whole diagram.
            if (!request.sized) {
                const SIZE content = ScrollContentSize(frame.ViewWindow());
                const int width = std::max(int(content.cx), 100), height = std::max(int(content.cy), 100);
                if (!request.png.empty() && (width > KV_PNG_MAX_WIDTH || height > KV_PNG_MAX_HEIGHT))
                    throw CliError(kExitUsage, "Диаграмма " + std::to_string(width) + " x " + std::to_string(height) +
                                                   " точек больше картинки PNG (до " +
                                                   std::to_string(KV_PNG_MAX_WIDTH) + " x " +
                                                   std::to_string(KV_PNG_MAX_HEIGHT) +
                                                   "): напечатайте её на страницах (--pdf OUT) или укажите часть "
                                                   "(--size WxH)");
                MoveWindow(main, 0, 0, width, height, TRUE);
                MoveToContent(frame, width, height);
                // The picture paints the diagram strip by strip; a paint of
                // the whole window now would hold all of its pixels at once.
                ValidateTree(main);
            }
        } else if (request.zoom > 0) {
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
            SaveViewPicture(frame.View(), request.jpg, out);
        } else if (!request.pdf.empty()) {
            PrintView(frame.View(), request.pdf);
            std::fprintf(out, "Вид напечатан: %s\n", request.pdf.c_str());
        }
        if (request.save) {
            IStorage* states = plan.ViewStates();
            HRESULT hr = states ? frame.SaveState(states) : E_OUTOFMEMORY;
            if (FAILED(hr))
                throw CliError(kExitFile, "Состояние вида не сохранено: " + FailureText(hr));
        }
    }
    site = nullptr;
    DestroyWindow(main);
    if (request.save) {
        saved = plan.SaveBytes(request.plan);
        // The edit history goes on from the plan as it is now: undoing an
        // edit gives the plan before it, without the views' states kept now.
        auto history = LoadUndoHistory(file->HistoryPath());
        if (history && HistoryFits(*history, file->Bytes()) && MoveHistory(*history, file->Bytes(), saved)) {
            std::vector<uint8_t> historyFields;
            const auto historyRuns = EncodeUndoHistory(*history, historyFields);
            file->Replace({{saved.data(), saved.size()}}, &historyRuns);
        } else {
            file->Replace(saved, nullptr);
        }
        std::fprintf(out, "Состояние вида сохранено: %s\n", request.plan.c_str());
    }
    return kExitOk;
}

}  // namespace korvelt
