// The designer of a page header or footer (dialog 291): three texts, left,
// centre and right, each in its own font, into which the user inserts the
// placeholders the outputs replace ("$ReportName", "$CreateDate",
// "$ReportInterval"). It edits a copy of the design; OK keeps the texts.
#pragma once

#include "model/ReportTemplate.h"

#include <kvwin/winobj.h>

#include <string>

namespace reports {

class CReportHeaderSetup : public kv::win::DialogImpl<CReportHeaderSetup> {
public:
    enum : int {
        IDD = 291,
        IDC_LEFT = 452,
        IDC_CENTER = 453,
        IDC_RIGHT = 454,
        IDC_PLACEHOLDERS = 446,
        IDC_INSERT = 230,
        IDC_LEFT_FONT = 232,
        IDC_CENTER_FONT = 235,
        IDC_RIGHT_FONT = 236,
    };

    CReportHeaderSetup(std::u16string caption, const PageDesign& design)
        : m_caption(std::move(caption)), m_design(design)
    {
    }
    ~CReportHeaderSetup();

    static const KvDialogTemplate& DialogTemplate() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    const PageDesign& Design() const noexcept { return m_design; }

private:
    void OnInitDialog();
    void InsertPlaceholder();
    void OnCloseCmd(int id);
    void GiveFont(int field, const SFontRecord& font);

    std::u16string m_caption;
    PageDesign m_design;
    HWND m_target = nullptr;  // the text field that last had the focus
    HFONT m_fonts[3] = {};
};

}  // namespace reports
