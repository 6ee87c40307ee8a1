// The print engine's preview: a modal window captioned with the document
// name that shows one page at a time, whole, as its picture (an enhanced
// metafile drawn by the view) on a sheet of paper at screen scale, with
// buttons for the previous and next page, printing and closing. The
// scriptable user answers it by its caption and acts through its buttons.
#pragma once

#include "PageSetup.h"

#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

#include <string>
#include <vector>

namespace kvhost {

enum PreviewControl : int {
    IDC_PREVIEW_PRINT = 1001,
    IDC_PREVIEW_PREVIOUS = 1002,
    IDC_PREVIEW_NEXT = 1003,
    IDC_PREVIEW_PAGE = 1004,  // "Страница N из M"
};

// What DoModal answers when the user asked to print; closing answers IDCANCEL.
inline constexpr INT_PTR kPrintFromPreview = IDC_PREVIEW_PRINT;

class CPrintPreview : public kv::win::DialogImpl<CPrintPreview> {
public:
    // The pictures stay the caller's.
    CPrintPreview(std::u16string caption, const PageSetup& paper, const std::vector<HENHMETAFILE>& pages)
        : m_caption(std::move(caption)), m_paper(paper), m_pages(pages)
    {
    }

    static const KvDialogTemplate& DialogTemplate();
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    int CurrentPage() const noexcept { return m_page; }

private:
    void OnInitDialog();
    void ShowPage(int page);
    void OnPaint();
    // The client area below the buttons, where the sheet lies.
    RECT SheetArea() const;

    std::u16string m_caption;
    PageSetup m_paper;
    const std::vector<HENHMETAFILE>& m_pages;
    int m_page = 0;
};

}  // namespace kvhost
