// A file dialog's hook hears of the entries of each folder the user opens
// (CDN_INCLUDEITEM, when asked for) and of the file type the user picks
// (CDN_TYPECHANGE, with the index already set).
#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvwin/commdlg.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Feeds the file dialog and the folder browser with queued choices and checks what each call
// reports. In the first test the hook appends its notes to one global list, which is emptied
// before each case and compared in order once the dialog returns. The second test sets no hook: it
// reads the returned name buffer, then the folder browser's log. In each case the user state is
// reset, the answers are queued and only then is the dialog opened. The scratch folders carry the
// process id, so that runs side by side do not share one.
struct SItemNote {
    UINT code;
    std::u16string path;  // CDN_INCLUDEITEM: the entry; CDN_TYPECHANGE: the filter index
};
std::vector<SItemNote> g_itemNotes;

UINT_PTR ItemRecordingHook(HWND, UINT msg, WPARAM, LPARAM lParam)
{
    // Only WM_NOTIFY carries a notification header in lParam; for another message the casts below
    // would read unrelated memory.
    if (msg != WM_NOTIFY)
        return 0;
    const UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
    // This code arrives in an OFNOTIFYEXW, which names the entry by an item list, so it is handled
    // before lParam is read as the plain OFNOTIFYW.
    if (code == CDN_INCLUDEITEM) {
        const auto* note = reinterpret_cast<OFNOTIFYEXW*>(lParam);
        char16_t path[MAX_PATH] = {};
        EXPECT_TRUE(SHGetPathFromIDListW(note->pidl, path));
        EXPECT_EQ(note->psf, nullptr);
        g_itemNotes.push_back({code, path});
        return 0;  // asks to leave the entry out: file system entries stay all the same
    }
    const auto* note = reinterpret_cast<OFNOTIFYW*>(lParam);
    // The index is kept as one character, 2 becoming "2", which works for 0 to 9. Codes that match
    // neither branch are dropped, so CDN_INITDONE and CDN_SELCHANGE need no place in the expected
    // lists.
    if (code == CDN_TYPECHANGE)
        g_itemNotes.push_back({code, std::u16string(1, char16_t(u'0' + note->lpOFN->nFilterIndex))});
    else if (code == CDN_FOLDERCHANGE || code == CDN_FILEOK)
        g_itemNotes.push_back({code, {}});
    return 0;
}

TEST(FileDialogHook, FolderEntriesAndTypeChoicesAreAnnounced)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kvwin-items-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    // The files are made with b before a, while the expected notes run a.xlsx, b.xls, sub: the
    // entries must come by name, not by age. Each stream is a temporary, closed and flushed at the
    // end of its statement.
    std::ofstream(dir / "b.xls") << "b";
    std::ofstream(dir / "a.xlsx") << "a";
    const std::u16string folder = kv::FromUtf8(dir.string());

    struct Case {
        DWORD flags;
        std::vector<int> types;  // the user's type picks
        std::vector<SItemNote> notes;
        DWORD filterIndex;
    } cases[] = {
        {OFN_ENABLEINCLUDENOTIFY, {2},
         {{CDN_TYPECHANGE, u"2"}, {CDN_FOLDERCHANGE, {}}, {CDN_INCLUDEITEM, folder + u"/a.xlsx"},
          {CDN_INCLUDEITEM, folder + u"/b.xls"}, {CDN_INCLUDEITEM, folder + u"/sub"}, {CDN_FILEOK, {}}},
         2},
        // No entries without the flag; a type the list does not have is not picked.
        {0, {3}, {{CDN_FOLDERCHANGE, {}}, {CDN_FILEOK, {}}}, 1},
    };
    for (const Case& c : cases) {
        kv::win::ResetUser();
        g_itemNotes.clear();
        // The type picks go in ahead of the file answer, and the expected notes have the type
        // change before the folder change.
        for (int type : c.types)
            kv::win::QueueFileDialogType(type);
        kv::win::QueueFileDialogAnswer(folder + u"/b.xls");
        char16_t file[MAX_PATH] = {};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        // Label and pattern alternate, each closed by a null, and the literal's own terminator
        // gives the second null that ends the list. Two pairs make 1 and 2 the valid indexes, so
        // the pick of 3 leaves nFilterIndex at 1.
        ofn.lpstrFilter = u"Книги\0*.xls;*.xlsx\0Все\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | c.flags;
        ofn.lpfnHook = &ItemRecordingHook;
        ASSERT_TRUE(GetOpenFileNameW(&ofn));
        EXPECT_EQ(ofn.nFilterIndex, c.filterIndex);
        // Stops the test on a different count, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(g_itemNotes.size(), c.notes.size());
        for (size_t i = 0; i < c.notes.size(); ++i) {
            EXPECT_EQ(g_itemNotes[i].code, c.notes[i].code) << i;
            EXPECT_EQ(g_itemNotes[i].path, c.notes[i].path) << i;
        }
    }
    kv::win::ResetUser();
    kv::win::ResetWindowManager();
    fs::remove_all(dir);
}

