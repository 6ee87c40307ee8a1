/*
 * Runs one print job against its site: Prepare gets the page plan, page count and names, DrawPage
 * draws with that plan, and End gives it back. m_prepared is true only while the plan is held, so
 * DrawPage refuses outside that time. PaperDC creates and deletes a device context of its own,
 * while PrintJob only borrows the one it gets.
 */
#include "PrintJob.h"

#include "common/Guarded.h"

#include <kvcom/ptr.h>
#include <kvgdi/gdi.h>

namespace kvhost {

void SetPaperMapping(HDC dc) noexcept
{
    SetMapMode(dc, MM_HIMETRIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

PaperDC::PaperDC(const std::string& pdfPath, const PageSetup& setup) noexcept
    : m_dc(KvCreatePrinterDC(pdfPath.c_str(), setup.width, setup.height, 600))
{
    if (m_dc)
        SetPaperMapping(m_dc);
}

PaperDC::~PaperDC()
{
    if (m_dc)
        DeleteDC(m_dc);
}

PrintJob::~PrintJob()
{
    End();
}

HRESULT PrintJob::Prepare(BOOL selectionOnly) noexcept
{
    if (!m_site || !m_dc)
        return E_UNEXPECTED;
    HRESULT hr = m_site->PreparePrint(m_dc, selectionOnly, &m_plan);
    if (FAILED(hr))
        return hr;
    // Set as soon as the plan exists, so each failure below can return it through End.
    m_prepared = true;
    int across = 0, down = 0;
    if (FAILED(hr = m_site->GetPageCount(m_dc, &across, &down, m_plan))) {
        End();
        return hr;
    }
    // Multiplied in 64 bits: 70000 by 70000 would overflow an int before the comparison.
    if (across < 1 || down < 1 || int64_t(across) * down > kMaxPrintPages) {
        End();
        return E_UNEXPECTED;
    }
    m_across = across;
    m_down = down;
    kv::Bstr name, form;
    if (FAILED(hr = m_site->GetDocName(&name, m_plan))) {
        End();
        return hr;
    }
    if (FAILED(m_site->GetFormName(&form)))
        form.Empty();
    hr = common::Guarded([&] {
        m_docName = name.View();
        m_formName = form.View();
        return S_OK;
    });
    if (FAILED(hr))
        End();
    return hr;
}

HRESULT PrintJob::DrawPage(HDC dc, int index) noexcept
{
    if (!m_prepared || index < 0 || index >= PageCount())
        return E_UNEXPECTED;
    // With 3 pages across, index 4 is column 1 of row 1.
    return m_site->DrawPage(dc, index % m_across, index / m_across, m_plan);
}

HRESULT PrintJob::End() noexcept
{
    if (!m_prepared)
        return S_OK;
    // Cleared before EndPrint, so a later End, such as the destructor's, does nothing.
    m_prepared = false;
    void* plan = m_plan;
    m_plan = nullptr;
    return m_site->EndPrint(m_dc, plan);
}

}  // namespace kvhost
