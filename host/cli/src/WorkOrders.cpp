/*
 * Creates performers' work-order workbooks and loads returned ones by playing the user in the
 * module's dialogs. RunWorkOrderCommand turns the command's words into a request for one of two
 * runners. Each runner opens a PlanSession and hands RunWorkOrderDialog a callback that fills the
 * controls and presses OK. The creating callback records a refusal in captured variables, and its
 * runner throws once the dialog has returned. Success is judged by the text of the last message
 * box. Loading alone ends by replacing the plan file.
 */
#include "WorkOrders.h"

#include "Args.h"
#include "Errors.h"
#include "ExchangeModule.h"
#include "PlanFile.h"
#include "PlanSession.h"
#include "Text.h"

#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <algorithm>
#include <functional>

namespace korvelt {

namespace {

// The controls of "Создание нарядов" and "Загрузка нарядов".
enum WorkOrderControl : int {
    // These IDs are looked up in the module's dialogs, so they must stay equal to the ones used
    // there. The first seven serve the creation dialog, the last two the loading dialog.
    kOrderNumber = 491,
    kPeriodStart = 541,
    kPeriodFinish = 555,
    kPerformerTree = 554,
    kOrderFolder = 481,
    kNewFolder = 557,
    kOpenFiles = 499,
    kClearPerformed = 559,
    kAddFiles = 229,
};

// Captions pick the dialog to answer and the two closing messages are compared whole, so a changed
// character makes a run count as failed.
constexpr char16_t kCreationDialog[] = u"Создание нарядов";
constexpr char16_t kLoadingDialog[] = u"Загрузка нарядов";
constexpr char16_t kCreationDone[] = u"Создание нарядов прошло успешно.";
constexpr char16_t kLoadingDone[] = u"Загрузка нарядов прошла успешно.";

// An omitted --from or --to arrives here as empty text; the option name serves only the error
// message.
SYSTEMTIME WorkOrderDate(const std::string& text, const char* option)
{
    const std::optional<SYSTEMTIME> date = ParseDate(text);
    if (!date)
        throw CliError(kExitUsage, std::string(option) + ": дата ДД.ММ.ГГГГ или ГГГГ-ММ-ДД: " + text);
    return *date;
}

// Runs one of the module's work-order methods with `act` inside its dialog.
void RunWorkOrderDialog(PlanSession& plan, bool create, const char16_t* caption, std::function<void(HWND)> act)
{
    kv::ComPtr<_IKvtImportExport> module = CreateExchangeModule();
    kv::ComPtr<IOuterObjects> objects = ExchangeOuterObjects(plan);
    kv::win::SetMessageBoxEcho(false);
    bool opened = false;
    // Registered before the module call below, which brings the dialog up. The flag stays false if
    // no dialog with this caption appeared.
    kv::win::OnDialog(caption, [&](HWND dialog) {
        opened = true;
        act(dialog);
        // The callback may return without pressing OK, for an unknown performer or a disabled
        // button; this press then dismisses the dialog.
        kv::win::PressButton(dialog, IDCANCEL);
    });
    const HRESULT hr = create ? module->SavePerformerInfo(objects.Get()) : module->LoadPerformerInfo(objects.Get());
    // A successful result without a dialog is a failure too, and is then reported with the text of
    // E_FAIL.
    if (FAILED(hr) || !opened)
        throw CliError(kExitFile, "Диалог нарядов не открылся: " + FailureText(FAILED(hr) ? hr : E_FAIL));
}

// The user picks the day in the date picker.
void PickWorkOrderDay(HWND dialog, int picker, SYSTEMTIME day)
{
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    SendDlgItemMessageW(dialog, picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
    // Setting the control is followed by an explicit change notice, so the dialog's own handler
    // learns the new day. The zeroed flags field equals GDT_VALID.
    NMDATETIMECHANGE change{};
    change.nmhdr = NMHDR{GetDlgItem(dialog, picker), UINT_PTR(picker), DTN_DATETIMECHANGE};
    change.st = day;
    SendMessageW(dialog, WM_NOTIFY, WPARAM(picker), reinterpret_cast<LPARAM>(&change));
}

std::u16string WorkOrderTreeText(HWND tree, HTREEITEM item)
{
    // Room for 259 characters and the terminator; zeroed, so a failed read gives an empty name.
    char16_t text[260] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return text;
}

// The user selects the item and presses Space.
void TickWorkOrderItem(HWND tree, HTREEITEM item)
{
    // The key goes to the focused window and acts on its selected item, hence selection, then
    // focus, then Space. Pumping lets the tick take effect before the next item is handled.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SetFocus(tree);
    kv::win::PressKey(VK_SPACE);
    kv::win::PumpMessages();
}

// Returns null when there is no such item, which ends the sibling loop in RunWorkOrders.
HTREEITEM NextTreeItem(HWND tree, UINT relation, HTREEITEM from)
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
}

// Looks at the newest message only; an empty log counts as no match.
bool LastMessageIs(const char16_t* text)
{
    const auto& log = kv::win::MessageBoxLog();
    return !log.empty() && log.back().text == text;
}

}  // namespace

int RunWorkOrders(const WorkOrderRequest& request, std::FILE* out, Progress* progress)
{
    if (request.number.empty())
        throw CliError(kExitUsage, "work-orders: нужен --number");
    if (request.folder.empty())
        throw CliError(kExitUsage, "work-orders: нужен --folder");
    if (request.performers.empty() && !request.withoutPerformer)
        throw CliError(kExitUsage, "work-orders: нужен --performer ИМЯ или --without-performer");
    const SYSTEMTIME from = WorkOrderDate(request.from, "--from");
    const SYSTEMTIME to = WorkOrderDate(request.to, "--to");
    PlanSession plan(progress);
    plan.Open(request.plan);
    // Starts as the full list of names and loses each one found in the tree. std::erase drops
    // equal copies together, so a name given twice is ticked once and leaves nothing behind.
    std::vector<std::string> missing = request.performers;
    bool disabled = false;  // the dialog's own checks refuse the choice
    RunWorkOrderDialog(plan, true, kCreationDialog, [&](HWND dialog) {
        kv::win::SetField(dialog, kOrderNumber, kv::FromUtf8(request.number));
        PickWorkOrderDay(dialog, kPeriodStart, from);
        PickWorkOrderDay(dialog, kPeriodFinish, to);
        HWND tree = GetDlgItem(dialog, kPerformerTree);
        // The first root's children are the performers; the root after it is the entry for work
        // without a performer.
        HTREEITEM all = NextTreeItem(tree, TVGN_ROOT, nullptr);
        for (HTREEITEM item = NextTreeItem(tree, TVGN_CHILD, all); item; item = NextTreeItem(tree, TVGN_NEXT, item)) {
            const std::string name = kv::ToUtf8(WorkOrderTreeText(tree, item));
            if (std::find(request.performers.begin(), request.performers.end(), name) != request.performers.end()) {
                TickWorkOrderItem(tree, item);
                std::erase(missing, name);
            }
        }
        if (request.withoutPerformer)
            TickWorkOrderItem(tree, NextTreeItem(tree, TVGN_NEXT, all));
        // One unknown name stops the whole order: OK is not pressed, and the ticks already made go
        // with the cancelled dialog.
        if (!missing.empty())
            return;
        kv::win::SetField(dialog, kOrderFolder, kv::FromUtf8(request.folder));
        kv::win::SetCheck(dialog, kNewFolder, request.newFolder);
        kv::win::SetCheck(dialog, kOpenFiles, false);
        // Read only after the fields are filled, because the dialog enables or disables OK
        // according to them.
        disabled = !IsWindowEnabled(GetDlgItem(dialog, IDOK));
        if (!disabled)
            kv::win::PressButton(dialog, IDOK);
    });
    // Checked first: with a missing name the callback left before reading the button, so the flag
    // below is still false and the last check would give the wrong reason.
    if (!missing.empty())
        throw CliError(kExitBadInput, "В плане нет исполнителя: " + missing.front());
    if (disabled)
        throw CliError(kExitBadInput, "Наряды не создаются: начало периода позже окончания");
    if (!LastMessageIs(kCreationDone))
        throw CliError(kExitFile, "Наряды не созданы: " + FailureReason(S_OK));
    PrintShownMessages(out);
    return kExitOk;
}

int RunLoadWorkOrders(const LoadWorkOrderRequest& request, std::FILE* out, Progress* progress)
{
    if (request.files.empty())
        throw CliError(kExitUsage, "load-work-orders: нужен хотя бы один FILE");
    // Only regular files are loaded: anything else is refused before the plan is touched.
    for (const std::string& path : request.files)
        RequireInputFile(path);
    PlanFile file(request.plan, PlanFile::Mode::kExisting);
    // Declared outside the block so the saved bytes outlive the session. The session was opened
    // over bytes shared by the file object and has to end before Replace.
    std::vector<uint8_t> after;
    {
        PlanSession plan(progress);
        plan.OpenShared(file.SharedBytes(), request.plan);
        RunWorkOrderDialog(plan, false, kLoadingDialog, [&](HWND dialog) {
            for (const std::string& path : request.files) {
                // The answer is queued before the press, since the button opens the file dialog
                // that consumes it; each path gets its own press.
                kv::win::QueueFileDialogAnswer(kv::FromUtf8(path));
                kv::win::PressButton(dialog, kAddFiles);
            }
            kv::win::SetCheck(dialog, kClearPerformed, request.replace);
            if (IsWindowEnabled(GetDlgItem(dialog, IDOK)))
                kv::win::PressButton(dialog, IDOK);
        });
        // Also reached when OK was disabled and never pressed. Throwing here leaves the plan file
        // untouched, as Replace comes last.
        if (!LastMessageIs(kLoadingDone))
            throw CliError(kExitBadInput, "Наряды не загружены: " + FailureReason(S_OK));
        PrintShownMessages(out);
        // Recalculated before saving, so the stored plan already takes the loaded volumes into
        // account.
        plan.Recalculate();
        after = plan.SaveBytes(request.plan);
    }
    file.Replace(after, nullptr);
    return kExitOk;
}

int RunWorkOrderCommand(const std::string& command, const std::vector<std::string>& words, std::FILE* out,
                        Progress* progress)
{
    if (command == "load-work-orders") {
        const ParsedArgs a = ParseArgs(words, {}, {"replace"});
        ExpectPositional(a, 2, "PLAN.kvt FILE ...", true);
        LoadWorkOrderRequest request;
        request.plan = a.positional[0];
        request.files.assign(a.positional.begin() + 1, a.positional.end());
        request.replace = a.Has("replace");
        return RunLoadWorkOrders(request, out, progress);
    }
    // --performer may be given several times.
    WorkOrderRequest request;
    // Words left for ParseArgs once the performers are taken out: "plan.kvt --performer A --number
    // 7 --performer B" gives performers A and B and leaves "plan.kvt --number 7". The word after
    // --performer is taken as it stands, even if it starts with dashes.
    std::vector<std::string> rest;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--performer") {
            if (i + 1 >= words.size())
                throw CliError(kExitUsage, "у параметра --performer нет значения");
            request.performers.push_back(words[++i]);
        } else {
            rest.push_back(words[i]);
        }
    }
    const ParsedArgs a = ParseArgs(rest, {"number", "from", "to", "folder"}, {"without-performer", "new-folder"});
    ExpectPositional(a, 1, "PLAN.kvt");
    request.plan = a.positional[0];
    // Omitted options become empty strings; RunWorkOrders refuses an empty number or folder before
    // opening the plan.
    request.number = a.Get("number").value_or("");
    request.from = a.Get("from").value_or("");
    request.to = a.Get("to").value_or("");
    request.folder = a.Get("folder").value_or("");
    request.withoutPerformer = a.Has("without-performer");
    request.newFolder = a.Has("new-folder");
    return RunWorkOrders(request, out, progress);
}

}  // namespace korvelt
