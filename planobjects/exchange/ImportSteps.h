// The bodies of the module's four import methods after the plan form was
// found: their file dialogs, the ".arp" conversion, the structure and
// resource dialogs, and the drivers. They raise as the module's failure
// pattern expects.
#pragma once

#include "exchange/ImportExportModule.h"

#include <kvwin/windows.h>

namespace osgard {

inline constexpr const char16_t* kErrVsoUnknown = u"При импорте из Vessora произошла неизвестная ошибка.";
inline constexpr const char16_t* kErrRavixActsUnknown = u"При импорте актов из Ravix Exchange произошла неизвестная ошибка.";
inline constexpr const char16_t* kErrRavixImportUnknown = u"При импорте из Ravix Exchange произошла неизвестная ошибка.";

HRESULT ImportVsoSteps(IForm* form, HWND owner, ImportExportState& module);
HRESULT ImportRavixSteps(IForm* form, HWND owner, ImportExportState& module);
// acts: ImportRavixExec; otherwise ImportRavixRes.
HRESULT ImportRavixFileSteps(IForm* form, HWND owner, ImportExportState& module, bool acts);

}  // namespace osgard
