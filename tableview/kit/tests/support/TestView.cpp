// The test view's own slots.
#include "support/TestView.h"

#include "kit/CommandIds.h"

namespace tavrin::test {

std::span<const char16_t* const> CTestView::StandardCommandNames() { return kit::TableViewCommandNames(); }

HRESULT CTestView::GetDataForm(IForm** out)
{
    if (!out)
        return E_INVALIDARG;
    // A test that leaves form empty gets E_FAIL, the case of a view without a data form.
    return form ? form.CopyTo(out) : E_FAIL;
}

HRESULT CTestView::RunScriptCommand(const std::u16string& procedure)
{
    // The flag is read on every call, so a test can switch between recording and the kit's own
    // code midway.
    if (!recordRuns)
        return Base::RunScriptCommand(procedure);
    calls.push_back(u"script:" + procedure);
    return S_OK;
}

HRESULT CTestView::RunModuleCommand(const std::u16string& module, const std::u16string& method)
{
    if (!recordRuns)
        return Base::RunModuleCommand(module, method);
    calls.push_back(u"module:" + module + u"|" + method);
    return S_OK;
}

HRESULT CTestView::CreateWnd(HWND parent) noexcept
{
    // STATIC is a system window class, so nothing has to be registered first. WS_CHILD is set only
    // with a parent, because a child window cannot be created without one.
    m_hWnd = CreateWindowExW(0, u"STATIC", u"", (parent ? WS_CHILD : 0) | WS_VISIBLE, 0, 0, 100, 100, parent,
                             nullptr, nullptr, nullptr);
    return m_hWnd ? S_OK : E_FAIL;
}

HRESULT CTestView::GetViewTypeName(BSTR* name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    *name = SysAllocString(u"Test View");
    // SysAllocString answers null when memory runs out; on success the caller owns the string and
    // frees it.
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTestView::GetPermanentStatus(BSTR* status) noexcept
{
    if (!status)
        return E_INVALIDARG;
    *status = SysAllocString(u"");
    return *status ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTestView::Init(GUID viewTypeManagerID, GUID formViewTypeID) noexcept
{
    m_plan.viewTypeManagerID = viewTypeManagerID;
    m_formViewTypeID = formViewTypeID;
    m_title = std::u16string_view(u"Test form view");
    m_profile = u"<Profile/>";
    return S_OK;
}

}  // namespace tavrin::test
