// A data form for the tests whose every IForm and _IForm slot answers
// E_NOTIMPL: a fake derives from it and overrides the slots it plays.
#pragma once

#include <kvcom/object.h>

#include "idl/Host.h"

namespace common::testing {

// Gives a fake form a failing body for both interfaces at once, so a test writes only the slots
// its code under test calls. The stub holds no state and its slots do not call one another;
// whatever a fake must remember lives in Derived. An unplayed call comes back as a failed HRESULT.
// Overrides must stay noexcept, as the slots here are.
template <class Derived>
class FormStub : public kv::ComImpl<Derived, IForm, _IForm> {
public:
    // IForm
    HRESULT GetID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT SetID(GUID) noexcept override { return E_NOTIMPL; }
    HRESULT GetType(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(IFormTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT SetName(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetHost(IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT Init(IFormTypeInfo*, int) noexcept override { return E_NOTIMPL; }
    HRESULT SetSite(IUnknown*, ULONG) noexcept override { return E_NOTIMPL; }
    HRESULT Recalc(IUnknown*) noexcept override { return E_NOTIMPL; }
    HRESULT ExecuteScript(LPCOLESTR, IOuterObjects*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMasterIndex(GUID, int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMasterCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMasterIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    // Fails without writing the out pointer, so a caller that skips the result check reads
    // whatever the pointer held before.
    HRESULT GetMaster(GUID, IMaster**) noexcept override { return E_NOTIMPL; }
    HRESULT InsertMaster(INSERT_MASTER_STRUCT*) noexcept override { return E_NOTIMPL; }
    HRESULT RemoveMaster(GUID, IMaster**) noexcept override { return E_NOTIMPL; }
    HRESULT MoveMaster(GUID, GUID, int) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByID(GUID, IProperty**) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByName(LPCOLESTR, IProperty**) noexcept override { return E_NOTIMPL; }
    // _IForm
    HRESULT get_ID(BSTR*) noexcept override { return E_NOTIMPL; }
    // Does not forward to GetName: a fake that overrides only GetName still answers E_NOTIMPL
    // here, so play both when both interfaces are used.
    HRESULT get_Name(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_Name(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_TypeName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT get_MasterCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT get_Master(VARIANT, IDispatch**) noexcept override { return E_NOTIMPL; }
    HRESULT get_Property(BSTR, VARIANT*) noexcept override { return E_NOTIMPL; }
    HRESULT get_ChangeContext(IDispatch**) noexcept override { return E_NOTIMPL; }
    HRESULT get_Modules(_IExtModules**) noexcept override { return E_NOTIMPL; }

protected:
    // Protected, so outside code cannot delete a fake through a FormStub pointer; virtual, so
    // destruction through the base still reaches the members of Derived.
    ~FormStub() override = default;
};

}  // namespace common::testing
