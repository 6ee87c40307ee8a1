// Table-driven IDispatch. A class whose interfaces include a dual or
// dispatch interface lists its automation members once:
//
//   static std::span<const kv::DispMember> DispTable() {
//       static const kv::DispMember t[] = {
//           kv::DispGet<CLine, &CLine::get_TypeName>(1, u"TypeName"),
//           kv::DispPut<CLine, &CLine::put_Name>(2, u"Name"),
//           kv::DispMethod<CLine, &CLine::DelSubLine>(5, u"DelSubLine"),        // no result
//           kv::DispMethodRet<CLine, &CLine::AddSubLine>(4, u"AddSubLine"),     // last parameter is the result
//       };
//       return t;
//   }
//
// and kv::ComImpl answers GetIDsOfNames (names without regard to case) and
// Invoke from it: arguments are converted with VariantChangeType, missing
// trailing VARIANT arguments arrive as VT_ERROR/DISP_E_PARAMNOTFOUND, and a
// failing member becomes DISP_E_EXCEPTION with the thread's error
// information in EXCEPINFO.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <span>
#include <tuple>
#include <type_traits>

namespace kv {

// Converts arguments, calls the member and stores its result. Returns an
// argument error (DISP_E_TYPEMISMATCH, DISP_E_BADPARAMCOUNT, ...) itself, or
// S_OK with the member's own result in *memberResult.
typedef HRESULT (*DispInvokeFn)(void* self, DISPPARAMS* params, VARIANT* result, UINT* argErr,
                                HRESULT* memberResult);

struct DispMember {
    DISPID id;
    const char16_t* name;
    WORD kind;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
    DispInvokeFn invoke;
};


namespace disp {

// The value an argument is read from: by-reference variants are followed.
inline const VARIANT& Deref(const VARIANT& v) noexcept
{
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
        return *v.pvarVal;
    return v;
}

template <class T, class = void>
struct Arg;

// Scalars convert through VariantChangeType.
template <class T, VARTYPE VT>
struct ScalarArg {
    T value{};
    static constexpr bool optional = false;
    HRESULT From(const VARIANT& src) noexcept
    {
        Variant tmp;
        HRESULT hr = VariantChangeType(&tmp, &Deref(src), 0, VT);
        if (FAILED(hr))
            return hr;
        if constexpr (VT == VT_I4)
            value = T(tmp.lVal);
        else if constexpr (VT == VT_UI4)
            value = T(tmp.ulVal);
        else if constexpr (VT == VT_I2)
            value = T(tmp.iVal);
        else if constexpr (VT == VT_R8)
            value = T(tmp.dblVal);
        else if constexpr (VT == VT_R4)
            value = T(tmp.fltVal);
        else if constexpr (VT == VT_I8)
            value = T(tmp.llVal);
        return S_OK;
    }
    T Get() noexcept { return value; }
};
template <> struct Arg<int32_t> : ScalarArg<int32_t, VT_I4> {};
template <> struct Arg<uint32_t> : ScalarArg<uint32_t, VT_UI4> {};
template <> struct Arg<int16_t> : ScalarArg<int16_t, VT_I2> {};
template <> struct Arg<double> : ScalarArg<double, VT_R8> {};
template <> struct Arg<float> : ScalarArg<float, VT_R4> {};
template <> struct Arg<int64_t> : ScalarArg<int64_t, VT_I8> {};

template <>
struct Arg<BSTR> {
    Variant tmp;
    static constexpr bool optional = false;
    HRESULT From(const VARIANT& src) noexcept { return VariantChangeType(&tmp, &Deref(src), 0, VT_BSTR); }
    BSTR Get() noexcept { return tmp.bstrVal; }
};
template <>
struct Arg<const OLECHAR*> : Arg<BSTR> {};

// VARIANT by value: the caller keeps ownership, as automation passes it.
template <>
struct Arg<VARIANT> {
    VARIANT value{};
    static constexpr bool optional = true;
    HRESULT From(const VARIANT& src) noexcept
    {
        value = Deref(src);
        return S_OK;
    }
    VARIANT Get() noexcept { return value; }
};
template <>
struct Arg<VARIANT*> {
    VARIANT* value = nullptr;
    static constexpr bool optional = false;
    HRESULT From(VARIANT& src) noexcept
    {
        value = (src.vt == (VT_BYREF | VT_VARIANT)) ? src.pvarVal : &src;
        return S_OK;
    }
    VARIANT* Get() noexcept { return value; }
};

// Interface pointers come from VT_UNKNOWN or VT_DISPATCH; empty means null.
template <class I>
struct Arg<I*, std::enable_if_t<std::is_base_of_v<IUnknown, I>>> {
    ComPtr<I> value;
    static constexpr bool optional = false;
    HRESULT From(const VARIANT& src0) noexcept
    {
        const VARIANT& src = Deref(src0);
        IUnknown* unk = nullptr;
        switch (src.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return S_OK;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            unk = src.punkVal;
            break;
        case VT_UNKNOWN | VT_BYREF:
        case VT_DISPATCH | VT_BYREF:
            unk = src.ppunkVal ? *src.ppunkVal : nullptr;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
        }
        if (!unk)
            return S_OK;
        return unk->QueryInterface(I::iid, value.PutVoid()) == S_OK ? S_OK : DISP_E_TYPEMISMATCH;
    }
    I* Get() noexcept { return value.Get(); }
};

// Results: the storage the member writes into, then moved into the VARIANT.
template <class T, class = void>
struct Ret;
template <class T, VARTYPE VT>
struct ScalarRet {
    T value{};
    T* Ptr() noexcept { return &value; }
    void Store(VARIANT* out) noexcept
    {
        out->vt = VT;
        if constexpr (VT == VT_I4)
            out->lVal = LONG(value);
        else if constexpr (VT == VT_UI4)
            out->ulVal = ULONG(value);
        else if constexpr (VT == VT_I2)
            out->iVal = SHORT(value);
        else if constexpr (VT == VT_R8)
            out->dblVal = double(value);
        else if constexpr (VT == VT_R4)
            out->fltVal = float(value);
        else if constexpr (VT == VT_I8)
            out->llVal = int64_t(value);
    }
};
template <> struct Ret<int32_t*> : ScalarRet<int32_t, VT_I4> {};
template <> struct Ret<uint32_t*> : ScalarRet<uint32_t, VT_UI4> {};
template <> struct Ret<int16_t*> : ScalarRet<int16_t, VT_I2> {};
template <> struct Ret<double*> : ScalarRet<double, VT_R8> {};
template <> struct Ret<float*> : ScalarRet<float, VT_R4> {};
template <> struct Ret<int64_t*> : ScalarRet<int64_t, VT_I8> {};
template <>
struct Ret<BSTR*> {
    BSTR value = nullptr;
    BSTR* Ptr() noexcept { return &value; }
    void Store(VARIANT* out) noexcept
    {
        out->vt = VT_BSTR;
        out->bstrVal = value;
        value = nullptr;
    }
    ~Ret() { SysFreeString(value); }
};
template <>
struct Ret<VARIANT*> {
    Variant value;
    VARIANT* Ptr() noexcept { return &value; }
    void Store(VARIANT* out) noexcept { *out = value.Detach(); }
};
template <class I>
struct Ret<I**, std::enable_if_t<std::is_base_of_v<IUnknown, I>>> {
    I* value = nullptr;
    I** Ptr() noexcept { return &value; }
    void Store(VARIANT* out) noexcept
    {
        // Script callers can only use what answers IDispatch.
        IDispatch* d = nullptr;
        if (value && value->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&d)) == S_OK) {
            out->vt = VT_DISPATCH;
            out->pdispVal = d;
            value->Release();
        } else {
            out->vt = VT_UNKNOWN;
            out->punkVal = value;
        }
        value = nullptr;
    }
    ~Ret()
    {
        if (value)
            value->Release();
    }
};

