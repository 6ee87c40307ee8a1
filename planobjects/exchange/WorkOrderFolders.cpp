/*
 * Prepares the folders that work orders are written to and keeps the dialogs' settings in the
 * application registry under one section. Each read or write creates its own settings object, so
 * no connection is held between calls. Folder and settings failures are not reported at the point
 * where they happen: reads give nullopt and writes are dropped.
 */
#include "exchange/WorkOrderFolders.h"

#include "idl/Host.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace osgard {

namespace {

// A null result is how the functions below learn that there is no settings store.
kv::ComPtr<IAppRegistry> PerformersSettings()
{
    kv::ComPtr<IAppRegistry> settings;
    if (FAILED(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IAppRegistry,
                                settings.PutVoid())))
        settings = nullptr;
    return settings;
}

}  // namespace

std::u16string PersonalDocumentsFolder()
{
    // An empty HOME is treated like an unset one; otherwise the folder would become a relative
    // "Documents".
    const char* home = std::getenv("HOME");
    std::filesystem::path folder = home && *home ? std::filesystem::path(home) / "Documents"
                                                 : std::filesystem::current_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return kv::FromUtf8(folder.string());
}

void CreateFolderPath(const std::u16string& path)
{
    if (path.empty())
        return;
    // The overload taking an error code does not throw for file system errors, which keeps an
    // unusable folder from ending the dialog.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(kv::ToUtf8(path)), ignored);
}

std::u16string WorkOrderFolder(std::u16string typed, bool newFolder, PlanMinutes start, PlanMinutes finish)
{
    if (!typed.empty() && (typed.back() == u'/' || typed.back() == u'\\'))
        typed.pop_back();
    // For "/work/" and the period from 1 to 31 March 2011 the result is "/work/Наряды с 01.03.2011
    // по 31.03.2011". The folder is only named here, not created.
    if (newFolder)
        typed += u"/Наряды с " + MinutesToDateText(start) + u" по " + MinutesToDateText(finish);
    return typed;
}

bool HavePerformersSettings()
{
    return PerformersSettings() != nullptr;
}

std::optional<int> ReadPerformersInt(const char16_t* name)
{
    int value = 0;
    kv::ComPtr<IAppRegistry> settings = PerformersSettings();
    // A stored 0 is returned as a value, so callers can tell it from a missing setting.
    if (!settings || FAILED(settings->ReadInt(kPerformersSection, name, &value)))
        return std::nullopt;
    return value;
}

std::optional<std::u16string> ReadPerformersText(const char16_t* name)
{
    kv::Bstr value;
    kv::ComPtr<IAppRegistry> settings = PerformersSettings();
    if (!settings || FAILED(settings->ReadString(kPerformersSection, name, &value)))
        return std::nullopt;
    return std::u16string(value.View());
}

void WritePerformersInt(const char16_t* name, int value)
{
    if (kv::ComPtr<IAppRegistry> settings = PerformersSettings())
        settings->WriteInt(kPerformersSection, name, value);
}

void WritePerformersText(const char16_t* name, const std::u16string& value)
{
    if (kv::ComPtr<IAppRegistry> settings = PerformersSettings())
        settings->WriteString(kPerformersSection, name, value.c_str());
}

}  // namespace osgard
