// The arguments and result of one IDispatch::Invoke as the office stand-ins
// read and answer them: positional arguments first to last (an omitted one
// reads as absent), converted with VariantChangeType; a call that cannot go
// on throws CallError, which Invoke turns into its HRESULT.
#pragma once

#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <cwctype>
#include <string>
#include <string_view>

namespace kvoffice {

// Member names compare without regard to case, as automation clients expect.
inline bool SameMemberName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i])))
            return false;
    return true;
}

struct CallError {
    HRESULT hr;
    std::u16string what;  // for the error information; may be empty
};

class AutomationCall {
protected:
    void Begin(DISPPARAMS* params, VARIANT* result)
    {
        m_params = params;
        m_result = result;
        if (result)
            VariantInit(result);
    }

    UINT ArgCount() const { return m_params ? m_params->cArgs : 0; }
    // Argument i (0 first); null when it is absent or omitted.
    const VARIANT* Arg(UINT i) const
    {
        if (i >= ArgCount())
            return nullptr;
        const VARIANT* v = &m_params->rgvarg[m_params->cArgs - 1 - i];
        if (v->vt == (VT_BYREF | VT_VARIANT))
            v = v->pvarVal;
        if (v->vt == VT_ERROR)
            return nullptr;  // an omitted optional argument
        return v;
    }
    VARIANT Converted(UINT i, VARTYPE type) const
    {
        const VARIANT* v = Arg(i);
        if (!v)
            throw CallError{DISP_E_PARAMNOTFOUND, u"Argument missing"};
        VARIANT out{};
        if (FAILED(VariantChangeType(&out, v, 0, type)))
            throw CallError{DISP_E_TYPEMISMATCH, u"Argument of the wrong type"};
        return out;
    }
    double Real(UINT i) const { return Converted(i, VT_R8).dblVal; }
    int Int(UINT i) const { return Converted(i, VT_I4).lVal; }
    bool Bool(UINT i) const { return Converted(i, VT_BOOL).boolVal != 0; }
    std::string Utf8(UINT i) const
    {
        VARIANT v = Converted(i, VT_BSTR);
        std::string text = v.bstrVal ? kv::ToUtf8(v.bstrVal) : std::string();
        VariantClear(&v);
        return text;
    }

    void Return(bool value)
    {
        if (m_result) {
            m_result->vt = VT_BOOL;
            m_result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        }
    }
    void Return(int value)
    {
        if (m_result) {
            m_result->vt = VT_I4;
            m_result->lVal = value;
        }
    }
    void Return(double value)
    {
        if (m_result) {
            m_result->vt = VT_R8;
            m_result->dblVal = value;
        }
    }
    void Return(const std::string& text)
    {
        if (m_result) {
            m_result->vt = VT_BSTR;
            m_result->bstrVal = SysAllocString(kv::FromUtf8(text).c_str());
        }
    }

    DISPPARAMS* m_params = nullptr;
    VARIANT* m_result = nullptr;
};

}  // namespace kvoffice