template <class M>
struct MemberTraits;
template <class C, class... A>
struct MemberTraits<HRESULT (C::*)(A...) noexcept> {
    using Args = std::tuple<A...>;
};
template <class C, class... A>
struct MemberTraits<HRESULT (C::*)(A...)> {
    using Args = std::tuple<A...>;
};

template <class T>
using Plain = std::remove_cv_t<T>;

// Reads argument I of N (automation passes them last first) into holder h.
template <class Holder>
HRESULT ReadArg(Holder& h, DISPPARAMS* p, UINT position, UINT* argErr) noexcept
{
    if (position >= p->cArgs) {
        if constexpr (Holder::optional) {
            h.value.vt = VT_ERROR;
            h.value.scode = DISP_E_PARAMNOTFOUND;
            return S_OK;
        } else {
            return DISP_E_BADPARAMCOUNT;
        }
    }
    UINT index = p->cArgs - 1 - position;
    HRESULT hr = h.From(p->rgvarg[index]);
    if (FAILED(hr)) {
        if (argErr)
            *argErr = index;
        return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

template <class Derived, auto Method, bool HasResult, bool IsPut, size_t... I>
HRESULT InvokeWith(void* self, DISPPARAMS* p, VARIANT* result, UINT* argErr, HRESULT* memberResult,
                   std::index_sequence<I...>) noexcept
{
    using All = typename MemberTraits<decltype(Method)>::Args;
    constexpr size_t total = std::tuple_size_v<All>;
    constexpr size_t inCount = sizeof...(I);
    std::tuple<Arg<Plain<std::tuple_element_t<I, All>>>...> holders;
    (void)argErr;  // a member without arguments has none to point at
    if (p->cArgs > inCount)
        return DISP_E_BADPARAMCOUNT;
    // A property put carries its value in rgvarg[0], which is where the
    // reversed order puts the last parameter anyway; it is never optional.
    if constexpr (IsPut) {
        if (p->cArgs != inCount)
            return DISP_E_BADPARAMCOUNT;
    }
    HRESULT hr = S_OK;
    (void)((SUCCEEDED(hr = ReadArg(std::get<I>(holders), p, UINT(I), argErr))) && ...);
    if (FAILED(hr))
        return hr;
    Derived* obj = static_cast<Derived*>(self);
    if constexpr (HasResult) {
        Ret<Plain<std::tuple_element_t<total - 1, All>>> ret;
        *memberResult = (obj->*Method)(std::get<I>(holders).Get()..., ret.Ptr());
        if (SUCCEEDED(*memberResult) && result)
            ret.Store(result);
    } else {
        *memberResult = (obj->*Method)(std::get<I>(holders).Get()...);
    }
    return S_OK;
}

// Calls Method with its converted arguments and, when HasResult, a last
// out-parameter that becomes the result.
template <class Derived, auto Method, bool HasResult, bool IsPut>
HRESULT Invoke(void* self, DISPPARAMS* p, VARIANT* result, UINT* argErr, HRESULT* memberResult) noexcept
{
    using All = typename MemberTraits<decltype(Method)>::Args;
    constexpr size_t total = std::tuple_size_v<All>;
    constexpr size_t inCount = HasResult ? total - 1 : total;
    return InvokeWith<Derived, Method, HasResult, IsPut>(self, p, result, argErr, memberResult,
                                                          std::make_index_sequence<inCount>{});
}

}  // namespace disp

template <class Derived, auto Method>
constexpr DispMember DispGet(DISPID id, const char16_t* name)
{
    return {id, name, DISPATCH_PROPERTYGET, &disp::Invoke<Derived, Method, true, false>};
}
template <class Derived, auto Method>
constexpr DispMember DispPut(DISPID id, const char16_t* name)
{
    return {id, name, DISPATCH_PROPERTYPUT, &disp::Invoke<Derived, Method, false, true>};
}
template <class Derived, auto Method>
constexpr DispMember DispMethod(DISPID id, const char16_t* name)
{
    return {id, name, DISPATCH_METHOD, &disp::Invoke<Derived, Method, false, false>};
}
template <class Derived, auto Method>
constexpr DispMember DispMethodRet(DISPID id, const char16_t* name)
{
    return {id, name, DISPATCH_METHOD, &disp::Invoke<Derived, Method, true, false>};
}

}  // namespace kv
