// dwnd::CProfileWrap: the IGUIProfile object that IGUI::GetProfile hands
// out. It names its profile by GUID, so deleting other profiles never makes
// it load into the wrong one; once its profile is deleted it answers E_UNEXPECTED.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

namespace dwnd {

struct CProfile;

// What a profile object asks of the root that made it.
class ProfileOwner {
public:
    virtual CProfile* FindProfile(const GUID& id) noexcept = 0;  // null once deleted
    virtual HWND MainWindow() const noexcept = 0;

protected:
    ~ProfileOwner() = default;
};

class CProfileWrap : public kv::ComImpl<CProfileWrap, IGUIProfile> {
public:
    // root keeps the owner alive while this object lives.
    CProfileWrap(IUnknown* root, ProfileOwner* owner, const GUID& id) noexcept : m_root(root), m_owner(owner), m_id(id)
    {
    }
    HRESULT Initialize(BSTR profileName, IXmlNodeElement* xml, IGuiObjectFactory* factory) noexcept override;
    HRESULT Initialize2(BSTR profileName, IXmlNodeElement* xml, IGuiObjectFactory* factory) noexcept override
    {
        return Initialize(profileName, xml, factory);
    }

protected:
    ~CProfileWrap() override = default;

private:
    kv::ComPtr<IUnknown> m_root;
    ProfileOwner* m_owner;
    GUID m_id;
};

}  // namespace dwnd
