// The scriptable user: message boxes, modal dialog scripts, common dialogs;
// and the reset of the whole window manager for tests.
#include "state.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/commctrl.h>
#include <kvwin/commdlg.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>

namespace {

// Plays the user for message boxes, dialogs and the common dialogs. Tests queue answers and
// scripts in one process-wide UserScript, and the Win32 calls take them from there instead of
// waiting for input, so an answer must be queued before it is needed. An empty queue means Cancel
// to the file, font, colour and folder choosers, and the default button to a message box. Where
// the caller supplies a hook or call-back, a hidden dialog window is made so that it receives its
// messages. What message boxes and several choosers were asked is logged for later checks, and
// ResetWindowManager clears this state along with the windows.
struct DialogScript {
    int templateId;           // -1: match by caption
    // Compared whole and with regard to case, and only when templateId is negative.
    std::u16string caption;
    // Run once with the dialog's handle. It may be empty; the script then still counts as having
    // acted.
    std::function<void(HWND)> action;
};

struct UserScript {
    std::deque<int> messageBoxAnswers;
    std::deque<DialogScript> dialogs;
    // One entry per choice; an entry without a value is the user's Cancel.
    std::deque<std::optional<std::u16string>> files;
    // What the user does on a file dialog's own page before choosing (in
    // step with `files`; empty: nothing).
    std::deque<std::function<void(HWND)>> filePages;
    // Several names chosen at once (in step with `files`; empty: one name).
    std::deque<std::vector<std::u16string>> fileSelections;
    std::deque<int> fileTypes;  // filter indexes the user picks, one before each file choice
    std::deque<std::optional<std::u16string>> folders;
    std::deque<std::optional<COLORREF>> colors;
    std::deque<int> colorCustomIndexes;  // beside `colors`: -1, or the custom slot the answer defines
    // The caller's 16 custom colours as they stood when each chooser opened, or an empty list when
    // the caller gave none.
    std::vector<std::vector<COLORREF>> colorChoosers;
    // Face name and size in points; an entry without a value is Cancel.
    std::deque<std::optional<std::pair<std::u16string, int>>> fonts;
    std::vector<kv::win::MessageBoxRecord> messageBoxes;
    std::vector<kv::win::FileDialogRecord> fileDialogs;
    std::vector<kv::win::FolderBrowserRecord> folderBrowsers;
    // Kept by ResetUserScript, unlike the rest of this structure.
    bool echo = true;
    // FileDialog clears it on entry; the font and colour choosers leave it as it was.
    DWORD commDlgError = 0;
};

UserScript& U()
{
    // Allocated once and not deleted, so references handed out by the log functions keep pointing
    // at the same vectors; a reset empties those vectors in place.
    static auto* u = new UserScript();
    return *u;
}

// The buttons of a message box type in their order.
std::vector<int> Buttons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    // A type not listed above gets a lone OK. The list is thus never empty, which
    // DefaultMessageBoxAnswer relies on when it calls front().
    default: return {IDOK};
    }
}

}  // namespace

namespace kvw {

int DefaultMessageBoxAnswer(UINT type)
{
    auto b = Buttons(type);
    // The default button is kept in bits 8 to 11: MB_DEFBUTTON2 is 0x100 and gives index 1, so
    // MB_YESNO with it answers IDNO. An index past the last button falls back to the first one.
    size_t i = (type & MB_DEFMASK) >> 8;
    return i < b.size() ? b[i] : b.front();
}

bool RunUserDialogScript(HWND dlg, int templateId)
{
    auto& q = U().dialogs;
    std::u16string caption = Alive(dlg) ? dlg->text : std::u16string();
    for (auto it = q.begin(); it != q.end(); ++it) {
        // The first match in queue order is used. Scripts that do not match stay queued, so
        // scripts for different dialogs need not be queued in the order the dialogs open.
        bool match = it->templateId >= 0 ? it->templateId == templateId : it->caption == caption;
        if (!match)
            continue;
        // The action is moved out and its entry erased before the call, because the action may
        // open another dialog or queue more scripts, which changes the deque and would invalidate
        // the iterator.
        auto action = std::move(it->action);
        q.erase(it);
        if (action)
            action(dlg);
        return true;
    }
    return false;
}

void ResetUserScript()
{
    // Carried across the reset, so a test run that silenced the echo stays silent.
    bool echo = U().echo;
    U() = UserScript();
    U().echo = echo;
    ResetPrintDialogs();
}

void SetCommDlgError(DWORD code) { U().commDlgError = code; }

}  // namespace kvw

using namespace kvw;

// An item ID list of ours: a tag, then the path as null-terminated UTF-16.
static const char kPidlTag[8] = {'K', 'V', 'P', 'I', 'D', 'L', 0, 0};

