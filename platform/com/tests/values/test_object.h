// A small automation object for the value tests: its value property
// (DISPID_VALUE) answers a VARIANT the test sets; it counts its references.
#pragma once

#include <kvcom/ptr.h>
#include <kvcom/text.h>

// Small COM objects that let the value tests watch reference counts and property reads, with a
// guard for the user's language. Both objects can live on the stack: Release only lowers the count
// and deletes nothing, so a test can still read Refs() once its variants are gone. A variant
// holding the first object reaches the stored value through Invoke, which counts the read and
// copies the value out. The second object answers to IUnknown alone, for conversions that must
// fail.
class TestValueObject : public IDispatch {
public:
    explicit TestValueObject(kv::Variant value = {}) : m_value(std::move(value)) {}
    virtual ~TestValueObject() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++m_refs; }
    ULONG Release() noexcept override { return --m_refs; }  // lives on the test's stack

    HRESULT GetTypeInfoCount(UINT* n) noexcept override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) noexcept override
    {
        if (id != DISPID_VALUE)
            return DISP_E_MEMBERNOTFOUND;
        // Refused before the counter moves, so ValueReads() counts only reads that came without
        // arguments and with a place for the result.
        if (!(flags & DISPATCH_PROPERTYGET) || !params || params->cArgs != 0 || !result)
            return DISP_E_BADPARAMCOUNT;
        ++m_valueReads;
        return m_value.CopyTo(result);
    }

    ULONG Refs() const { return m_refs; }
    int ValueReads() const { return m_valueReads; }

private:
    kv::Variant m_value;
    // Starts at 1 for the test's own variable, so balanced AddRef and Release calls bring it back
    // to 1, not 0.
    ULONG m_refs = 1;
    int m_valueReads = 0;
};

// A plain IUnknown that is not an automation object.
class TestPlainObject : public IUnknown {
public:
    virtual ~TestPlainObject() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++m_refs; }
    ULONG Release() noexcept override { return --m_refs; }
    ULONG Refs() const { return m_refs; }

private:
    ULONG m_refs = 1;
};

// Fixes the user's language for one test.
class LanguageScope {
public:
    explicit LanguageScope(std::string_view language) { kv::SetUserLanguage(language); }
    // Runs on the early return of a failed ASSERT too, so the language does not leak into the next
    // test.
    ~LanguageScope() { kv::SetUserLanguage(""); }
};
