// The Ravix export as the module method runs it: the options dialog, the
// save dialog, the writer, the converter for ".arp" files, and the messages.
#pragma once

#include "exchange/ImportExportModule.h"
#include "exchange/ravix/ExchangeWriter.h"

#include <kvwin/windows.h>

namespace osgard {

inline constexpr const char16_t* kErrRavixUnknown = u"При экспорте в Ravix Exchange произошла неизвестная ошибка.";

enum class DialogOutcome { Chosen = 1, Cancelled = 2 };

// Dialog 283, then the save dialog; the chosen file goes to dialog.m_path.
class CExportRavixDlg;
DialogOutcome RunExportRavixDialogs(CExportRavixDlg& dialog, HWND owner);

// The export after the plan form was found. Raises RaisedText, RaisedResult
// or ExchangeError as the module's failure pattern expects.
HRESULT ExportRavixSteps(IForm* form, HWND owner, ImportExportState& module);

// Whether a path names an ".arp" file (the extension in any letter case).
bool IsArpPath(const std::u16string& path);

}  // namespace osgard
