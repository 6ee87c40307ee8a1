// The folders and settings of the work-order dialogs: the settings section
// they share, the user's personal documents folder, and the making of the
// folder a creation run writes into.
#pragma once

#include "exchange/PlanMinutes.h"

#include <optional>
#include <string>

namespace osgard {

inline constexpr const char16_t* kPerformersSection = u"ImportExport\\Performers";

// $HOME/Documents (the current folder without a home), made when missing.
std::u16string PersonalDocumentsFolder();

// Makes every missing folder of the path, outermost first; existing folders
// and failures are ignored (the writer then reports the folder it cannot use).
void CreateFolderPath(const std::u16string& path);

// The folder of a creation run: the typed folder without one trailing
// separator, with "/Наряды с <start> по <finish>" when a new folder is asked for.
std::u16string WorkOrderFolder(std::u16string typed, bool newFolder, PlanMinutes start, PlanMinutes finish);

// The settings of the work-order section; nullopt when absent or without a
// settings store. Writing without a store does nothing.
std::optional<int> ReadPerformersInt(const char16_t* name);
std::optional<std::u16string> ReadPerformersText(const char16_t* name);
void WritePerformersInt(const char16_t* name, int value);
void WritePerformersText(const char16_t* name, const std::u16string& value);
// Whether the settings store can be created.
bool HavePerformersSettings();

}  // namespace osgard
