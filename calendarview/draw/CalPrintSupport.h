// CCalPrintSupport: the calendar view's answers to the host's print engine
// (IPrintSupportSite): the page count of the year cut into pages without
// splitting a month, the document name, and each page drawn in MM_HIMETRIC.
// It reads the view through CCalPrintSource, which the view implements.
#pragma once

#include "CalPrintPlan.h"

#include "idl/Calendar.h"
#include "idl/FormView.h"

#include <kvcom/object.h>
#include <kvgdi/wingdi.h>

namespace orvane {

class CCalViewDataInfo;

// What printing reads of the view.
class CCalPrintSource {
public:
    virtual CCalViewDataInfo* PrintData() = 0;
    // The view's print engine (no reference added); null when it has none.
    virtual IPrintEngine* PrintEngine() = 0;
    // The project calendar with a reference for the caller; null when there is none.
    virtual ICalendarSettings* PrintCalendar() = 0;
    virtual int LayoutIndex() = 0;
    virtual int HeaderKind() = 0;
    virtual bool SelectCurDate() = 0;
    virtual HRESULT FormName(BSTR* name) = 0;

protected:
    ~CCalPrintSource() = default;
};

class CCalPrintSupport : public kv::ComImpl<CCalPrintSupport, IPrintSupportSite> {
public:
    // The source outlives the object's use by the engine (the view clears it with Detach).
    void Attach(CCalPrintSource* source) noexcept { m_source = source; }
    void Detach() noexcept { m_source = nullptr; }

    HRESULT PreparePrint(HDC printer, BOOL selectionOnly, void** pagePlan) noexcept override;
    HRESULT GetPageCount(HDC printer, int* across, int* down, void* pagePlan) noexcept override;
    HRESULT GetDocName(BSTR* name, void* pagePlan) noexcept override;
    HRESULT GetFormName(BSTR* name) noexcept override;
    HRESULT DrawPage(HDC printer, int across, int down, void* pagePlan) noexcept override;
    HRESULT EndPrint(HDC printer, void* pagePlan) noexcept override;

protected:
    ~CCalPrintSupport() override = default;

private:
    struct Paper {
        int width = 0, height = 0;
        RECT margins{};
        int PrintableWidth() const noexcept { return width - margins.left - margins.right; }
        int PrintableHeight() const noexcept { return height - margins.top - margins.bottom; }
    };
    bool ReadPaper(Paper& paper) noexcept;
    void DrawRefusal(HDC hdc, const Paper& paper) noexcept;
    void DrawYearPage(HDC hdc, const SCalPrintPlan& plan, int across, int down) noexcept;

    CCalPrintSource* m_source = nullptr;
};

// The header at the top of the first page: for kind 0 the project's dates and
// duration (and the legend's swatches when it is shown) in lines of
// L = |MulDiv(points, 2540, 72)|; answers the height it reserves (4L, 2L for
// kind 1, 0 otherwise). Coordinates in MM_HIMETRIC (top above bottom).
int DrawPrintHeader(CCalViewDataInfo* provider, int headerKind, HDC hdc, int left, int top, int width,
                    int height) noexcept;

}  // namespace orvane
