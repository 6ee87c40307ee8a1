// CExportRavixFileDlg: the save dialog of the Ravix export. It starts in the
// folder the user last exported to ("ImportExport\Ravix" / "ExportDocFolder"
// in the host's settings store), calls its OK button "Экспорт", and on the
// user's choice remembers its folder and puts the process's current folder
// back as it was.
#pragma once

#include "exchange/FileDialog.h"

#include <string>

namespace osgard {

inline constexpr const char16_t* kRavixSettingsSection = u"ImportExport\\Ravix";
inline constexpr const char16_t* kRavixExportFolderValue = u"ExportDocFolder";

class CExportRavixFileDlg : public CFileDlg {
public:
    explicit CExportRavixFileDlg(const std::vector<std::pair<std::u16string, std::u16string>>& filter);

protected:
    void OnInitDone(HWND dialog) override;
    bool OnFileOk(HWND dialog) override;

private:
    std::string m_currentFolder;
    std::u16string m_initialFolder;
};

// The folder part of a path: up to its last '/' or '\' (the whole path when
// it has neither).
std::u16string FolderOfPath(const std::u16string& path);

// A text value of the host's settings store; empty when the store or the
// value is missing. Writing is skipped when the store cannot be made.
std::u16string ReadSetting(const char16_t* section, const char16_t* name);
void WriteSetting(const char16_t* section, const char16_t* name, const std::u16string& value);

}  // namespace osgard
