// The object framework: reference-counted objects whose QueryInterface is
// generated from the list of interfaces they implement, their creation, the
// per-binary module lock and the standard class factory.
//
//   class CThing : public kv::ComImpl<CThing, IThing, IOther> {
//   public:
//       HRESULT FinalConstruct();          // optional, runs after construction
//       void FinalRelease();               // optional, runs before destruction
//       HRESULT QueryInterfaceExtra(REFIID, void**);  // optional, for interfaces
//                                          // that are not bases (tear-offs)
//       ... interface methods ...
//   protected:
//       ~CThing() override;                // never public
//   };
//   kv::ComPtr<IThing> p; kv::CreateObject<CThing>(&p) ...
#pragma once

#include <kvcom/unknown.h>

#include <atomic>
#include <span>
#include <new>
#include <type_traits>
#include <utility>

namespace kv {

// Lock count of one binary (each shared library and each program has its
// own: the variable is inline and hidden). DllCanUnloadNow answers from it.
struct ModuleState {
    std::atomic<long> lockCount{0};
    std::atomic<bool> perUser{false};
    void Lock() noexcept { ++lockCount; }
    void Unlock() noexcept { --lockCount; }
};
KV_HIDDEN inline ModuleState g_moduleState;
inline ModuleState& Module() noexcept { return g_moduleState; }

// Live objects of the whole process, counted so that a leak fails a test.
extern "C" KV_EXPORT long kvLiveObjectCount(int delta) noexcept;
inline long LiveObjectCount() noexcept { return kvLiveObjectCount(0); }

// Automation members of a class (see dispatch.h).
struct DispMember;
KV_EXPORT HRESULT DispGetIDsOfNames(std::span<const DispMember> table, LPOLESTR* names, UINT cNames,
                                    DISPID* ids) noexcept;
KV_EXPORT HRESULT DispInvoke(void* self, std::span<const DispMember> table, DISPID id, WORD flags,
                             DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) noexcept;

namespace detail {
template <class I>
constexpr bool IidInChain(REFIID riid) noexcept
{
    if constexpr (std::is_void_v<I>)
        return false;
    else
        return riid == I::iid || IidInChain<typename I::Base>(riid);
}

template <class First, class... Rest>
struct FirstOf {
    using type = First;
};

template <class T, class = void>
struct LocksModule : std::true_type {};
template <class T>
struct LocksModule<T, std::void_t<decltype(T::kLocksModule)>> : std::bool_constant<T::kLocksModule> {};
}  // namespace detail

// Implements IUnknown for Derived over the interfaces it lists. A method
// declared here overrides the same method of every listed interface, so one
// reference count and one QueryInterface serve them all.
template <class Derived, class... Interfaces>
class ComImpl : public Interfaces... {
public:
    using PrimaryInterface = typename detail::FirstOf<Interfaces...>::type;

    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        Derived* self = static_cast<Derived*>(this);
        if (riid == IUnknown::iid) {
            *ppv = static_cast<IUnknown*>(static_cast<PrimaryInterface*>(self));
        } else {
            (void)((detail::IidInChain<Interfaces>(riid) &&
                    (*ppv = static_cast<Interfaces*>(self), true)) ||
                   ...);
        }
        if (*ppv) {
            AddRef();
            return S_OK;
        }
        return self->QueryInterfaceExtra(riid, ppv);
    }
    ULONG AddRef() noexcept override { return ++m_ref; }
    ULONG Release() noexcept override
    {
        ULONG r = --m_ref;
        if (r == 0) {
            m_ref = 1;  // a FinalRelease that hands itself out must not re-enter delete
            static_cast<Derived*>(this)->FinalRelease();
            delete this;
        }
        return r;
    }

    // Defaults that Derived may hide.
    HRESULT FinalConstruct() noexcept { return S_OK; }
    void FinalRelease() noexcept {}
    HRESULT QueryInterfaceExtra(REFIID, void**) noexcept { return E_NOINTERFACE; }

    // IDispatch, for classes that list a dispatch or dual interface and give
    // their members with a static DispTable() (see dispatch.h).
    HRESULT GetTypeInfoCount(UINT* pctinfo) noexcept
    {
        if (!pctinfo)
            return E_INVALIDARG;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) noexcept
    {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) noexcept
    {
        if constexpr (requires { Derived::DispTable(); })
            return DispGetIDsOfNames(Derived::DispTable(), rgszNames, cNames, rgDispId);
        else
            return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) noexcept
    {
        if constexpr (requires { Derived::DispTable(); })
            return DispInvoke(static_cast<Derived*>(this), Derived::DispTable(), dispIdMember, wFlags, pDispParams,
                              pVarResult, pExcepInfo, puArgErr);
        else
            return E_NOTIMPL;
    }

    IUnknown* GetUnknown() noexcept
    {
        return static_cast<IUnknown*>(static_cast<PrimaryInterface*>(static_cast<Derived*>(this)));
    }
    ULONG RefCount() const noexcept { return m_ref; }

protected:
    ComImpl() noexcept
    {
        kvLiveObjectCount(1);
        if constexpr (detail::LocksModule<Derived>::value)
            Module().Lock();
    }
    virtual ~ComImpl()
    {
        if constexpr (detail::LocksModule<Derived>::value)
            Module().Unlock();
        kvLiveObjectCount(-1);
    }
    ComImpl(const ComImpl&) = delete;
    ComImpl& operator=(const ComImpl&) = delete;

private:
    std::atomic<ULONG> m_ref{0};
};

// Creates an object of class T (with one reference held by *pp), running its
// FinalConstruct. Exceptions of the constructor become HRESULTs.
template <class T, class... Args>
HRESULT CreateObject(T** pp, Args&&... args) noexcept
{
    static_assert(!std::is_destructible_v<T>, "a reference-counted class has no public destructor");
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    T* p = nullptr;
    try {
        p = new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    p->AddRef();
    HRESULT hr = p->FinalConstruct();
    if (FAILED(hr)) {
        p->Release();
        return hr;
    }
    *pp = p;
    return S_OK;
}

// Creates an object of class T and hands out the interface riid.
template <class T, class... Args>
HRESULT CreateInstance(REFIID riid, void** ppv, Args&&... args) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    T* p = nullptr;
    HRESULT hr = CreateObject(&p, std::forward<Args>(args)...);
    if (FAILED(hr))
        return hr;
    hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
}

// The standard class factory of a class: no aggregation, E_POINTER for a
// null out-pointer. It does not hold the module itself; LockServer does.
template <class T>
class ClassFactory : public ComImpl<ClassFactory<T>, IClassFactory> {
public:
    static constexpr bool kLocksModule = false;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return kv::CreateInstance<T>(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) noexcept override
    {
        if (lock)
            Module().Lock();
        else
            Module().Unlock();
        return S_OK;
    }

protected:
    ~ClassFactory() override = default;
};

// Creator functions stored in class tables.
template <class T>
HRESULT CreatorOf(IUnknown* outer, REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return CreateInstance<T>(riid, ppv);
}
template <class T>
HRESULT ClassObjectOf(REFIID riid, void** ppv) noexcept
{
    return CreateInstance<ClassFactory<T>>(riid, ppv);
}

}  // namespace kv
