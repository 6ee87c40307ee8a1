// The open dialogs of the imports, each with a page of its own below the
// file list: `CImportVsoDlg` (a Vessora document and its options),
// `CNewImportVsoDlg` (a Ravix exchange file and the kind of data) and
// `CImportRavixExecDlg` (a Ravix file for the acts or the resources import).
// `CImportFileDlg` is what they share: the import folder of the settings
// store ("ImportExport\Vso" / "ImportDocFolder"), the OK button called
// "Импорт", the chosen path and the current folder put back.
#pragma once

#include "exchange/FileDialog.h"
#include "exchange/dialogs/ImportDialogTemplates.h"

#include <string>

namespace osgard {

inline constexpr const char16_t* kVsoSettingsSection = u"ImportExport\\Vso";
inline constexpr const char16_t* kImportFolderValue = u"ImportDocFolder";

using FileFilter = std::vector<std::pair<std::u16string, std::u16string>>;

class CImportFileDlg : public CFileDlg {
public:
    CImportFileDlg(ImportDialogId page, const char16_t* title, const FileFilter& filter, const char16_t* defExt,
                   DWORD flags);
    // The chosen file, after the user confirmed.
    const std::u16string& ChosenPath() const { return m_path; }

protected:
    void OnInitDone(HWND dialog) override;
    bool OnFileOk(HWND page) override;
    // The page's options, read when the user confirms.
    virtual void ReadPage(HWND /*page*/) {}

private:
    std::u16string m_title;
    std::u16string m_path;
    std::u16string m_initialFolder;
    std::string m_currentFolder;
};

class CImportVsoDlg : public CImportFileDlg {
public:
    CImportVsoDlg();
    bool deleteExisting = false, applyFactors = true, decodeFactors = false, createLinks = true,
         jobsForResources = true;

protected:
    void OnPageInit(HWND page) override;
    void OnPageCommand(HWND page, int id, int code) override;
    void ReadPage(HWND page) override;
};

enum class ImportDataKind { Estimates = 0, Acts = 1, Resources = 2 };

class CNewImportVsoDlg : public CImportFileDlg {
public:
    explicit CNewImportVsoDlg(const FileFilter& filter);
    ImportDataKind kind = ImportDataKind::Estimates;

protected:
    void OnPageInit(HWND page) override;
    void OnPageCommand(HWND page, int id, int code) override { OnImportRadio(page, id); }
    void ReadPage(HWND page) override;
};

class CImportRavixExecDlg : public CImportFileDlg {
public:
    // page: IDD_ACTS_OPTIONS or IDD_RESOURCE_OPTIONS.
    explicit CImportRavixExecDlg(ImportDialogId page);
    bool replacePerformance = false, applyCoefficients = false, addNewResources = true,
         replaceExistingResources = false;

protected:
    void OnPageInit(HWND page) override;
    void OnPageCommand(HWND page, int id, int code) override { OnImportRadio(page, id); }
    void ReadPage(HWND page) override;
};

}  // namespace osgard
