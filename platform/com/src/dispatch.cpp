/*
 * Serves late-bound automation calls from a table of members. A caller first turns a name into an
 * id, then passes that id with call flags to pick the entry whose function does the work. Both
 * steps scan the table from the front, so the first match wins. The thread's error object is
 * cleared before the member runs, so an earlier failure's text cannot be reported as this one's.
 */
#include <kvcom/dispatch.h>
#include <kvcom/errorinfo.h>
#include <kvcom/text.h>

namespace kv {

HRESULT DispGetIDsOfNames(std::span<const DispMember> table, LPOLESTR* names, UINT cNames, DISPID* ids) noexcept
{
    if (!names || !ids)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cNames; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // Further names would be argument names. Asking for a known member plus one argument fills
        // ids[0], sets ids[1] to DISPID_UNKNOWN and returns DISP_E_UNKNOWNNAME.
        if (i > 0) {
            // Named arguments are not supported by the table.
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        if (!names[i]) {
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        std::u16string_view want(names[i]);
        for (const DispMember& m : table)
            if (EqualsNoCase(want, m.name)) {
                ids[i] = m.id;
                break;
            }
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

namespace {

// The kind must match exactly, so a property that can be read and written needs two entries with
// the same id.
const DispMember* Find(std::span<const DispMember> table, DISPID id, WORD kind)
{
    for (const DispMember& m : table)
        if (m.id == id && m.kind == kind)
            return &m;
    return nullptr;
}

}  // namespace

HRESULT DispInvoke(void* self, std::span<const DispMember> table, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) noexcept
{
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    if (result)
        VariantInit(result);
    const DispMember* m = nullptr;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        m = Find(table, id, DISPATCH_PROPERTYPUT);
        if (m && (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
                  params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            return DISP_E_PARAMNOTOPTIONAL;
    } else {
        if (params->cNamedArgs > 0)
            return DISP_E_NONAMEDARGS;
        if (flags & DISPATCH_METHOD)
            m = Find(table, id, DISPATCH_METHOD);
        if (!m && (flags & DISPATCH_PROPERTYGET))
            m = Find(table, id, DISPATCH_PROPERTYGET);
        // A plain method call on an id that has just a getter reads the property.
        if (!m && (flags & DISPATCH_METHOD))
            m = Find(table, id, DISPATCH_PROPERTYGET);
    }
    if (!m)
        return DISP_E_MEMBERNOTFOUND;

    ClearError();
    HRESULT memberResult = S_OK;
    // A failure in hr goes straight back to the caller; one in memberResult becomes an exception
    // below.
    HRESULT hr = m->invoke(self, params, result, argErr, &memberResult);
    if (FAILED(hr))
        return hr;
    if (SUCCEEDED(memberResult))
        return memberResult;
    // A failing member reaches script callers as an exception carrying its
    // code and the description it set.
    if (excepInfo) {
        *excepInfo = EXCEPINFO{};
        excepInfo->scode = memberResult;
        ComPtr<IErrorInfo> info;
        // This takes the error object off the thread.
        if (GetErrorInfo(0, &info) == S_OK && info) {
            info->GetDescription(&excepInfo->bstrDescription);
            info->GetSource(&excepInfo->bstrSource);
            info->GetHelpFile(&excepInfo->bstrHelpFile);
            info->GetHelpContext(&excepInfo->dwHelpContext);
        }
    }
    return DISP_E_EXCEPTION;
}

}  // namespace kv
