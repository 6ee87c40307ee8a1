// Printer device contexts over PDF files and enhanced metafiles recorded in
// memory. A printer's device units are dots at its resolution; the PDF page
// has the paper size, so a length in 0.01 mm lands where it belongs.
#include "gdi_impl.h"

#include <kvcom/text.h>

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>

using namespace kvg;

namespace {

// 210 by 297 mm, used by NewPrinter for a paper side that is zero or negative.
constexpr int kA4Width = 21000, kA4Height = 29700;  // 0.01 mm

// Records the path, paper size and resolution only. The output file is opened later, in StartDocW,
// so a bad path shows up there and not here.
HDC NewPrinter(const std::string& path, int paperW, int paperH, int dpi)
{
    HDC dc = NewDc(DcKind::Printer);
    dc->pdfPath = path;
    dc->paperW = paperW > 0 ? paperW : kA4Width;
    dc->paperH = paperH > 0 ? paperH : kA4Height;
    dc->dpiX = dc->dpiY = dpi > 0 ? dpi : 600;
    // PDF points per dot: at 600 dpi 72 / 600 = 0.12.
    dc->unit = 72.0 / dc->dpiX;
    // The page in dots, rounded by MulDiv: A4 at 600 dpi gives 21000 * 600 / 2540 = 4961 by 7016.
    dc->bounds = RECT{0, 0, MulDiv(dc->paperW, dc->dpiX, 2540), MulDiv(dc->paperH, dc->dpiY, 2540)};
    return dc;
}

bool IsPrinter(HDC dc) { return IsLiveDc(dc) && dc->kind == DcKind::Printer; }

}  // namespace

extern "C" {

// A null path is kept as an empty one, which StartDocW refuses unless its DOCINFOW names a file.
// Exceptions are caught because one leaving a noexcept function would end the program.
HDC KvCreatePrinterDC(const char* pdfPath, int paperWidth, int paperHeight, int dpi) noexcept
{
    try {
        return NewPrinter(pdfPath ? pdfPath : "", paperWidth, paperHeight, dpi);
    } catch (...) {
        return nullptr;
    }
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void*) noexcept
{
    try {
        if (driver && kv::EqualsNoCase(driver, u"DISPLAY"))
            return GetDC(nullptr);
        // Any printer: A4 pages into the output file (or the one StartDoc names).
        std::string path = output ? kv::ToUtf8(output) : std::string();
        return NewPrinter(path, kA4Width, kA4Height, 600);
    } catch (...) {
        return nullptr;
    }
}

// An information context is an ordinary DC here; devMode is handed on, but CreateDCW ignores it.
HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devMode) noexcept
{
    return CreateDCW(driver, device, output, devMode);
}

// Returns 1 on success, not a job number. Each failure after the output is opened drops that
// output and leaves inDoc false, so the caller may try again.
int StartDocW(HDC hdc, const DOCINFOW* di) noexcept
{
    if (!IsPrinter(hdc) || hdc->inDoc)
        return SP_ERROR;
    try {
        // A name given here replaces the DC's own path and stays for later documents on the same
        // DC.
        if (di && di->lpszOutput)
            hdc->pdfPath = kv::ToUtf8(di->lpszOutput);
        if (hdc->pdfPath.empty())
            return SP_ERROR;
        // The page in points, independent of the dpi: A4 is 21000 * 72 / 2540 = 595.28 by 841.89.
        double w = hdc->paperW * 72.0 / 2540, h = hdc->paperH * 72.0 / 2540;
        // The document replaces the file only when it ends complete.
        hdc->pdfOutput = std::make_unique<common::OutputFile>(hdc->pdfPath);
        if (!hdc->pdfOutput->Ok()) {
            hdc->pdfOutput.reset();
            return SP_ERROR;
        }
        // The surface keeps a raw pointer to pdfOutput as its stream closure, so the output must
        // outlive the surface's last write; FinishDoc keeps that order.
        cairo_surface_t* s = cairo_pdf_surface_create_for_stream(kvg::WriteToOutput, hdc->pdfOutput.get(), w, h);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            hdc->pdfOutput.reset();
            return SP_ERROR;
        }
        // The document's name is the PDF file's title.
        if (di && di->lpszDocName && *di->lpszDocName)
            cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, kv::ToUtf8(di->lpszDocName).c_str());
        SetTarget(hdc, s);
        cairo_surface_destroy(s);
        hdc->inDoc = true;
        return 1;
    } catch (...) {
        return SP_ERROR;
    }
}

// Only checks the state: cairo begins the next page by itself after cairo_show_page.
int StartPage(HDC hdc) noexcept { return IsPrinter(hdc) && hdc->inDoc ? 1 : SP_ERROR; }

