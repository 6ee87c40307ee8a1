// The template file ReportTemplate.kvr: a compound file with the one stream
// "ReportsTemplate" in the template folder, which the settings store may
// name. Loading reports a failure to the user and tells the caller, so that
// a list that did not load is never written back over the file; saving
// writes a new file and puts it in place of the old one only when complete.
#pragma once

#include "model/ReportTemplate.h"

#include <kvcom/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace reports {

inline constexpr char16_t kTemplateFileName[] = u"ReportTemplate.kvr";
inline constexpr char16_t kTemplateStreamName[] = u"ReportsTemplate";

// The folder of the running program, with a trailing '/'.
std::u16string GetProgramFolder();
// Creates the folder and every missing one above it; answers the path.
std::u16string EnsureFolderPath(std::u16string path);
// The folder the settings store names when it is an existing folder, else
// the program folder's "Templates"; created when missing.
std::u16string ChooseTemplateFolder(const std::u16string& configured);
// ChooseTemplateFolder of the settings store's "MainWindow" / "ShablonPatch";
// empty when the settings store cannot be created.
std::u16string GetTemplateFolder();
// The template file in a folder.
std::u16string TemplateFilePath(const std::u16string& folder);

// Creates the file with the built-in templates; a failure shows "Ошибка при
// создании файла шаблонов." and answers the failure. An existing file is
// not replaced.
HRESULT WriteDefaultTemplates(const std::u16string& path);

// Reads the file into the list, creating it with the built-in templates
// when it is missing. A failure shows "Ошибка при загрузке файла шаблонов."
// and answers the failure; the list then holds the templates read so far
// and default ones for the rest.
HRESULT LoadTemplateFile(const std::u16string& path, std::vector<CReportTemplate>& list);
// Writes the list as a new file that replaces the old one only when it is
// complete; a failure shows the loading message and leaves the old file.
HRESULT SaveTemplateFile(const std::u16string& path, const std::vector<CReportTemplate>& list);

// The same on the template folder.
HRESULT LoadTemplates(std::vector<CReportTemplate>& list);
HRESULT SaveTemplates(const std::vector<CReportTemplate>& list);

// The template list for the life of a report module: loaded when made,
// written back when destroyed if it changed, unless the load failed.
class CTemplateKeeper {
public:
    // The template file of the template folder.
    CTemplateKeeper();
    explicit CTemplateKeeper(std::u16string path);
    ~CTemplateKeeper();
    CTemplateKeeper(const CTemplateKeeper&) = delete;
    CTemplateKeeper& operator=(const CTemplateKeeper&) = delete;

    std::vector<CReportTemplate>& Templates() noexcept { return m_templates; }
    bool Loaded() const noexcept { return m_loaded; }

private:
    void Load();

    std::u16string m_path;  // empty: the template folder could not be found
    std::vector<CReportTemplate> m_templates;
    std::vector<uint8_t> m_loadedList;  // the list's stream as loaded
    bool m_loaded = false;
};

}  // namespace reports
