/*
 * Prepares the save dialog with the folder kept in the host's settings store, and on acceptance
 * stores the new folder there and returns the process to the directory it was in. The settings
 * helpers each create the store object anew and treat a failure as "no value", so a missing store
 * never stops an export.
 */
#include "exchange/ravix/ExportRavixFileDlg.h"

#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvwin/user.h>

#include <unistd.h>

#include <climits>
#include <vector>

namespace osgard {

namespace {

constexpr size_t kMaxFolderChars = 519;

// Null when the object cannot be created; both callers test for that.
kv::ComPtr<IAppRegistry> SettingsStore()
{
    kv::ComPtr<IAppRegistry> settings;
    if (FAILED(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IAppRegistry,
                                settings.PutVoid())))
        settings = nullptr;
    return settings;
}

std::string CurrentFolder()
{
    std::vector<char> buffer(PATH_MAX + 1, 0);
    return getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

}  // namespace

// For example "/home/plans/a.rvx" gives "/home/plans", without the closing slash.
std::u16string FolderOfPath(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(0, slash);
}

std::u16string ReadSetting(const char16_t* section, const char16_t* name)
{
    kv::ComPtr<IAppRegistry> settings = SettingsStore();
    kv::Bstr value;
    if (!settings || FAILED(settings->ReadString(section, name, &value)))
        return {};
    return value.Str();
}

void WriteSetting(const char16_t* section, const char16_t* name, const std::u16string& value)
{
    if (kv::ComPtr<IAppRegistry> settings = SettingsStore())
        settings->WriteString(section, name, value.c_str());
}

CExportRavixFileDlg::CExportRavixFileDlg(const std::vector<std::pair<std::u16string, std::u16string>>& filter)
    : CFileDlg(false, filter, u"rvx", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST),
      m_currentFolder(CurrentFolder())
{
    // Kept in a member because lpstrInitialDir is a bare pointer into this string, which must live
    // and stay unchanged while the dialog uses it.
    m_initialFolder = ReadSetting(kRavixSettingsSection, kRavixExportFolderValue).substr(0, kMaxFolderChars);
    Settings().lpstrTitle = u"Экспорт Ravix";
    Settings().lpstrInitialDir = m_initialFolder.empty() ? nullptr : m_initialFolder.c_str();
}

void CExportRavixFileDlg::OnInitDone(HWND dialog)
{
    // The base class handles the event first, then the button text is replaced.
    CFileDlg::OnInitDone(dialog);
    SendMessageW(dialog, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(u"Экспорт"));
}

bool CExportRavixFileDlg::OnFileOk(HWND)
{
    const std::u16string chosen = Path().substr(0, kMaxFolderChars);
    WriteSetting(kRavixSettingsSection, kRavixExportFolderValue, FolderOfPath(chosen));
    // An empty m_currentFolder means getcwd failed and there is nothing to return to. A failing
    // chdir only drops the remembered folder; the choice is still accepted.
    if (!m_currentFolder.empty() && chdir(m_currentFolder.c_str()) != 0)
        m_currentFolder.clear();
    return true;
}

}  // namespace osgard
