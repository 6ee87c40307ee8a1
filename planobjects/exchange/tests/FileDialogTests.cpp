/*
 * Runs the file dialog with queued answers in place of a user and checks when its hooks are
 * called. A derived dialog counts the calls and turns down certain names, which shows that a
 * refusal leads to the next answer, not to the end of the dialog.
 */
#include "exchange/FileDialog.h"

#include <gtest/gtest.h>

#include <kvwin/user.h>

namespace osgard::test {

namespace {

// Refuses every file whose name holds "bad"; counts what the hook saw.
class CPickyDialog : public CFileDlg {
public:
    CPickyDialog() : CFileDlg(false, {{u"Файлы CSV (*.csv)", u"*.csv"}}, u"csv", OFN_HIDEREADONLY) {}
    int initDone = 0;
    int fileOk = 0;

protected:
    void OnInitDone(HWND dialog) override
    {
        ++initDone;
        CFileDlg::OnInitDone(dialog);
    }
    bool OnFileOk(HWND) override
    {
        ++fileOk;
        // A missing file buffer counts as a refusal too.
        return Settings().lpstrFile && std::u16string(Settings().lpstrFile).find(u"bad") == std::u16string::npos;
    }
};

}  // namespace

TEST(FileDialog, HookRunsAndARefusedFileKeepsTheDialogOpen)
{
    kv::win::ResetWindowManager();
    kv::win::QueueFileDialogAnswer(u"/tmp/bad name");
    kv::win::QueueFileDialogAnswer(u"/tmp/good name");
    CPickyDialog dialog;
    EXPECT_EQ(RunFileDialog(nullptr, dialog), IDOK);
    // The answer had no extension, so the default "csv" was added. The hook ran for both names,
    // but the dialog was set up once.
    EXPECT_EQ(dialog.Path(), u"/tmp/good name.csv");
    EXPECT_EQ(dialog.initDone, 1);
    EXPECT_EQ(dialog.fileOk, 2);

    CPickyDialog refused;
    kv::win::QueueFileDialogAnswer(u"/tmp/bad");
    EXPECT_EQ(RunFileDialog(nullptr, refused), IDCANCEL) << "no further choice: cancelled";
    kv::win::ResetWindowManager();
}

}  // namespace osgard::test
