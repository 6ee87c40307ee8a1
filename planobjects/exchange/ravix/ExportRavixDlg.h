// CExportRavixDlg: "Экспорт в Ravix Exchange" (dialog 283), the options of
// the Ravix export: an estimate or an act, and how the groups become
// sections. It opens with the defaults each time and keeps the choice in the
// options it was given, whatever button ends it.
#pragma once

#include "exchange/ravix/ExchangeWriter.h"

#include <kvwin/winobj.h>

namespace osgard {

inline constexpr const char16_t* kRavixExportCaption = u"Экспорт в Ravix Exchange";

class CExportRavixDlg : public kv::win::DialogImpl<CExportRavixDlg> {
public:
    enum : int {
        IDD = 283,
        IDC_ACT = 513,
        IDC_LOCAL = 514,
        IDC_SECTIONS_BOX = 419,
        IDC_COMMON = 420,
        IDC_TOP_LEVEL = 421,
        IDC_EVERY_GROUP = 422,
        IDC_LOWEST_LEVEL = 242,
    };

    explicit CExportRavixDlg(RavixExportOptions& options) noexcept : m_options(options) {}

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // IDOK or IDCANCEL.
    INT_PTR Run(HWND owner) noexcept { return DoModal(owner); }

    // The chosen file, set after the file dialog.
    std::u16string m_path;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void UpdateControls() noexcept;
    void OnSectionMode(RavixSectionMode mode) noexcept;
    void OnDocumentKind(RavixDocumentKind kind) noexcept;

    RavixExportOptions& m_options;
};

}  // namespace osgard
