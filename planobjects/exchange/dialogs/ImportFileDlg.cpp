/*
 * Runs the file-open dialogs of the imports, each with an options page built from a registered
 * template. The CImportFileDlg constructor fills the dialog settings; OnPageInit then copies the
 * public option fields to the page, and on confirmation OnFileOk stores the path and calls the
 * derived ReadPage to copy the choices back. Callers therefore set the fields before showing the
 * dialog and read them after it was confirmed.
 */
#include "exchange/dialogs/ImportFileDlg.h"

#include "exchange/ravix/ExportRavixFileDlg.h"

#include <kvwin/commctrl.h>
#include <kvwin/commdlg.h>
#include <kvwin/user.h>

#include <unistd.h>

#include <climits>
#include <vector>

namespace osgard {

namespace {

constexpr size_t kImportPathChars = 520;
// One less than the path buffer, which also holds the terminating null.
constexpr size_t kImportFolderChars = 519;
constexpr DWORD kImportFlags = OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

// Empty when the folder cannot be determined; OnFileOk then skips restoring it.
std::string ImportCurrentFolder()
{
    std::vector<char> buffer(PATH_MAX + 1, 0);
    return getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

}  // namespace

CImportFileDlg::CImportFileDlg(ImportDialogId page, const char16_t* title, const FileFilter& filter,
                               const char16_t* defExt, DWORD flags)
    : CFileDlg(true, filter, defExt, kImportFlags | flags), m_title(title), m_currentFolder(ImportCurrentFolder())
{
    m_initialFolder = ReadSetting(kVsoSettingsSection, kImportFolderValue).substr(0, kImportFolderChars);
    OPENFILENAMEW& ofn = Settings();
    // The settings keep bare pointers, so the title and the folder are members that live as long
    // as the dialog. Neither may be changed while it is open.
    ofn.lpstrTitle = m_title.c_str();
    // With no stored folder, null leaves the choice of the starting folder to the system.
    ofn.lpstrInitialDir = m_initialFolder.empty() ? nullptr : m_initialFolder.c_str();
    ofn.hInstance = ImportDialogModule();
    ofn.lpTemplateName = MAKEINTRESOURCEW(page);
}

void CImportFileDlg::OnInitDone(HWND dialog)
{
    CFileDlg::OnInitDone(dialog);
    SendMessageW(dialog, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(u"Импорт"));
}

bool CImportFileDlg::OnFileOk(HWND page)
{
    std::vector<char16_t> path(kImportPathChars, 0);
    // The page is a child of the file dialog, so the request goes to its parent. The buffer is
    // zeroed, so if nothing is written the path stays empty and Path() is used instead.
    SendMessageW(GetParent(page), CDM_GETFILEPATH, WPARAM(path.size()), reinterpret_cast<LPARAM>(path.data()));
    m_path = path.data();
    if (m_path.empty())
        m_path = Path();
    ReadPage(page);
    WriteSetting(kVsoSettingsSection, kImportFolderValue, FolderOfPath(m_path.substr(0, kImportFolderChars)));
    // Browsing can change the process's current folder. If it cannot be restored, the saved name
    // is dropped and no later confirmation tries it again.
    if (!m_currentFolder.empty() && chdir(m_currentFolder.c_str()) != 0)
        m_currentFolder.clear();
    return true;
}

CImportVsoDlg::CImportVsoDlg()
    : CImportFileDlg(IDD_ESTIMATE_OPTIONS, u"Импорт из Vessora", {{u"Документы Vessora", u"*.vso"}}, u"vso",
                     OFN_OVERWRITEPROMPT)
{
}

void CImportVsoDlg::OnPageInit(HWND page)
{
    SetChecked(page, IDC_DELETE_EXISTING, deleteExisting);
    SetChecked(page, IDC_APPLY_FACTORS, applyFactors);
    SetChecked(page, IDC_DECODE_FACTORS, decodeFactors);
    SetChecked(page, IDC_CREATE_LINKS, createLinks);
    SetChecked(page, IDC_JOBS_FOR_RESOURCES, jobsForResources);
    // Must follow the SetChecked calls, as it reads the factors box back from the page.
    EnableWindow(GetDlgItem(page, IDC_DECODE_FACTORS), IsChecked(page, IDC_APPLY_FACTORS));
}

void CImportVsoDlg::OnPageCommand(HWND page, int id, int)
{
    if (id == IDC_APPLY_FACTORS)
        EnableWindow(GetDlgItem(page, IDC_DECODE_FACTORS), IsChecked(page, IDC_APPLY_FACTORS));
}

void CImportVsoDlg::ReadPage(HWND page)
{
    deleteExisting = IsChecked(page, IDC_DELETE_EXISTING);
    applyFactors = IsChecked(page, IDC_APPLY_FACTORS);
    // The decoding box keeps its check mark while disabled, so it counts only together with the
    // factors box.
    decodeFactors = applyFactors && IsChecked(page, IDC_DECODE_FACTORS);
    createLinks = IsChecked(page, IDC_CREATE_LINKS);
    jobsForResources = IsChecked(page, IDC_JOBS_FOR_RESOURCES);
}

CNewImportVsoDlg::CNewImportVsoDlg(const FileFilter& filter)
    : CImportFileDlg(IDD_DATA_KIND, u"Импорт из Ravix Exchange", filter, u"rvx", OFN_OVERWRITEPROMPT)
{
}

void CNewImportVsoDlg::OnPageInit(HWND page) { SetChecked(page, IDC_KIND_ESTIMATE, true); }

void CNewImportVsoDlg::ReadPage(HWND page)
{
    // Resources is the remaining case, chosen when neither of the first two buttons is checked.
    kind = IsChecked(page, IDC_KIND_ESTIMATE) ? ImportDataKind::Estimates
           : IsChecked(page, IDC_KIND_ACTS)   ? ImportDataKind::Acts
                                              : ImportDataKind::Resources;
}

CImportRavixExecDlg::CImportRavixExecDlg(ImportDialogId page)
    : CImportFileDlg(page, u"Импорт актов из Ravix Exchange", {{u"Документы Ravix Exchange", u"*.rvx"}}, u"rvx", 0)
{
}

void CImportRavixExecDlg::OnPageInit(HWND page)
{
    SetChecked(page, IDC_DELETE_EXISTING, replacePerformance);
    SetChecked(page, IDC_APPLY_COEFFICIENTS, applyCoefficients);
    SetChecked(page, IDC_ADD_NEW_RESOURCES, addNewResources);
    SetChecked(page, IDC_REPLACE_RESOURCES, replaceExistingResources);
}

// Either page shows only some of these controls. Options whose control is absent become false,
// whatever they were before: the acts page, for example, leaves addNewResources false.
void CImportRavixExecDlg::ReadPage(HWND page)
{
    replacePerformance = IsChecked(page, IDC_DELETE_EXISTING);
    applyCoefficients = IsChecked(page, IDC_APPLY_COEFFICIENTS);
    addNewResources = IsChecked(page, IDC_ADD_NEW_RESOURCES);
    replaceExistingResources = IsChecked(page, IDC_REPLACE_RESOURCES);
}

}  // namespace osgard
