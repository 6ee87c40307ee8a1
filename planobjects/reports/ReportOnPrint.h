// The report's print object (class QMPrintPlanReport): lays the report
// module's column-major table out on pages (strips of columns across, rows
// down, the caption band repeated on every page) and draws each page with
// the template's header and footer when the host's print engine calls back.
// All layout is in MM_HIMETRIC: 0.01 mm, y growing upwards.
#pragma once

#include "GenerateReport.h"

#include "idl/Reports.h"

#include <kvcom/classscript.h>
#include <kvcom/dispatch.h>
#include <kvcom/object.h>

namespace reports {

inline constexpr char kPrintReportScript[] = KV_UNVERSIONED_CLASS_SCRIPT(
    "KVT.PlanObj.PrintReportModule", "{73DF15FB-9439-41F2-B64A-2839BF1A1107}", "KVT Print Report Module", "Apartment",
    KV_SCRIPT_PROGRAMMABLE_KEY KV_SCRIPT_TYPELIB_KEY("{698D1D23-65CF-495C-87F3-7C5C68CC95C5}"));

class CReportOnPrint : public kv::ComImpl<CReportOnPrint, _IKVTPrintReports, IPrintSupportSite> {
public:
    // The report module whose table is printed (not owned; a null module is
    // ignored). Creates the print engine when there is none yet.
    void SetReport(CGenerateReport* report) noexcept;
    // Uses this engine instead of creating one (the host's own, or a test's).
    void AttachEngine(IPrintEngine* engine) noexcept;

    // _IKVTPrintReports. Without an engine: PrintReport and CanPrint answer
    // E_FAIL, the paper and margins read as 0.
    HRESULT PrintReport() noexcept override;
    HRESULT GetPaperSize(int* iX, int* iY) noexcept override;
    HRESULT GetUserMargins(RECT* rcUserMargins) noexcept override;
    HRESULT CanPrint() noexcept override;

    // IPrintSupportSite
    HRESULT PreparePrint(HDC printer, BOOL selectionOnly, void** pagePlan) noexcept override;
    HRESULT GetPageCount(HDC printer, int* across, int* down, void* pagePlan) noexcept override;
    HRESULT GetDocName(BSTR* name, void* pagePlan) noexcept override;
    HRESULT GetFormName(BSTR* name) noexcept override;
    HRESULT DrawPage(HDC printer, int across, int down, void* pagePlan) noexcept override;
    HRESULT EndPrint(HDC printer, void* pagePlan) noexcept override;

    static std::span<const kv::DispMember> DispTable();

    // The pages of the last layout (each a container of column blocks).
    const CReportCell& Pages() const noexcept { return m_pages; }

protected:
    ~CReportOnPrint() override = default;

private:
    void ReadPaper();
    void Layout(HDC dc);
    void DrawHeaderFooter(HDC dc, UINT format);
    int TextNeed(HDC dc, const std::string& text, int width, UINT format) const;
    int MeasureRowHeight(HDC dc, size_t row) const;
    void CopyCaptionBand(CReportCell& page, const CReportCell& source) const;
    void DrawCell(HDC dc, const CReportCell& cell, int x, int y, bool first, bool last, bool caption) const;

    CGenerateReport* m_report = nullptr;
    kv::ComPtr<IPrintEngine> m_engine;
    CReportCell m_pages;
    int m_across = 0;
    int m_down = 0;
    RECT m_margins{};
    int m_paper[2] = {0, 0};
    int m_printableWidth = 0;
    int m_headerHeight = 0;
    int m_footerHeight = 0;
};

// The edges a cell is drawn with: in the first block of a page its left
// edge and in the last block its right edge take the weight of its bottom
// edge; an absent edge weighs 0.
BorderMap EffectiveBorders(bool firstOnPage, bool lastOnPage, const BorderMap& borders);
// Draws them, top, left, bottom, right: weight 2 a pen 20 wide, 4 a pen 40
// wide, others nothing.
void DrawCellBorders(HDC dc, bool firstOnPage, bool lastOnPage, const RECT& rect, const BorderMap& borders);

}  // namespace reports
