// A printable object for the print engine's tests: it records each call-back
// with its arguments, answers a page grid of the size it is given, fails the
// call it is told to, and draws on each page a frame along the engine's
// margins and one filled square per page number, left to right.
#pragma once

#include "idl/FormView.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvgdi/wingdi.h>

#include <string>
#include <vector>

namespace kvhost::test {

class RecordingPrintSite : public kv::ComImpl<RecordingPrintSite, IPrintSupportSite> {
public:
    HRESULT PreparePrint(HDC dc, BOOL selectionOnly, void** plan) noexcept override;
    HRESULT GetPageCount(HDC dc, int* across, int* down, void* plan) noexcept override;
    HRESULT GetDocName(BSTR* name, void* plan) noexcept override;
    HRESULT GetFormName(BSTR* name) noexcept override;
    HRESULT DrawPage(HDC dc, int across, int down, void* plan) noexcept override;
    HRESULT EndPrint(HDC dc, void* plan) noexcept override;

    std::vector<std::string> calls;  // "DrawPage 1 0", ...
    std::vector<int> mapModes;       // of each DrawPage's device context
    int across = 1;
    int down = 1;
    std::u16string docName = u"Test Document";
    std::string failing;             // the call that answers `failure`
    HRESULT failure = E_FAIL;
    kv::ComPtr<IPrintEngine> engine;  // where the margins come from

protected:
    ~RecordingPrintSite() override = default;

private:
    HRESULT Answer(const std::string& call) noexcept;
    int m_plan = 0;  // what the plan pointer points at
};

}  // namespace kvhost::test
