// dwnd::CStatusSaver: the restorer of a temporary status text; releasing it
// puts back the text shown when it was made (unless a permanent text came since).
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

namespace dwnd {

class CStatusSaver : public kv::ComImpl<CStatusSaver, IUnknown> {
public:
    CStatusSaver(IGUIStatusSite* site, kv::Bstr savedText) noexcept : m_site(site), m_savedText(std::move(savedText))
    {
    }
    void FinalRelease() noexcept
    {
        if (m_site)
            m_site->RestoreStatus(m_savedText);
        m_site = nullptr;
    }

protected:
    ~CStatusSaver() override = default;

private:
    kv::ComPtr<IGUIStatusSite> m_site;
    kv::Bstr m_savedText;
};

}  // namespace dwnd
