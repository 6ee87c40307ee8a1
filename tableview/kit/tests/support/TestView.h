// A small view class over the kit, as a view library writes one: the table
// view's 24 standard command names, standard commands recorded instead of
// run, and script and module commands either recorded or passed on to the
// kit's own RunScriptCommand and RunModuleCommand.
#pragma once

#include <kvcom/guid.h>
#include <kvcom/ptr.h>

#include "kit/FormViewBase.h"

#include <span>
#include <string>
#include <vector>

namespace tavrin::test {

struct _ITestView : IDispatch {
    KV_INTERFACE_ID(IDispatch, "5B0F7E3A-2C41-4D8E-9A77-1E6C0B9D4F21");
};

inline constexpr CLSID CLSID_TestView = kv::MakeGuid("5B0F7E3B-2C41-4D8E-9A77-1E6C0B9D4F21");

class CTestView : public kit::CFormViewBase<CTestView, &CLSID_TestView, _ITestView> {
    using Base = kit::CFormViewBase<CTestView, &CLSID_TestView, _ITestView>;

public:
    static std::span<const char16_t* const> StandardCommandNames();

    // What the commands called, as "std:ID", "script:PROC", "module:M|N".
    std::vector<std::u16string> calls;
    bool enabled = true;
    // false: script and module commands run the kit's own code.
    bool recordRuns = true;
    kv::ComPtr<IForm> form;

    void ExecuteCommand(const std::u16string& id) { calls.push_back(u"std:" + id); }
    bool UpdateCommand(const std::u16string&) { return enabled; }
    HRESULT GetDataForm(IForm** out);
    HRESULT RunScriptCommand(const std::u16string& procedure);
    HRESULT RunModuleCommand(const std::u16string& module, const std::u16string& method);

    // The view's own slots.
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT GetViewTypeName(BSTR* name) noexcept override;
    HRESULT GetGuiObjectFactory(IGuiObjectFactory** factory) noexcept override
    {
        return MakeGuiObjectFactory(factory);
    }
    HRESULT GetPermanentStatus(BSTR* status) noexcept override;
    HRESULT SetReadOnly(LONG) noexcept override { return S_OK; }
    // The test's Init takes no type manager: it gives a fixed title and profile.
    HRESULT Init(GUID viewTypeManagerID, GUID formViewTypeID) noexcept override;
    HRESULT OnEvents(IChangeContext*) noexcept override
    {
        ++eventBatches;
        return S_OK;
    }
    HRESULT Load(IStorage*) noexcept override { return S_OK; }
    HRESULT Save(IStorage*, BOOL) noexcept override { return S_OK; }
    HRESULT SaveUndo(IUndoBuffer*, int) noexcept override { return S_OK; }
    HRESULT LoadUndo(IUndoStorage*, int) noexcept override { return S_OK; }

    int eventBatches = 0;

protected:
    ~CTestView() override = default;
};

}  // namespace tavrin::test