TEST(FileDialogChoices, SeveralFilesOfOneFolderAndTheFolderBrowserCallBack)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kvwin-many-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* name : {"a.xls", "b.xlsx"})
        std::ofstream(dir / name) << name;
    const std::u16string folder = kv::FromUtf8(dir.string());
    // Two files come back as folder, null, each name with its null, then one more null: 1 + 5 + 1
    // + 6 + 1 + 1 = 15 characters after the folder. One file comes back as a plain path. The
    // lengths are spelt out because a string built from the bare literal would stop at its first
    // null.
    struct Case {
        std::vector<std::u16string> chosen;
        DWORD flags;
        std::u16string buffer;  // with its nulls; empty: cancelled
    } cases[] = {
        {{folder + u"/a.xls", folder + u"/b.xlsx"}, OFN_ALLOWMULTISELECT,
         folder + std::u16string(u"\0a.xls\0b.xlsx\0\0", 15)},
        {{folder + u"/a.xls"}, OFN_ALLOWMULTISELECT, folder + std::u16string(u"/a.xls\0", 7)},
        {{folder + u"/a.xls", u"/tmp/b.xlsx"}, OFN_ALLOWMULTISELECT, {}},
        {{folder + u"/a.xls", folder + u"/нет.xls"}, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, {}},
    };
    for (const Case& c : cases) {
        kv::win::ResetUser();
        kv::win::QueueFileDialogAnswers(c.chosen);
        char16_t file[MAX_PATH] = {};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.Flags = OFN_EXPLORER | c.flags;
        const BOOL chosen = GetOpenFileNameW(&ofn);
        // An empty expected buffer stands for a failed call: once for files from two folders, once
        // for a missing file under OFN_FILEMUSTEXIST.
        EXPECT_EQ(chosen != FALSE, !c.buffer.empty()) << kv::ToUtf8(c.chosen.back());
        if (chosen)
            EXPECT_EQ(std::u16string(file, c.buffer.size()), c.buffer);
    }

    // The browser's call-back preselects and expands the folder it is given.
    kv::win::ResetUser();
    kv::win::QueueFolderAnswer(folder);
    BROWSEINFOW bi{};
    bi.ulFlags = BIF_NEWDIALOGSTYLE;
    // The browser hands this value to the call-back as its data argument. It points into folder,
    // which therefore has to stay unchanged until the call returns.
    bi.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    // The lambda captures nothing, as it must to convert to a plain function pointer. TRUE in
    // wParam says that data is a path string and not an item list.
    bi.lpfn = [](HWND browser, UINT msg, LPARAM, LPARAM data) {
        if (msg == BFFM_INITIALIZED) {
            SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
            SendMessageW(browser, BFFM_SETEXPANDED, TRUE, data);
        }
        return 0;
    };
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&bi);
    ASSERT_TRUE(item);
    // The returned item list belongs to the caller, who frees it with the COM allocator.
    CoTaskMemFree(item);
    ASSERT_EQ(kv::win::FolderBrowserLog().size(), 1u);
    EXPECT_EQ(kv::win::FolderBrowserLog()[0].selected, folder);
    EXPECT_EQ(kv::win::FolderBrowserLog()[0].expanded, folder);
    kv::win::ResetUser();
    kv::win::ResetWindowManager();
    fs::remove_all(dir);
}

}  // namespace
