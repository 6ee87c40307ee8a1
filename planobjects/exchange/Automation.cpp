/*
 * Calls members of an automation object by name through IDispatch and turns failures into
 * AutomationFailure exceptions. AutoGet, AutoCall and AutoPut differ in the call kind they hand to
 * Invoke, which looks up the member's ID, lays out the arguments and makes the call. AutoArg owns
 * an argument while the call runs, and AutoResult owns the answer until it is cleared.
 */
#include "exchange/Automation.h"

#include <kvcom/errorinfo.h>

namespace osgard {

namespace {

AutoResult Invoke(IDispatch* object, const char16_t* name, WORD kind, const std::vector<AutoArg>& args, LCID locale)
{
    if (!object)
        throw AutomationFailure{E_POINTER};
    DISPID id = 0;
    LPOLESTR member = const_cast<LPOLESTR>(name);
    if (HRESULT hr = object->GetIDsOfNames(IID_NULL, &member, 1, locale, &id); FAILED(hr))
        throw AutomationFailure{hr, kv::TakeErrorDescription()};
    // IDispatch takes arguments last first, so (a, b, c) is passed as c, b, a.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(it->Value());  // borrowed: the AutoArgs own them
    // A property put must name its new value DISPID_PROPERTYPUT; it also takes no result, hence
    // the null pointer below.
    DISPID putId = DISPID_PROPERTYPUT;
    const bool put = kind == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), put ? &putId : nullptr, UINT(reversed.size()), put ? 1u : 0u};
    AutoResult result;
    if (HRESULT hr = object->Invoke(id, IID_NULL, locale, kind, &params, put ? nullptr : result.Put(), nullptr,
                                    nullptr);
        FAILED(hr))
        throw AutomationFailure{hr, kv::TakeErrorDescription()};
    return result;
}

}  // namespace

AutoArg::AutoArg(int value)
{
    m_value.vt = VT_I4;
    m_value.lVal = value;
}
AutoArg::AutoArg(double value)
{
    m_value.vt = VT_R8;
    m_value.dblVal = value;
}
AutoArg::AutoArg(bool value)
{
    m_value.vt = VT_BOOL;
    m_value.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}
AutoArg::AutoArg(const std::u16string& text)
{
    // The length is given, so null characters inside the text are kept.
    m_value.vt = VT_BSTR;
    m_value.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
}
AutoArg::AutoArg(IDispatch* object)
{
    m_value.vt = VT_DISPATCH;
    m_value.pdispVal = object;
    // Balances the Release that VariantClear makes in the destructor.
    if (object)
        object->AddRef();
}
AutoArg AutoArg::Date(double oleDate)
{
    AutoArg a;
    a.m_value.vt = VT_DATE;
    a.m_value.date = oleDate;
    return a;
}
// The standard way to leave out an optional argument while still filling its position.
AutoArg AutoArg::Missing()
{
    AutoArg a;
    a.m_value.vt = VT_ERROR;
    a.m_value.scode = DISP_E_PARAMNOTFOUND;
    return a;
}
// VariantCopy duplicates a string and adds a reference to an object, so each copy can clear its
// own value.
AutoArg::AutoArg(const AutoArg& other)
{
    VariantCopy(&m_value, &other.m_value);
}
AutoArg::~AutoArg()
{
    VariantClear(&m_value);
}

// Null when the result holds no object, which Invoke then refuses with E_POINTER.
kv::ComPtr<IDispatch> AutoResult::Object() const
{
    kv::ComPtr<IDispatch> out;
    if (m_value.vt == VT_DISPATCH && m_value.pdispVal)
        m_value.pdispVal->QueryInterface(IDispatch::iid, out.PutVoid());
    return out;
}

int AutoResult::Int() const
{
    // Converts where it can, so a text "12" gives 12. The converted integer owns nothing and needs
    // no clearing.
    VARIANT converted{};
    if (FAILED(VariantChangeType(&converted, &m_value, 0, VT_I4)))
        throw AutomationFailure{DISP_E_TYPEMISMATCH};
    return converted.lVal;
}

std::u16string AutoResult::Text() const
{
    if (m_value.vt == VT_EMPTY)
        return {};
    if (m_value.vt != VT_BSTR)
        throw AutomationFailure{DISP_E_TYPEMISMATCH};
    return m_value.bstrVal ? std::u16string(m_value.bstrVal) : std::u16string();
}

AutoResult AutoGet(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args, LCID locale)
{
    // With arguments, the member may be either an indexed property or a method, so both kinds are
    // allowed.
    return Invoke(object, name, DISPATCH_PROPERTYGET | (args.empty() ? 0 : DISPATCH_METHOD), args, locale);
}

AutoResult AutoCall(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args, LCID locale)
{
    return Invoke(object, name, DISPATCH_METHOD, args, locale);
}

void AutoPut(IDispatch* object, const char16_t* name, const AutoArg& value, LCID locale)
{
    Invoke(object, name, DISPATCH_PROPERTYPUT, {value}, locale);
}

}  // namespace osgard