int EndPage(HDC hdc) noexcept
{
    if (!IsPrinter(hdc) || !hdc->inDoc)
        return SP_ERROR;
    // cr can still be null inside a document (FinishDoc allows for it), so Ready runs before it is
    // used, even for a page with no drawing.
    Ready(hdc);
    cairo_show_page(hdc->cr);
    return 1;
}

namespace {

// Ends the document; a kept one replaces the file, an aborted one is dropped.
bool FinishDoc(HDC hdc, bool keep)
{
    cairo_surface_t* s = hdc->target;
    if (hdc->cr)
        cairo_destroy(hdc->cr);
    hdc->cr = nullptr;
    // Finishing writes the rest of the PDF through the stream, so pdfOutput must still be alive
    // here. The status is read before SetTarget lets go of the surface.
    cairo_surface_finish(s);
    bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    SetTarget(hdc, nullptr);
    hdc->inDoc = false;
    // The chain stops at the first false, so Commit runs only for a kept document whose surface
    // ended without an error.
    ok = ok && keep && hdc->pdfOutput && hdc->pdfOutput->Commit();
    hdc->pdfOutput.reset();
    return ok;
}

}  // namespace

// The document is over even when this returns SP_ERROR: inDoc is already false, and a second call
// fails at the check above.
int EndDoc(HDC hdc) noexcept
{
    if (!IsPrinter(hdc) || !hdc->inDoc)
        return SP_ERROR;
    return FinishDoc(hdc, true) ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc) noexcept
{
    if (!IsPrinter(hdc) || !hdc->inDoc)
        return SP_ERROR;
    // With keep false the result is false by design, so it is ignored.
    FinishDoc(hdc, false);
    return 1;
}

// The file name and the description are ignored; the picture stays in a cairo recording surface
// until CloseEnhMetaFile takes it over.
HDC CreateEnhMetaFileW(HDC ref, LPCWSTR, const RECT* frame, LPCWSTR) noexcept
{
    try {
        HDC dc = NewDc(DcKind::Metafile);
        if (IsLiveDc(ref)) {
            dc->dpiX = ref->dpiX;
            dc->dpiY = ref->dpiY;
        }
        // The frame is in 0.01 mm; without one the picture is the reference page.
        double w = frame ? std::abs(frame->right - frame->left) * dc->dpiX / 2540.0 : GetDeviceCaps(ref ? ref : dc, HORZRES);
        double h = frame ? std::abs(frame->bottom - frame->top) * dc->dpiY / 2540.0 : GetDeviceCaps(ref ? ref : dc, VERTRES);
        // At least one dot each way, because PlayEnhMetaFile divides by these sizes.
        dc->metaW = std::max(1.0, w);
        dc->metaH = std::max(1.0, h);
        cairo_rectangle_t extents{0, 0, dc->metaW, dc->metaH};
        cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        SetTarget(dc, s);
        cairo_surface_destroy(s);
        dc->bounds = RECT{0, 0, (LONG)std::ceil(dc->metaW), (LONG)std::ceil(dc->metaH)};
        return dc;
    } catch (...) {
        return nullptr;
    }
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) noexcept
{
    if (!IsLiveDc(hdc) || hdc->kind != DcKind::Metafile)
        return nullptr;
    try {
        auto* m = new Metafile();
        if (hdc->cr)
            cairo_surface_flush(hdc->target);
        // The metafile takes its own reference first, as DeleteDC below ends the DC and its hold
        // on the surface. The caller's hdc is invalid after success.
        m->recording = cairo_surface_reference(hdc->target);
        m->width = hdc->metaW;
        m->height = hdc->metaH;
        Register(m);
        DeleteDC(hdc);
        return m;
    } catch (...) {
        return nullptr;
    }
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rc) noexcept
{
    auto* m = As<Metafile>(emf, OBJ_ENHMETAFILE);
    if (!IsLiveDc(hdc) || !m || !rc)
        return FALSE;
    // Having nothing to draw on counts as success, as in the shape functions.
    if (!Ready(hdc))
        return TRUE;
    RECT d = DevRect(hdc, *rc);
    cairo_t* cr = hdc->cr;
    cairo_save(cr);
    cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
    cairo_clip(cr);
    // Translating before scaling keeps d.left and d.top in device units. A picture 400 dots wide
    // played into 800 dots is then scaled by 2.
    cairo_translate(cr, d.left, d.top);
    cairo_scale(cr, (d.right - d.left) / m->width, (d.bottom - d.top) / m->height);
    cairo_set_source_surface(cr, m->recording, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return TRUE;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf) noexcept
{
    // The type check keeps a handle of another kind, such as a pen, from being deleted through
    // this call.
    return As<Metafile>(emf, OBJ_ENHMETAFILE) ? DeleteObject(emf) : FALSE;
}

}  // extern "C"
