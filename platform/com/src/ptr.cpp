// The owning wrappers kv::Bstr and kv::Variant, and object identity.
#include <kvcom/ptr.h>

#include <kvcom/text.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

// Copies by byte length, so embedded nulls and an odd last byte survive. Null comes back for a
// null source and also for a failed allocation; callers tell the two apart by looking at the
// source.
BSTR CopyBstr(BSTR s) noexcept
{
    return s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
}

BSTR AllocOrThrow(const OLECHAR* s, size_t n)
{
    // Checked before the cast to UINT, which would silently cut a larger length; it also keeps the
    // size in bytes below 2^31.
    if (n > 0x3FFFFFF0)
        throw std::bad_alloc();
    BSTR b = SysAllocStringLen(s, UINT(n));
    if (!b)
        throw std::bad_alloc();
    return b;
}

void ThrowIfOutOfMemory(HRESULT hr)
{
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
}

}  // namespace

namespace kv {

// Two interface pointers of one object may differ, but COM requires that asking for IUnknown gives
// the same pointer each time, so those are compared.
bool SameObject(IUnknown* a, IUnknown* b) noexcept
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // Starting from null makes a failed QueryInterface count as "not the same".
    IUnknown* ia = nullptr;
    IUnknown* ib = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
    const bool same = ia && ia == ib;
    if (ia)
        ia->Release();
    if (ib)
        ib->Release();
    return same;
}

// ---------------------------------------------------------------------------
Bstr::Bstr(const OLECHAR* s) : m_s(s ? AllocOrThrow(s, StrLen(s)) : nullptr) {}

// An empty view gives an allocated string of length zero, whereas the constructor from a null
// pointer holds null.
Bstr::Bstr(std::u16string_view s) : m_s(AllocOrThrow(s.data(), s.size())) {}

Bstr::Bstr(const Bstr& o) : m_s(CopyBstr(o.m_s))
{
    // Null from a source that is not null can only mean that the allocation failed. Nothing is
    // owned yet, so throwing leaks nothing.
    if (o.m_s && !m_s)
        throw std::bad_alloc();
}

Bstr::~Bstr() { SysFreeString(m_s); }

Bstr& Bstr::operator=(const Bstr& o)
{
    if (this != std::addressof(o)) {
        // The copy is made first: if it throws, this object is unchanged. After the swap the old
        // string is freed by copy's destructor.
        Bstr copy(o);
        std::swap(m_s, copy.m_s);
    }
    return *this;
}

Bstr& Bstr::operator=(Bstr&& o) noexcept
{
    // Without this test a self-move would free the string and then keep the freed pointer.
    if (this != std::addressof(o)) {
        SysFreeString(m_s);
        m_s = std::exchange(o.m_s, nullptr);
    }
    return *this;
}

Bstr& Bstr::operator=(std::u16string_view s)
{
    // The view may point into the string held now: allocate before freeing.
    BSTR fresh = AllocOrThrow(s.data(), s.size());
    SysFreeString(m_s);
    m_s = fresh;
    return *this;
}

Bstr Bstr::FromUtf8(std::string_view s) { return Bstr(kv::FromUtf8(s)); }

UINT Bstr::Length() const noexcept { return SysStringLen(m_s); }

std::string Bstr::Utf8() const { return ToUtf8(View()); }

void Bstr::Empty() noexcept
{
    SysFreeString(m_s);
    m_s = nullptr;
}

// The caller owns the returned string and frees it with SysFreeString.
BSTR Bstr::Copy() const noexcept { return CopyBstr(m_s); }

HRESULT Bstr::CopyTo(BSTR* out) const noexcept
{
    if (!out)
        return E_POINTER;
    *out = CopyBstr(m_s);
    // A null result is a failure only when there was something to copy.
    return (m_s && !*out) ? E_OUTOFMEMORY : S_OK;
}

// ---------------------------------------------------------------------------
Variant::Variant(const VARIANT& v) : Variant()
{
    // Variant() has already finished the object, so if this throws, the destructor still runs.
    // VariantCopy also needs a valid target, because it clears it first.
    ThrowIfOutOfMemory(VariantCopy(this, &v));
}

