// A factory that hands every request to a view's factory and keeps the
// commands it made, by ID, so that a test can see which of a profile's
// commands the view bound (null where it made none). Header only.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <map>
#include <string>

namespace gui::test {

class CKeepingFactory : public kv::ComImpl<CKeepingFactory, IGuiObjectFactory> {
public:
    explicit CKeepingFactory(IGuiObjectFactory* inner) : m_inner(inner) {}
    HRESULT CreateElement(BSTR id, IUnknown** element) noexcept override { return m_inner->CreateElement(id, element); }
    HRESULT CreateCommand(BSTR id, IUnknown** command) noexcept override
    {
        const HRESULT hr = m_inner->CreateCommand(id, command);
        try {
            made[kv::Bstr(id).Utf8()] = SUCCEEDED(hr) && *command ? kv::ComPtr<IUnknown>(*command) : nullptr;
        } catch (...) {
        }
        return hr;
    }
    HRESULT SetDefaultFactory(IGuiObjectFactory* fallback) noexcept override
    {
        return m_inner->SetDefaultFactory(fallback);
    }
    HRESULT SetSite(IUnknown* site) noexcept override { return m_inner->SetSite(site); }

    std::map<std::string, kv::ComPtr<IUnknown>> made;

protected:
    ~CKeepingFactory() override = default;

private:
    kv::ComPtr<IGuiObjectFactory> m_inner;
};

}  // namespace gui::test
