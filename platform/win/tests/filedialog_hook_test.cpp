// The notifications a file dialog's hook hears for the user's choices: the
// folder change only when the folder is another, the selection for each
// choice, and CDN_FILEOK that may refuse one.
#include <kvwin/commdlg.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<UINT> g_fileNotes;
int g_refusals = 0;

UINT_PTR RecordingHook(HWND hook, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_NOTIFY)
        return 0;
    const UINT code = reinterpret_cast<OFNOTIFYW*>(lParam)->hdr.code;
    g_fileNotes.push_back(code);
    if (code == CDN_FILEOK && g_refusals > 0) {
        --g_refusals;
        SetWindowLongPtrW(hook, DWLP_MSGRESULT, 1);
        return 1;
    }
    return 0;
}

TEST(FileDialogHook, ChoicesNotifyFolderAndSelectionBeforeFileOk)
{
    kv::win::ResetUser();
    kv::win::SetMessageBoxEcho(false);
    g_fileNotes.clear();
    g_refusals = 2;
    kv::win::QueueFileDialogAnswer(std::u16string(u"/tmp/a/first.txt"));
    kv::win::QueueFileDialogAnswer(std::u16string(u"/tmp/a/second.txt"));
    kv::win::QueueFileDialogAnswer(std::u16string(u"/tmp/b/third.txt"));
    char16_t file[260] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
    ofn.lpfnHook = &RecordingHook;
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(file), u"/tmp/b/third.txt");
    EXPECT_EQ(g_fileNotes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_SELCHANGE, CDN_FILEOK, CDN_SELCHANGE,
                                              CDN_FILEOK, CDN_FOLDERCHANGE, CDN_SELCHANGE, CDN_FILEOK}));
    kv::win::ResetUser();
    kv::win::ResetWindowManager();
}

}  // namespace
