// One job of a printable object (IPrintSupportSite) on a device context of
// the paper: its page plan from PreparePrint to EndPrint, its page count and
// names, and the pages drawn row by row.
#pragma once

#include "PageSetup.h"

#include "idl/FormView.h"

#include <kvcom/ptr.h>
#include <kvgdi/wingdi.h>

#include <string>

namespace kvhost {

// Page numbers of the print dialog are 16-bit: a job holds at most this many.
inline constexpr int kMaxPrintPages = 0xFFFF;

// A device context whose logical units are 0.01 mm with the y axis up and
// the origin at the paper's top-left corner (MM_HIMETRIC), as the printable
// objects draw.
void SetPaperMapping(HDC dc) noexcept;

// A printer device context of the paper writing to `pdfPath` (empty: one
// that never starts a document, the reference of the preview's pictures),
// in the paper's mapping. Deleted with the object.
class PaperDC {
public:
    PaperDC(const std::string& pdfPath, const PageSetup& setup) noexcept;
    ~PaperDC();
    PaperDC(const PaperDC&) = delete;
    PaperDC& operator=(const PaperDC&) = delete;
    HDC Get() const noexcept { return m_dc; }

private:
    HDC m_dc = nullptr;
};

class PrintJob {
public:
    PrintJob(IPrintSupportSite* site, HDC dc) noexcept : m_site(site), m_dc(dc) {}
    // EndPrint when the plan is still out.
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // PreparePrint, GetPageCount, GetDocName and GetFormName. A failure of
    // the first three is answered (after EndPrint when a plan was made); a
    // page count below 1 by 1 or above kMaxPrintPages is E_UNEXPECTED. The
    // form name is only shown: without one the job goes on.
    HRESULT Prepare(BOOL selectionOnly) noexcept;
    // DrawPage of page `index` (0-based, row by row) on `dc`.
    HRESULT DrawPage(HDC dc, int index) noexcept;
    // EndPrint, answered; the plan is gone afterwards whatever it answers.
    HRESULT End() noexcept;

    int PageCount() const noexcept { return m_across * m_down; }
    const std::u16string& DocName() const noexcept { return m_docName; }
    const std::u16string& FormName() const noexcept { return m_formName; }

private:
    kv::ComPtr<IPrintSupportSite> m_site;
    HDC m_dc;
    void* m_plan = nullptr;
    bool m_prepared = false;
    int m_across = 0;
    int m_down = 0;
    std::u16string m_docName;
    std::u16string m_formName;
};

}  // namespace kvhost
