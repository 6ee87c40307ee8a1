// CVsoImportDlg (page 263): the options of a local-estimate import inside
// "Структура документа"; CRavixImportDlg (page 316): the acts option.
#pragma once

#include "exchange/dialogs/ImportDialogTemplates.h"
#include "exchange/ravix/RavixImport.h"

#include <kvwin/winobj.h>

namespace osgard {

class CVsoImportDlg : public kv::win::DialogImpl<CVsoImportDlg> {
public:
    static const KvDialogTemplate& DialogTemplate() noexcept { return ImportDialogTemplate(IDD_ESTIMATE_OPTIONS); }

    EstimateImportOptions options;

    // Reads the nine check boxes into the options.
    void ReadOptions() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog() noexcept;
    // 456, 457, 458 only with 455; 459 and 460 only with 455 and 458.
    void UpdateEnabling() noexcept;
};

class CRavixImportDlg : public kv::win::DialogImpl<CRavixImportDlg> {
public:
    static const KvDialogTemplate& DialogTemplate() noexcept { return ImportDialogTemplate(IDD_ACTS_OPTIONS); }
    bool ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) noexcept { return false; }
};

}  // namespace osgard
