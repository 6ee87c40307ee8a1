// PrintEngineStub: a print engine whose paper, margins and print scale (in
// 0.01 mm) the test sets; it refuses every change a page-setup call would
// make and prints nothing.
#pragma once

#include <kvcom/object.h>

#include "idl/FormView.h"

namespace common::testing {

// The getters answer from the public fields at the time of the call, so a test may change paper,
// margins or scale between two calls. The setters answer E_NOTIMPL and leave the fields alone, so
// code under test cannot alter what a later getter says.
class PrintEngineStub : public kv::ComImpl<PrintEngineStub, IPrintEngine> {
public:
    HRESULT Init(int) noexcept override { return S_OK; }
    HRESULT SetSite(IPrintSupportSite*) noexcept override { return S_OK; }
    HRESULT CanPrint() noexcept override { return S_OK; }
    // Width goes first, then height; the caller must pass room for two ints.
    HRESULT GetPaperSize(int size[2]) noexcept override
    {
        size[0] = paper.cx;
        size[1] = paper.cy;
        return S_OK;
    }
    HRESULT SetPaperSize(const int*) noexcept override { return E_NOTIMPL; }
    HRESULT SetOrientation(int) noexcept override { return E_NOTIMPL; }
    HRESULT GetUserMargins(RECT* out) noexcept override
    {
        *out = margins;
        return S_OK;
    }
    HRESULT SetUserMargins(const RECT*) noexcept override { return E_NOTIMPL; }
    // One factor serves both axes; a test cannot set them apart.
    HRESULT GetPrintScale(double* x, double* y) noexcept override
    {
        *x = scale;
        *y = scale;
        return S_OK;
    }
    HRESULT SetPrintScale(double, double) noexcept override { return E_NOTIMPL; }
    HRESULT PageSetup(HWND) noexcept override { return E_NOTIMPL; }
    HRESULT Print(HWND, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT PrintPreview(HWND, int) noexcept override { return E_NOTIMPL; }
    HRESULT LoadSettings(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT SaveSettings(IStream*) noexcept override { return E_NOTIMPL; }

    // 210 mm by 297 mm, at 100 units to the millimetre.
    SIZE paper{21000, 29700};  // A4 portrait
    // 10 mm on each side, which leaves 19000 by 27700 units of the default paper between the
    // margins.
    RECT margins{1000, 1000, 1000, 1000};
    double scale = 1.0;

protected:
    ~PrintEngineStub() override = default;
};

}  // namespace common::testing
