// A page site for the page tests: it records the status changes and, while
// `outerHost` is set, offers the external-task services of the host's frame.
#pragma once

#include "idl/OuterJob.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvwin/olectl.h>

#include <vector>

namespace osgard::pages::test {

// Plays the host's side of a property page and keeps what the page reports, in call order, for a
// test to compare. One object answers for all three interfaces. QueryInterface looks at
// `outerHost` on each request, so a test can withdraw the two outer-job interfaces at run time.
class CRecordingPageSite : public kv::ComImpl<CRecordingPageSite, IPropertyPageSite, IOuterJobHost,
                                              IOuterJobProvider> {
public:
    HRESULT OnStatusChange(DWORD flags) noexcept override
    {
        statuses.push_back(flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPageContainer(IUnknown**) noexcept override { return E_NOTIMPL; }
#pragma push_macro("TranslateAccelerator")
#undef TranslateAccelerator
    // With the macro lifted, the two spellings stay separate methods; a macro expanding to the
    // wide name would make them one method defined twice. S_FALSE tells the page that the site did
    // not handle the key.
    HRESULT TranslateAccelerator(MSG*) noexcept { return S_FALSE; }
    HRESULT TranslateAcceleratorW(MSG*) noexcept { return S_FALSE; }
#pragma pop_macro("TranslateAccelerator")
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!outerHost && (iid == IOuterJobHost::iid || iid == IOuterJobProvider::iid)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return ComImpl::QueryInterface(iid, out);
    }
    HRESULT GetOuterJobProvider(IUnknown** provider) noexcept override
    {
        // Asking for IUnknown passes the `outerHost` check, so this succeeds whatever the flag
        // says.
        return QueryInterface(IID_IUnknown, reinterpret_cast<void**>(provider));
    }
    HRESULT ChooseFile(BSTR* path) noexcept override { return kv::Bstr(u"/plans/ext.kvp").CopyTo(path); }
    HRESULT UpdateJob(IUnknown* job) noexcept override
    {
        // Holds the result of the last call only: a null job after a real one sets it back to
        // false.
        updated = job != nullptr;
        return S_OK;
    }

    std::vector<DWORD> statuses;
    bool outerHost = true;
    bool updated = false;

protected:
    ~CRecordingPageSite() override = default;
};

}  // namespace osgard::pages::test