namespace kvw {
// The path's item ID list, allocated with CoTaskMemAlloc; null when out of memory.
PIDLIST_ABSOLUTE MakeItemIdList(const std::u16string& path) noexcept
{
    // The tag, the text and its terminator: the path "/tmp" takes 8 + 5 * 2 = 18 bytes.
    const size_t bytes = sizeof kPidlTag + (path.size() + 1) * sizeof(char16_t);
    // The caller owns the block and releases it with CoTaskMemFree, as AnnounceEntries does.
    auto* p = static_cast<char*>(CoTaskMemAlloc(bytes));
    if (!p)
        return nullptr;
    std::memcpy(p, kPidlTag, sizeof kPidlTag);
    std::memcpy(p + sizeof kPidlTag, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}
}  // namespace kvw

namespace kvw {
namespace {

const char16_t kBrowserRecordProp[] = u"KvFolderBrowserRecord";

// Reads the two forms in which the call-back may name a folder: text when isText is nonzero,
// otherwise an item ID list. A null value gives an empty path.
std::u16string BrowserPathOf(WPARAM isText, LPARAM value)
{
    if (!value)
        return {};
    if (isText)
        return reinterpret_cast<const char16_t*>(value);
    char16_t path[MAX_PATH] = {};
    // The answer needs no check: the buffer starts out zeroed and a refused list leaves it an
    // empty text.
    SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(value), path);
    return path;
}

// The browser's window answers what its call-back asks of it.
INT_PTR FolderBrowserProc(HWND browser, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The record is attached after the window is created and detached before it is destroyed, so
    // messages of those two phases find none and are left to the default handling.
    auto* record = static_cast<kv::win::FolderBrowserRecord*>(GetPropW(browser, kBrowserRecordProp));
    if (!record)
        return FALSE;
    if (msg == BFFM_SETSELECTIONW) {
        record->selected = BrowserPathOf(wParam, lParam);
        return TRUE;
    }
    if (msg == BFFM_SETEXPANDED) {
        record->expanded = BrowserPathOf(wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// A hidden browser window for the call-back's BFFM_INITIALIZED; what it is
// told goes to the folder browser log.
void RunFolderBrowserCallback(BROWSEINFOW* bi)
{
    static const KvDialogTemplate frame = {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 220, 200, u"Обзор папок",
                                           nullptr, 0, nullptr, nullptr, 0};
    HWND browser = CreateDialogIndirectParamW(nullptr, &frame, bi->hwndOwner, &FolderBrowserProc, 0);
    // Without a window the call-back is not called and nothing is logged.
    if (!browser)
        return;
    kv::win::FolderBrowserRecord record;
    // The window holds a bare pointer to this local record, so the record must outlive the
    // property.
    SetPropW(browser, kBrowserRecordProp, &record);
    bi->lpfn(browser, BFFM_INITIALIZED, 0, bi->lParam);
    // Detached before DestroyWindow, whose messages also reach FolderBrowserProc, and before the
    // record is moved into the log.
    RemovePropW(browser, kBrowserRecordProp);
    DestroyWindow(browser);
    U().folderBrowsers.push_back(std::move(record));
}

}  // namespace kvw

extern "C" {

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) noexcept
{
    try {
        auto& u = U();
        std::u16string t = text ? text : u"";
        // A null caption shows as "Error", as on Windows.
        std::u16string c = caption ? caption : u"Error";
        int answer;
        auto buttons = Buttons(type);
        // Each box takes one queued answer. IDYES queued for an MB_OKCANCEL box becomes IDCANCEL,
        // and for an MB_OK box IDOK. An MB_YESNO box has neither a Cancel nor a single button, so
        // a queued IDCANCEL gives its default button.
        if (!u.messageBoxAnswers.empty()) {
            answer = u.messageBoxAnswers.front();
            u.messageBoxAnswers.pop_front();
            // An answer the box has no button for is taken as closing it.
            if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
                answer = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end() ? IDCANCEL
                         : buttons.size() == 1                                                 ? IDOK
                                                                 : DefaultMessageBoxAnswer(type);
        } else {
            answer = DefaultMessageBoxAnswer(type);
            // Only a box without a queued answer is echoed, so a box that a test did not expect
            // shows up in its output.
            if (u.echo)
                std::fprintf(stderr, "%s: %s\n", kv::ToUtf8(c).c_str(), kv::ToUtf8(t).c_str());
        }
        // Logs the answer given to the caller, after any replacement above, not the one that was
        // queued.
        u.messageBoxes.push_back(kv::win::MessageBoxRecord{c, t, type, answer});
        (void)owner;
        return answer;
    } catch (...) {
        return 0;
    }
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) noexcept
{
    try {
        std::u16string t = FromAnsi(text ? text : "");
        std::u16string c = FromAnsi(caption ? caption : "Error");
        // Goes through the wide version, so both share one answer queue and one log.
        return MessageBoxW(owner, t.c_str(), c.c_str(), type);
    } catch (...) {
        return 0;
    }
}

BOOL MessageBeep(UINT) noexcept { return TRUE; }


// The explorer-style frame around a file dialog with a hook: a hidden dialog
// window for the file dialog and a child dialog whose procedure is the hook,
// as Windows makes them, so the hook gets WM_INITDIALOG and the CDN_
// notifications and may keep the dialog open at CDN_FILEOK.
namespace {

const char16_t kHookOfnProp[] = u"KvFileDialogOfn";

// Forwards the page's messages to the caller's hook. The structure arrives as the lParam of
// WM_INITDIALOG and is kept as a window property; messages sent before that find no structure and
// get FALSE.
INT_PTR HookTrampoline(HWND hook, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* ofn = static_cast<OPENFILENAMEW*>(GetPropW(hook, kHookOfnProp));
    if (msg == WM_INITDIALOG) {
        ofn = reinterpret_cast<OPENFILENAMEW*>(lParam);
        SetPropW(hook, kHookOfnProp, ofn);
    }
    return ofn && ofn->lpfnHook ? INT_PTR(ofn->lpfnHook(hook, msg, wParam, lParam)) : FALSE;
}

const char16_t kFrameOfnProp[] = u"KvFileDialogFrameOfn";

// The frame answers the CDM_ messages: the text of its OK and Cancel
// buttons, and the chosen file's path.
INT_PTR FileFrameProc(HWND frame, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == CDM_SETCONTROLTEXT) {
        SetDlgItemTextW(frame, int(wParam), reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    }
    if (msg == CDM_GETFILEPATH) {
        // wParam: the buffer's size in characters; the answer is the path's
        // length with its terminator, or what it needs when the buffer is short.
        auto* ofn = static_cast<OPENFILENAMEW*>(GetPropW(frame, kFrameOfnProp));
        // The path is read from the caller's own buffer, so until a choice is written there this
        // is the name the caller passed in.
        const std::u16string path = ofn && ofn->lpstrFile ? std::u16string(ofn->lpstrFile) : std::u16string();
        // The test leaves room for the terminator: a path of 10 characters needs a buffer of 11.
        // With 10 the buffer stays untouched and the answer is still 11.
        if (lParam && wParam > path.size())
            CopyOut(path, reinterpret_cast<char16_t*>(lParam), int(wParam));
        // The return value of a dialog procedure only says that the message was handled; the
        // number the sender sees travels in DWLP_MSGRESULT.
        SetWindowLongPtrW(frame, DWLP_MSGRESULT, LONG_PTR(path.size() + 1));
        return TRUE;
    }
    return FALSE;
}

// The page a file dialog shows below its list: the caller's template
// (OFN_ENABLETEMPLATE, a dialog resource of ofn->hInstance), or none.
const KvDialogTemplate* PageTemplate(const OPENFILENAMEW* ofn)
{
    if (!(ofn->Flags & OFN_ENABLETEMPLATE) || !ofn->lpTemplateName)
        return nullptr;
    HRSRC found = FindResourceW(ofn->hInstance, ofn->lpTemplateName, RT_DIALOG);
    // The resource's bytes are used in place as a KvDialogTemplate, so an RT_DIALOG entry must
    // hold that structure and stay registered while the dialog is made.
    return found ? static_cast<const KvDialogTemplate*>(LockResource(LoadResource(ofn->hInstance, found))) : nullptr;
}

// Owns the hidden windows of one FileDialog call: the frame, and in it the page whose procedure is
// the hook. FileDialog makes it only when lpfnHook is set, which Notify and AnnounceEntries rely
// on, as they call the hook without a check. The caller's structure is not copied, so the hook
// sees each change made to it.
class HookedFileDialog {
public:
    HookedFileDialog(OPENFILENAMEW* ofn, bool save) : m_ofn(ofn)
    {
        static const KvDialogItem buttons[] = {
            {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 170, 160, 50, 14},
            {u"BUTTON", u"Отмена", IDCANCEL, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 224, 160, 50, 14},
        };
        static const KvDialogTemplate frame = {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 280, 180, nullptr, nullptr,
                                               0, nullptr, buttons, 2};
        static const KvDialogTemplate child = {WS_CHILD, 0, 0, 0, 10, 10, nullptr, nullptr, 0, nullptr, nullptr, 0};
        m_frame = CreateDialogIndirectParamW(nullptr, &frame, ofn->hwndOwner, &FileFrameProc, 0);
        if (m_frame) {
            SetWindowTextW(m_frame, ofn->lpstrTitle ? ofn->lpstrTitle : save ? u"Сохранить как" : u"Открыть");
            // Set before the page is created, so a hook that sends CDM_GETFILEPATH to the frame
            // from its WM_INITDIALOG already gets the path.
            SetPropW(m_frame, kFrameOfnProp, ofn);
        }
        const KvDialogTemplate* page = PageTemplate(ofn);
        // Without a template of the caller the page is an empty child dialog, so that the hook
        // still has a window and gets its messages. A page that cannot be made leaves m_hook null,
        // and Notify then does nothing.
        if (m_frame)
            m_hook = CreateDialogIndirectParamW(page ? ofn->hInstance : nullptr, page ? page : &child, m_frame,
                                                &HookTrampoline, reinterpret_cast<LPARAM>(ofn));
        Notify(CDN_INITDONE);
    }
    ~HookedFileDialog()
    {
        // The page is a child of the frame and goes with it.
        if (m_frame)
            DestroyWindow(m_frame);
    }
    // CDN_FOLDERCHANGE when the choice lies in another folder than the last
    // one, then CDN_SELCHANGE; their answers change nothing.
    void Choose(const std::u16string& folder)
    {
        // m_folder has no value before the first choice, so that choice announces its folder even
        // when the folder's text is empty. A second choice in the same folder sends CDN_SELCHANGE
        // alone.
        if (!m_folder || *m_folder != folder) {
            m_folder = folder;
            Notify(CDN_FOLDERCHANGE);
            if (m_ofn->Flags & OFN_ENABLEINCLUDENOTIFY)
                AnnounceEntries(folder);
        }
        Notify(CDN_SELCHANGE);
    }
    // CDN_INCLUDEITEM for the folder's entries in name order.
    void AnnounceEntries(const std::u16string& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        const std::string dir = folder.empty() ? std::string(".") : kv::ToUtf8(folder);
        // The error_code forms do not throw: a folder that is missing or cannot be read simply
        // ends the loop with the names found so far.
        for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            names.push_back(it->path().filename().string());
            // The limit applies to the listing, before the sort, so the sort orders just the names
            // collected here.
            if (names.size() >= kv::win::kMaxIncludeItemNotes)
                break;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::u16string path = folder;
            // A folder cut from a single choice already ends in its separator, one from a multiple
            // choice does not. An empty folder gives the bare name.
            if (!path.empty() && path.back() != u'/' && path.back() != u'\\')
                path += u'/';
            path += kv::FromUtf8(name);
            PIDLIST_ABSOLUTE item = kvw::MakeItemIdList(path);
            if (!item)
                continue;
            OFNOTIFYEXW n{};
            n.hdr.hwndFrom = m_frame;
            n.hdr.code = CDN_INCLUDEITEM;
            n.lpOFN = m_ofn;
            n.pidl = item;
            if (m_hook)
                m_ofn->lpfnHook(m_hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
            // The list lives for this one call, so a hook that wants the path has to take it
            // before it returns.
            CoTaskMemFree(item);
        }
    }
    // The hook's answer: its result or, from a dialog procedure, DWLP_MSGRESULT.
    LRESULT Notify(UINT code)
    {
        if (!m_hook)
            return 0;
        OFNOTIFYW n{};
        n.hdr.hwndFrom = m_frame;
        n.hdr.code = code;
        n.lpOFN = m_ofn;
        n.pszFile = m_ofn->lpstrFile;
        // Cleared first, or an answer left by an earlier notification, such as a refusal at
        // CDN_FILEOK, would be read again as the answer to this one.
        SetWindowLongPtrW(m_hook, DWLP_MSGRESULT, 0);
        const LRESULT answer = LRESULT(m_ofn->lpfnHook(m_hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)));
        // DWLP_MSGRESULT counts only when the hook itself returned zero.
        return answer ? answer : GetWindowLongPtrW(m_hook, DWLP_MSGRESULT);
    }
    HWND Frame() const { return m_frame; }
    // May be null, so callers test it before they run a page script.
    HWND Page() const { return m_hook; }

private:
    OPENFILENAMEW* m_ofn;
    HWND m_frame = nullptr;
    HWND m_hook = nullptr;
    std::optional<std::u16string> m_folder;  // of the last choice
};

bool FolderExists(const std::u16string& folder)
{
    // A name without a folder part belongs to the current directory, which counts as existing.
    if (folder.empty())
        return true;
    struct stat st {};
    return stat(kv::ToUtf8(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a file stands at the name: asked of the file system, never by
// opening it (a pipe would hold the dialog until someone wrote to it). The
// program that takes the name opens it and refuses what it cannot read.
bool FileExists(const std::u16string& path)
{
    struct stat st {};
    // A plain existence test: a directory standing at the name counts too.
    return stat(kv::ToUtf8(path).c_str(), &st) == 0;
}

}  // namespace

// The number of types of a filter list (pairs of texts ended by an empty one).
static size_t FilterCount(const OPENFILENAMEW* ofn)
{
    size_t texts = 0;
    // Steps from text to text until the empty one. "Text", "*.txt", "All", "*.*" are four texts
    // and so two types; a null list gives 0, and then no type can be picked.
    for (const char16_t* f = ofn->lpstrFilter; f && *f; f += kv::StrLen(f) + 1)
        ++texts;
    return texts / 2;
}

// Runs an open or save dialog without showing it. After the request is logged, each turn of the
// loop takes one choice from the queues, writes it to the caller's structure, lets the hook and
// the overwrite prompt judge it, and either returns TRUE or goes on to the next choice.
static BOOL FileDialog(LPOPENFILENAMEW ofn, bool save)
{
    auto& u = U();
    u.commDlgError = 0;
    // The size may fall short of the full structure by one pointer and two DWORDs, the members
    // added at its end later, so callers built with the older layout are accepted.
    if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEW) - sizeof(void*) - 2 * sizeof(DWORD)) {
        u.commDlgError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // Taken before anything is changed, so the log keeps the file name the caller proposed.
    kv::win::FileDialogRecord rec{save, ofn->lpstrTitle ? ofn->lpstrTitle : u"", {},
                                  ofn->lpstrFile ? ofn->lpstrFile : u""};
    if (const char16_t* f = ofn->lpstrFilter) {
        // The filter is a list of null-terminated texts ended by an empty one.
        while (*f) {
            size_t n = kv::StrLen(f);
            rec.filter.append(f, n);
            // The log keeps the list as one text, each part followed by a bar: "Text|*.txt|".
            rec.filter.push_back(u'|');
            f += n + 1;
        }
    }
    // Logged before an answer is looked for, so a cancelled dialog appears in the log too.
    u.fileDialogs.push_back(rec);
    const bool hooked = (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook;
    const bool prompt = save && (ofn->Flags & OFN_OVERWRITEPROMPT);
    // Lives outside the loop, so the hook keeps the same windows through refused choices, and its
    // destructor closes them on every return.
    std::optional<HookedFileDialog> frame;
    if (hooked)
        frame.emplace(ofn, save);
    // Each queued answer is one choice of the user; a refused choice (No at
    // the overwrite prompt, the hook keeping the dialog open) takes the next.
    for (;;) {
    if (!u.fileTypes.empty()) {
        const int type = u.fileTypes.front();
        u.fileTypes.pop_front();
        // Filter indexes count from 1. With two types, 2 is taken and announced, while 0 or 3 is
        // dropped without a word to the hook.
        if (type >= 1 && size_t(type) <= FilterCount(ofn)) {
            ofn->nFilterIndex = DWORD(type);
            if (frame)
                frame->Notify(CDN_TYPECHANGE);
        }
    }
    std::optional<std::u16string> answer;
    std::function<void(HWND)> onPage;
    std::vector<std::u16string> many;
    if (!u.files.empty()) {
        // The path, page script and selection of one choice are taken together; the queueing
        // functions push to all three so that they stay in step.
        answer = u.files.front();
        u.files.pop_front();
        if (!u.filePages.empty()) {
            onPage = std::move(u.filePages.front());
            u.filePages.pop_front();
        }
        if (!u.fileSelections.empty()) {
            many = std::move(u.fileSelections.front());
            u.fileSelections.pop_front();
        }
    }
    // Reached for a queued Cancel and also when the queue runs dry, which is what ends the loop
    // after a refused last choice. The extended error stays 0, the sign of a cancel and not of a
    // failure.
    if (!answer)
        return FALSE;
    // Without OFN_ALLOWMULTISELECT the first of the names, which is also in `answer`, is handled
    // below as a single choice.
    if (many.size() > 1 && (ofn->Flags & OFN_ALLOWMULTISELECT)) {
        // "folder\0name\0name\0\0"; names of one folder only.
        auto folderOf = [](const std::u16string& p) {
            const size_t slash = p.find_last_of(u"/\\");
            return slash == std::u16string::npos ? std::u16string() : p.substr(0, slash);
        };
        const std::u16string folder = folderOf(many.front());
        // For "/d/a.txt" and "/d/b.txt" the list is "/d", "a.txt" and "b.txt", each with its
        // terminator, and one more at the end: 3 + 6 + 6 + 1 = 16 characters, which is what
        // nMaxFile must allow.
        std::u16string list = folder + u'\0';
        bool oneFolder = true, exist = true;
        for (const std::u16string& p : many) {
            oneFolder = oneFolder && folderOf(p) == folder;
            exist = exist && FileExists(p);
            list += p.substr(p.find_last_of(u"/\\") == std::u16string::npos ? 0 : p.find_last_of(u"/\\") + 1);
            list += u'\0';
        }
        list += u'\0';
        // Refused before the buffer is touched; the next queued choice gets its turn.
        if (!oneFolder || ((ofn->Flags & OFN_FILEMUSTEXIST) && !exist))
            continue;
        if (!ofn->lpstrFile || list.size() > ofn->nMaxFile) {
            u.commDlgError = FNERR_BUFFERTOOSMALL;
            return FALSE;
        }
        std::copy(list.begin(), list.end(), ofn->lpstrFile);
        // The first name starts behind the folder and its terminator: index 3 for the folder "/d".
        // The field is a WORD, hence the upper limit.
        ofn->nFileOffset = WORD(std::min<size_t>(folder.size() + 1, 0xFFFF));
        ofn->nFileExtension = 0;
        if (frame)
            frame->Choose(folder);
        // The page script runs before CDN_FILEOK, so what it enters on the page is there when the
        // hook decides.
        if (frame && onPage && frame->Page())
            onPage(frame->Page());
        if (frame && frame->Notify(CDN_FILEOK) != 0)
            continue;
        return TRUE;
    }
    std::u16string path = *answer;
    if (!ofn->lpstrFile || path.size() + 1 > ofn->nMaxFile) {
        u.commDlgError = FNERR_BUFFERTOOSMALL;
        // As in Win32, the first character of a buffer that is too short receives the size needed:
        // a path of 300 characters stores 301.
        if (ofn->lpstrFile && ofn->nMaxFile >= 2)
            *reinterpret_cast<WORD*>(ofn->lpstrFile) = (WORD)std::min<size_t>(path.size() + 1, 0xFFFF);
        return FALSE;
    }
    size_t slash = path.find_last_of(u"/\\");
    size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    // The dot is looked for in the name alone, so "/a.b/file" gets the extension and
    // "/a.b/file.txt" does not.
    if (ofn->lpstrDefExt && *ofn->lpstrDefExt && path.find(u'.', nameAt) == std::u16string::npos)
        path += u"." + std::u16string(ofn->lpstrDefExt);
    // Measured again, because the extension just added may have used up the room that the first
    // test found.
    if (path.size() + 1 > ofn->nMaxFile) {
        u.commDlgError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    // Written before the notifications, because the hook reads the choice from this buffer,
    // directly or through CDM_GETFILEPATH. A choice refused later leaves its name here until the
    // next one replaces it.
    CopyOut(path, ofn->lpstrFile, (int)ofn->nMaxFile);
    size_t dot = path.find_last_of(u'.');
    ofn->nFileOffset = (WORD)nameAt;
    // For "/d/a.txt" the name starts at 3 and the extension at 5. Without a dot in the name the
    // offset is the path's length, where the terminator stands, so the extension reads as empty.
    ofn->nFileExtension = (WORD)(dot != std::u16string::npos && dot >= nameAt ? dot + 1 : path.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle)
        CopyOut(std::u16string_view(path).substr(nameAt), ofn->lpstrFileTitle, (int)ofn->nMaxFileTitle);
    // The user opens the chosen file's folder and selects the file.
    if (frame)
        frame->Choose(path.substr(0, nameAt));
    if (prompt && FileExists(path)) {
        const std::u16string question = path.substr(nameAt) + u" уже существует.\nЗаменить его?";
        // The question takes its answer from the message box queue. With nothing queued the second
        // button, No, is the default, so the choice is refused; a test that wants to overwrite has
        // to queue IDYES.
        if (MessageBoxW(frame ? frame->Frame() : ofn->hwndOwner, question.c_str(), u"Подтвердить сохранение в виде",
                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            continue;
    }
    // A name that does not exist is refused before the hook hears of it.
    if (((ofn->Flags & OFN_FILEMUSTEXIST) && !FileExists(path)) ||
        ((ofn->Flags & OFN_PATHMUSTEXIST) && !FolderExists(path.substr(0, nameAt))))
        continue;
    if (frame && onPage && frame->Page())
        onPage(frame->Page());
    // A nonzero answer keeps the dialog open, and the next queued choice is tried with the same
    // windows.
    if (frame && frame->Notify(CDN_FILEOK) != 0)
        continue;
    return TRUE;
    }
}

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) noexcept
{
    try {
        return FileDialog(ofn, false);
    } catch (...) {
        return FALSE;
    }
}

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) noexcept
{
    try {
        return FileDialog(ofn, true);
    } catch (...) {
        return FALSE;
    }
}

DWORD CommDlgExtendedError() noexcept { return U().commDlgError; }

// The chooser dialogs with a hook: a hidden dialog with the chooser's
// standard controls whose procedure is the hook, so the hook gets
// WM_INITDIALOG (lParam: the caller's structure) and may change them. The
// user's script for the caption runs before the answer is taken.
namespace {

const char16_t kChooserHookProp[] = u"KvChooserHook";

INT_PTR ChooserHookTrampoline(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto hook = reinterpret_cast<LPCCHOOKPROC>(GetPropW(dlg, kChooserHookProp));
    // The hook is attached only after the dialog is created, so messages sent during creation find
    // none and get FALSE.
    return hook ? INT_PTR(hook(dlg, msg, wParam, lParam)) : FALSE;
}

// Does its whole work in the constructor: the dialog is made, the hook gets WM_INITDIALOG, then
// the user's script runs. When the constructor returns, the hook has made its changes and the
// chooser can take the answer; the destructor closes the dialog.
class HookedChooser {
public:
    HookedChooser(const KvDialogTemplate& form, HWND owner, LPCCHOOKPROC hook, LPARAM structure)
    {
        m_dialog = CreateDialogIndirectParamW(nullptr, &form, owner, &ChooserHookTrampoline, 0);
        if (!m_dialog)
            return;
        SetPropW(m_dialog, kChooserHookProp, reinterpret_cast<HANDLE>(hook));
        // Sent by hand, since the one from the dialog's creation came before the hook was attached
        // and did not carry the caller's structure.
        hook(m_dialog, WM_INITDIALOG, 0, structure);
        // With -1 no script queued for a template ID can match, so the caption alone decides.
        kvw::RunUserDialogScript(m_dialog, -1);
    }
    ~HookedChooser()
    {
        // The hook or the script may have destroyed the dialog already.
        if (m_dialog && IsWindow(m_dialog))
            DestroyWindow(m_dialog);
    }

private:
    HWND m_dialog = nullptr;
};

constexpr DWORD kChooserStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kChooserItem = WS_CHILD | WS_VISIBLE;

// A hook finds these controls by their IDs, so a changed ID would hide a control from it.
const KvDialogItem kFontChooserItems[] = {
    {u"STATIC", u"&Шрифт:", 1088, kChooserItem, 0, 7, 7, 98, 9},
    {u"COMBOBOX", u"", 1136, kChooserItem | WS_TABSTOP | CBS_SIMPLE, 0, 7, 16, 98, 76},
    {u"STATIC", u"&Размер:", 1090, kChooserItem, 0, 179, 7, 30, 9},
    {u"COMBOBOX", u"", 1138, kChooserItem | WS_TABSTOP | CBS_SIMPLE, 0, 179, 16, 32, 76},
    {u"STATIC", u"Ц&вет:", 1091, kChooserItem, 0, 13, 124, 30, 9},
    {u"COMBOBOX", u"", 1139, kChooserItem | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 13, 133, 82, 100},
    {u"BUTTON", u"OK", IDOK, kChooserItem | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 218, 6, 45, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kChooserItem | WS_TABSTOP, 0, 218, 23, 45, 14},
};
// The caption is what a script queued with OnDialog is compared with, so changing it breaks such
// scripts. The item count follows the array.
const KvDialogTemplate kFontChooser{kChooserStyle, 0, 13, 54, 274, 196, u"Шрифт", nullptr, 0, nullptr,
                                    kFontChooserItems, int(std::size(kFontChooserItems))};

const KvDialogItem kColorChooserItems[] = {
    {u"STATIC", u"&Основная палитра:", 65535, kChooserItem, 0, 4, 4, 140, 9},
    {u"STATIC", u"&Дополнительные цвета:", 65535, kChooserItem, 0, 4, 106, 140, 9},
    {u"BUTTON", u"OK", IDOK, kChooserItem | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 4, 166, 44, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kChooserItem | WS_TABSTOP, 0, 52, 166, 44, 14},
};
const KvDialogTemplate kColorChooser{kChooserStyle, 0, 2, 0, 148, 186, u"Цвет", nullptr, 0, nullptr,
                                     kColorChooserItems, int(std::size(kColorChooserItems))};

}  // namespace

BOOL ChooseFontW(CHOOSEFONTW* cf) noexcept
{
    try {
        if (!cf || !cf->lpLogFont)
            return FALSE;
        std::optional<HookedChooser> chooser;
        // The hook runs even when the answer turns out to be Cancel.
        if ((cf->Flags & CF_ENABLEHOOK) && cf->lpfnHook)
            chooser.emplace(kFontChooser, cf->hwndOwner, cf->lpfnHook, reinterpret_cast<LPARAM>(cf));
        // Looked at after the hook and the dialog script have run, so a script may still queue the
        // answer.
        auto& q = U().fonts;
        if (q.empty())
            return FALSE;
        auto a = q.front();
        q.pop_front();
        if (!a)
            return FALSE;
        LOGFONTW& lf = *cf->lpLogFont;
        // Without the flag the caller's structure may hold anything, so it is zeroed; with it, the
        // fields not set below keep the caller's values.
        if (!(cf->Flags & CF_INITTOLOGFONTSTRUCT))
            lf = LOGFONTW{};
        CopyOut(a->first, lf.lfFaceName, LF_FACESIZE);
        // With CF_LIMITSIZE the chooser accepts no size outside the limits:
        // an answer beyond them is held to the nearer one.
        int points = a->second;
        if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax >= cf->nSizeMin && cf->nSizeMin > 0)
            points = std::clamp(points, int(cf->nSizeMin), int(cf->nSizeMax));
        // Adding 36, half of 72, rounds to the nearest pixel: 11 points are 14.67 pixels, (1056 +
        // 36) / 72 gives 15, and the height is -15. A negative height asks for the character
        // height, not the cell height.
        lf.lfHeight = -(points * 96 + 36) / 72;  // points at 96 dpi
        if (lf.lfWeight == 0)
            lf.lfWeight = 400;
        // Counted in tenths of a point: 11 points give 110.
        cf->iPointSize = points * 10;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL ChooseColorW(CHOOSECOLORW* cc) noexcept
{
    try {
        if (!cc)
            return FALSE;
        auto& u = U();
        // Copied before the hook runs, so the log shows the colours as the caller passed them. The
        // caller's array must have 16 entries.
        u.colorChoosers.emplace_back(cc->lpCustColors ? std::vector<COLORREF>(cc->lpCustColors, cc->lpCustColors + 16)
                                                      : std::vector<COLORREF>());
        std::optional<HookedChooser> chooser;
        if ((cc->Flags & CC_ENABLEHOOK) && cc->lpfnHook)
            chooser.emplace(kColorChooser, cc->hwndOwner, cc->lpfnHook, reinterpret_cast<LPARAM>(cc));
        auto& q = u.colors;
        if (q.empty())
            return FALSE;
        auto a = q.front();
        q.pop_front();
        int custom = -1;
        // Taken even when the answer is Cancel, or the index would be applied to the next
        // chooser's colour.
        if (!u.colorCustomIndexes.empty()) {
            custom = u.colorCustomIndexes.front();
            u.colorCustomIndexes.pop_front();
        }
        if (!a)
            return FALSE;
        // -1, or another index outside 0 to 15, leaves the custom colours as they are.
        if (cc->lpCustColors && custom >= 0 && custom < 16)
            cc->lpCustColors[custom] = *a;
        cc->rgbResult = *a;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* bi) noexcept
{
    if (!bi)
        return nullptr;
    // The call-back runs before the answer is taken, so it is served and logged even when the user
    // then cancels.
    if (bi->lpfn)
        kvw::RunFolderBrowserCallback(bi);
    auto& q = U().folders;
    std::optional<std::u16string> a;
    if (!q.empty()) {
        a = q.front();
        q.pop_front();
    }
    if (!a)
        return nullptr;
    try {
        PIDLIST_ABSOLUTE item = kvw::MakeItemIdList(*a);
        if (item && bi->pszDisplayName) {
            size_t slash = a->find_last_of(u"/\\");
            // The display name is the last part of the path: "logs" for "/var/logs". A path
            // without a separator is shown whole.
            CopyOut(slash == std::u16string::npos ? *a : a->substr(slash + 1), bi->pszDisplayName, MAX_PATH);
        }
        return item;
    } catch (...) {
        return nullptr;
    }
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path) noexcept
{
    if (!pidl || !path)
        return FALSE;
    auto* p = reinterpret_cast<const char*>(pidl);
    // The tag tells the lists made by MakeItemIdList from others. A list without it is refused,
    // with an empty text as the path.
    if (std::memcmp(p, kPidlTag, sizeof kPidlTag) != 0) {
        path[0] = 0;
        return FALSE;
    }
    std::u16string s(reinterpret_cast<const char16_t*>(p + sizeof kPidlTag));
    // The caller's buffer is taken to hold MAX_PATH characters, 260 with the terminator, so 259 is
    // the longest path answered. A longer one is refused, not cut.
    if (s.size() >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    CopyOut(s, path, MAX_PATH);
    return TRUE;
}

}  // extern "C"

namespace kv::win {

void QueueMessageBoxAnswer(int answer) { U().messageBoxAnswers.push_back(answer); }

void OnDialog(int templateId, std::function<void(HWND)> action)
{
    // The ID must not be negative: a negative one means matching by caption, and the caption
    // stored here is empty.
    U().dialogs.push_back(DialogScript{templateId, {}, std::move(action)});
}

void OnDialog(std::u16string_view caption, std::function<void(HWND)> action)
{
    U().dialogs.push_back(DialogScript{-1, std::u16string(caption), std::move(action)});
}

void QueueFileDialogAnswer(std::optional<std::u16string> path)
{
    U().files.push_back(std::move(path));
    // The empty page script and the empty selection fill this choice's places in the other two
    // queues, so that a later choice's entries are not taken for it.
    U().filePages.push_back(nullptr);
    U().fileSelections.emplace_back();
}
void QueueFileDialogAnswer(std::u16string path, std::function<void(HWND)> onPage)
{
    U().files.push_back(std::move(path));
    U().filePages.push_back(std::move(onPage));
    U().fileSelections.emplace_back();
}
void QueueFileDialogAnswers(std::vector<std::u16string> paths)
{
    // No names at all is queued as a Cancel.
    if (paths.empty())
        return QueueFileDialogAnswer(std::nullopt);
    // The first name is copied before the list is moved away two lines below; it is the one used
    // when the dialog allows a single file only.
    U().files.push_back(paths.front());
    U().filePages.push_back(nullptr);
    U().fileSelections.push_back(std::move(paths));
}
void QueueFileDialogType(int filterIndex) { U().fileTypes.push_back(filterIndex); }
const std::vector<FolderBrowserRecord>& FolderBrowserLog() { return U().folderBrowsers; }
void QueueFolderAnswer(std::optional<std::u16string> path) { U().folders.push_back(std::move(path)); }
void QueueColorAnswer(std::optional<COLORREF> color) { QueueColorAnswer(color, -1); }
void QueueColorAnswer(std::optional<COLORREF> color, int customIndex)
{
    U().colors.push_back(color);
    // Pushed for each colour, a Cancel included, which keeps the two queues the same length.
    U().colorCustomIndexes.push_back(customIndex);
}
const std::vector<std::vector<COLORREF>>& ColorChooserLog() { return U().colorChoosers; }
void QueueFontAnswer(std::optional<std::pair<std::u16string, int>> font) { U().fonts.push_back(std::move(font)); }

// A view of the live log and not a copy: later boxes are added to it and a reset empties it.
const std::vector<MessageBoxRecord>& MessageBoxLog() { return U().messageBoxes; }
const std::vector<FileDialogRecord>& FileDialogLog() { return U().fileDialogs; }

void ResetUser() { kvw::ResetUserScript(); }
void SetMessageBoxEcho(bool on) { U().echo = on; }

void SetField(HWND dlg, int id, std::u16string_view text) noexcept
{
    try {
        std::u16string t(text);
        SetDlgItemTextW(dlg, id, t.c_str());
    } catch (...) {
    }
}

std::u16string GetField(HWND dlg, int id)
{
    HWND c = GetDlgItem(dlg, id);
    if (!c)
        return {};
    // One character more than the text, for the terminator GetWindowTextW writes; the resize below
    // cuts back to what was copied, so "abc" takes 4 and ends as 3.
    std::u16string s((size_t)GetWindowTextLengthW(c) + 1, u'\0');
    s.resize((size_t)GetWindowTextW(c, s.data(), (int)s.size()));
    return s;
}

// Clicks the control with this ID. When the dialog has no such control, the command a button would
// send goes to the dialog itself, so IDCANCEL also works on a dialog without a Cancel button.
void PressButton(HWND dlg, int id) noexcept
{
    HWND c = GetDlgItem(dlg, id);
    if (c)
        SendMessageW(c, 0x00F5 /*BM_CLICK*/, 0, 0);
    else if (Alive(dlg))
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void SetCheck(HWND dlg, int id, bool checked) noexcept
{
    HWND c = GetDlgItem(dlg, id);
    if (!c)
        return;
    bool now = SendMessageW(c, 0x00F0 /*BM_GETCHECK*/, 0, 0) == 1;
    // Clicks instead of setting the state, so the dialog is notified as it would be by a user. A
    // box already in the wanted state is left alone and sends nothing.
    if (now != checked)
        SendMessageW(c, 0x00F5 /*BM_CLICK*/, 0, 0);
}

void ResetWindowManager()
{
    auto& st = S();
    // A copy, because DestroyWindow takes windows out of the desktop's list while the loop runs.
    auto tops = st.desktop ? st.desktop->children : std::vector<HWND>();
    for (HWND h : tops)
        if (Alive(h))
            DestroyWindow(h);
    // Cleared after the windows are gone, so that messages posted and timers set by their
    // procedures during destruction are dropped too.
    st.queue.clear();
    st.quitPosted = false;
    st.timers.clear();
    // The list owns its hooks. They are deleted after the windows are destroyed, since a window's
    // last messages may still call them.
    for (Hook* h : st.hooks)
        delete h;
    st.hooks.clear();
    st.clock = 0;
    st.focus = st.active = st.capture = nullptr;
    st.caretOwner = nullptr;
    st.mouseTracked = nullptr;
    st.currentCursor = nullptr;
    ResetInputState();
    // Releases the destroyed windows once the fields above no longer point at them.
    FreeGraveyard();
    ResetMenus();
    ResetClipboard();
    ResetDialogs();
    // Scripts, queued answers and logs go after the windows, so message boxes that window
    // procedures showed while closing are cleared from the log as well.
    ResetUserScript();
    ResetScreen();
}

}  // namespace kv::win