Variant::Variant(Variant&& v) noexcept : Variant()
{
    // Ownership moves with the bytes, without a copy or an AddRef; the source is then set to empty
    // so that only one side releases the value.
    std::memcpy(static_cast<VARIANT*>(this), static_cast<const VARIANT*>(&v), sizeof(VARIANT));
    VariantInit(&v);
}

Variant::Variant(LONG v) noexcept : Variant()
{
    vt = VT_I4;
    lVal = v;
}

// Only VT_I2 and VT_ERROR are honoured; with another type the value becomes a VT_I4. VT_I2 keeps
// the low 16 bits, so 70000 is stored as 4464.
Variant::Variant(int v, VARTYPE type) noexcept : Variant()
{
    if (type == VT_I2) {
        vt = VT_I2;
        iVal = SHORT(v);
    } else if (type == VT_ERROR) {
        vt = VT_ERROR;
        scode = v;
    } else {
        vt = VT_I4;
        lVal = v;
    }
}

// As with the integer form, a type other than VT_DATE gives the plain VT_R8.
Variant::Variant(double v, VARTYPE type) noexcept : Variant()
{
    if (type == VT_DATE) {
        vt = VT_DATE;
        date = v;
    } else {
        vt = VT_R8;
        dblVal = v;
    }
}

Variant::Variant(bool v) noexcept : Variant()
{
    vt = VT_BOOL;
    // VARIANT_TRUE is -1 and not 1, so a bool must not be stored directly.
    boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(const OLECHAR* s) : Variant()
{
    vt = VT_BSTR;
    bstrVal = s ? AllocOrThrow(s, StrLen(s)) : nullptr;
}

Variant::Variant(std::u16string_view s) : Variant()
{
    // The type is set only after the allocation has succeeded, so a throw leaves the variant as
    // Variant() made it.
    bstrVal = AllocOrThrow(s.data(), s.size());
    vt = VT_BSTR;
}

Variant::Variant(IUnknown* p) noexcept : Variant()
{
    vt = VT_UNKNOWN;
    punkVal = p;
    // The variant holds a reference of its own, which VariantClear gives back.
    if (p)
        p->AddRef();
}

Variant::Variant(IDispatch* p) noexcept : Variant()
{
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p)
        p->AddRef();
}

Variant::~Variant() { VariantClear(this); }

// The cast selects the VARIANT overload; without it this operator would call itself for ever.
Variant& Variant::operator=(const Variant& v) { return *this = static_cast<const VARIANT&>(v); }

Variant& Variant::operator=(const VARIANT& v)
{
    ThrowIfOutOfMemory(VariantCopy(this, &v));
    return *this;
}

Variant& Variant::operator=(Variant&& v) noexcept
{
    // Clearing comes before the move, so moving onto itself would lose the value without this
    // test.
    if (this != &v) {
        VariantClear(this);
        std::memcpy(static_cast<VARIANT*>(this), static_cast<const VARIANT*>(&v), sizeof(VARIANT));
        VariantInit(&v);
    }
    return *this;
}

HRESULT Variant::Clear() noexcept { return VariantClear(this); }

HRESULT Variant::CopyTo(VARIANT* out) const noexcept
{
    if (!out)
        return E_POINTER;
    // out is treated as raw memory: what it held is overwritten and not released, so it must not
    // own anything on entry.
    VariantInit(out);
    return VariantCopy(out, this);
}

// Hands the value over and leaves this variant empty; the caller must clear what it gets.
VARIANT Variant::Detach() noexcept
{
    VARIANT out;
    std::memcpy(&out, static_cast<const VARIANT*>(this), sizeof(VARIANT));
    VariantInit(this);
    return out;
}

// Releases the current value, then takes over v without copying and leaves v empty.
void Variant::Attach(VARIANT& v) noexcept
{
    VariantClear(this);
    std::memcpy(static_cast<VARIANT*>(this), &v, sizeof(VARIANT));
    VariantInit(&v);
}

HRESULT Variant::ChangeType(VARTYPE type, const VARIANT* src) noexcept
{
    // Without src the value is converted in place, which VariantChangeType allows.
    return VariantChangeType(this, src ? src : this, 0, type);
}

}  // namespace kv
