// Smart pointers: ComPtr for interfaces, Bstr for BSTR and Variant for VARIANT.
#pragma once

#include <kvcom/unknown.h>

#include <string>
#include <string_view>
#include <utility>

namespace kv {

// Ties the lifetime of COM references, strings and variants to C++ scope, so early returns release
// them. Copies take their own reference or value, moves empty the source, and Attach and Detach
// pass ownership in and out without touching the count. Taking the address of a ComPtr or Bstr
// first drops what it holds, which readies it as an out-parameter but makes & unfit for merely
// looking at it.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Adds a reference of its own. A pointer that already carries one for the caller belongs in
    // Attach, or that extra reference is never released.
    ComPtr(T* p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& o) noexcept : ComPtr(static_cast<T*>(o.Get()))
    {
    }
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o) noexcept
    {
        // The temporary takes its reference before the old one goes, so self-assignment is
        // harmless: a count of 1 goes to 2 and back to 1, never to 0.
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p) noexcept
    {
        ComPtr(p).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // The pointer is borrowed: no reference is added, so it must not outlive this ComPtr unless
    // the receiver calls AddRef.
    operator T*() const noexcept { return m_p; }

    // Releases what is held and gives the address for an out-parameter.
    T** operator&() noexcept
    {
        Reset();
        return &m_p;
    }
    // Keeps the held pointer, unlike operator&. A callee that overwrites it without releasing it
    // leaks that reference.
    T** GetAddressOf() noexcept { return &m_p; }
    T** ReleaseAndGetAddressOf() noexcept
    {
        Reset();
        return &m_p;
    }
    // The cast adjusts nothing, so the callee must store a T*, as QueryInterface does when asked
    // for T's own IID.
    void** PutVoid() noexcept { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }

    void Reset() noexcept
    {
        // The member is null before Release runs, so code reached from the object's destruction
        // finds this pointer empty and cannot release twice.
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    void Attach(T* p) noexcept
    {
        Reset();
        m_p = p;
    }
    T* Detach() noexcept { return std::exchange(m_p, nullptr); }
    void Swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    // Hands out a new reference.
    HRESULT CopyTo(T** pp) const noexcept
    {
        if (!pp)
            return E_POINTER;
        *pp = m_p;
        if (m_p)
            m_p->AddRef();
        // An empty pointer copies as null with S_OK, whereas the overload for another interface
        // answers E_NOINTERFACE.
        return S_OK;
    }
    template <class Q>
    HRESULT CopyTo(Q** pp) const noexcept
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        return m_p ? m_p->QueryInterface(Q::iid, reinterpret_cast<void**>(pp)) : E_NOINTERFACE;
    }
    // Asks for another interface; `&otherComPtr` and plain Q** both fit.
    template <class Q>
    HRESULT As(Q** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return m_p ? m_p->QueryInterface(Q::iid, reinterpret_cast<void**>(out)) : E_NOINTERFACE;
    }
    template <class Q>
    ComPtr<Q> As() const noexcept
    {
        ComPtr<Q> q;
        // The HRESULT is dropped; a failed query shows only as an empty result, which the caller
        // must test.
        if (m_p)
            m_p->QueryInterface(Q::iid, q.PutVoid());
        return q;
    }

private:
    T* m_p = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) noexcept
{
    // Compares addresses only. Two interfaces of one object can have different addresses, so use
    // SameObject for identity.
    return a.Get() == b.Get();
}

// True when both pointers reach the same object (compares IUnknown identities).
KV_EXPORT bool SameObject(IUnknown* a, IUnknown* b) noexcept;

// Owns one BSTR.
class KV_EXPORT Bstr {
public:
    Bstr() noexcept = default;
    Bstr(std::nullptr_t) noexcept {}
    Bstr(const OLECHAR* s);
    Bstr(std::u16string_view s);
    Bstr(const Bstr& o);
    Bstr(Bstr&& o) noexcept : m_s(std::exchange(o.m_s, nullptr)) {}
    ~Bstr();
    Bstr& operator=(const Bstr& o);
    Bstr& operator=(Bstr&& o) noexcept;
    Bstr& operator=(std::u16string_view s);

    // From UTF-8 text.
    static Bstr FromUtf8(std::string_view s);

    BSTR Get() const noexcept { return m_s; }
    operator BSTR() const noexcept { return m_s; }
    BSTR* operator&() noexcept
    {
        Empty();
        return &m_s;
    }
    UINT Length() const noexcept;
    bool IsEmpty() const noexcept { return Length() == 0; }
    // A null BSTR is a valid empty string, hence the fallback to u"". The view borrows the buffer
    // and dies with it.
    std::u16string_view View() const noexcept { return {m_s ? m_s : u"", Length()}; }
    std::u16string Str() const { return std::u16string(View()); }
    std::string Utf8() const;
    void Empty() noexcept;
    void Attach(BSTR s) noexcept
    {
        Empty();
        m_s = s;
    }
    BSTR Detach() noexcept { return std::exchange(m_s, nullptr); }
    BSTR Copy() const noexcept;
    HRESULT CopyTo(BSTR* out) const noexcept;

private:
    BSTR m_s = nullptr;
};

// Owns one VARIANT.
class KV_EXPORT Variant : public VARIANT {
public:
    Variant() noexcept { vt = VT_EMPTY; llVal = 0; wReserved1 = wReserved2 = wReserved3 = 0; }
    Variant(const VARIANT& v);
    // Without the cast this constructor would pick itself and recurse forever.
    Variant(const Variant& v) : Variant(static_cast<const VARIANT&>(v)) {}
    Variant(Variant&& v) noexcept;
    Variant(LONG v) noexcept;
    Variant(int v, VARTYPE type) noexcept;  // VT_I2, VT_I4 or VT_ERROR
    Variant(double v, VARTYPE type = VT_R8) noexcept;  // VT_R8 or VT_DATE
    // A pointer without a better match, such as a const char*, converts to bool and lands here.
    Variant(bool v) noexcept;
    Variant(const OLECHAR* s);
    Variant(std::u16string_view s);
    Variant(IUnknown* p) noexcept;
    Variant(IDispatch* p) noexcept;
    ~Variant();
    Variant& operator=(const Variant& v);
    Variant& operator=(const VARIANT& v);
    Variant& operator=(Variant&& v) noexcept;

    HRESULT Clear() noexcept;
    HRESULT CopyTo(VARIANT* out) const noexcept;
    VARIANT Detach() noexcept;
    void Attach(VARIANT& v) noexcept;
    HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr) noexcept;
};

}  // namespace kv
