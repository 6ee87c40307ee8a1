// CImportResDlg: "Импорт ресурсов" (dialog 324), the choices of a resource
// import: materials, machines, coefficients, and adding or replacing.
#pragma once

#include "exchange/dialogs/ImportDialogTemplates.h"

#include <kvwin/winobj.h>

namespace osgard {

class CImportResDlg : public kv::win::DialogImpl<CImportResDlg> {
public:
    static const KvDialogTemplate& DialogTemplate() noexcept { return ImportDialogTemplate(IDD_IMPORT_RESOURCES); }
    INT_PTR Run(HWND owner) noexcept { return DoModal(owner); }

    bool deleteExisting = false, applyCoefficients = false, addNewResources = true, replaceExistingResources = false,
         machines = true, materials = true;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
};

}  // namespace osgard
