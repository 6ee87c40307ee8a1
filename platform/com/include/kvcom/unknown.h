// The base interfaces of the object model: IUnknown, IClassFactory,
// IDispatch, IEnumVARIANT and the error-information interfaces.
//
// An interface is an abstract class whose methods stand in their documented
// slot order. It names its IID and its single base interface with
// KV_INTERFACE_ID; the object framework builds QueryInterface from that.
// Methods never throw: every one is noexcept and answers an HRESULT.
#pragma once

#include <kvcom/variant.h>

// Belongs in each interface: one that leaves it out still compiles, but inherits the iid and Base
// of its parent and is then identified as the parent. The text is parsed at compile time. IUnknown
// gives void as its base, which ends the chain.
#define KV_INTERFACE_ID(BaseInterface, text)   \
    using Base = BaseInterface;                \
    static constexpr GUID iid = ::kv::MakeGuid(text)

namespace kv {
template <class T>
constexpr const IID& IidOf() noexcept
{
    return T::iid;
}
}  // namespace kv

// Expands to two arguments, the IID and the void** slot, both taken from the same pointer so that
// they cannot disagree: for IClassFactory* f, &f yields IClassFactory::iid.
#define IID_PPV_ARGS(pp) ::kv::IidOf<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), \
                         reinterpret_cast<void**>(pp)
#include <type_traits>

// These three methods fill the first slots of the interfaces derived from it. Callers in other
// libraries reach methods by slot, so reordering or inserting a virtual method breaks libraries
// already built.
struct IUnknown {
    KV_INTERFACE_ID(void, "00000000-0000-0000-C000-000000000046");
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) noexcept = 0;
    virtual ULONG AddRef() noexcept = 0;
    virtual ULONG Release() noexcept = 0;

    // Not virtual, so it takes no slot. A class that overrides QueryInterface hides this overload
    // for calls made through the class type.
    template <class Q>
    HRESULT QueryInterface(Q** pp) noexcept
    {
        return QueryInterface(Q::iid, reinterpret_cast<void**>(pp));
    }

protected:
    // Protected, so deleting through an interface pointer does not compile and lifetime is left to
    // Release. Not virtual, because a virtual destructor would add entries to the method table.
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
    KV_INTERFACE_ID(IUnknown, "00000001-0000-0000-C000-000000000046");
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) noexcept = 0;
    // Calls with TRUE and FALSE must balance; SingletonClassFactory passes them on as
    // Module().Lock() and Module().Unlock().
    virtual HRESULT LockServer(BOOL fLock) noexcept = 0;
};

// ---------------------------------------------------------------------------
// Automation.
struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order
    // Names the first cNamedArgs entries of rgvarg; cArgs counts those as well. With three
    // positional arguments the first one is rgvarg[2].
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// Has meaning when Invoke answers DISP_E_EXCEPTION; the caller then frees the three strings.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    // When not null, the caller runs this before reading the other fields, which may be unfilled
    // until then.
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Bit flags that a caller may combine, such as method | property get = 0x3, so test them with &
// rather than ==.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
// Names the new value in a property put, where it is passed as a named argument.
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define DISPID_COLLECT (-8)

struct ITypeInfo;

struct IDispatch : IUnknown {
    KV_INTERFACE_ID(IUnknown, "00020400-0000-0000-C000-000000000046");
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) noexcept = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) noexcept = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) noexcept = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) noexcept = 0;
};
typedef IDispatch* LPDISPATCH;

// There is no binary type library: GetTypeInfo answers E_NOTIMPL and
// ITypeInfo exists only so that its pointer type can be named.
struct ITypeInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "00020401-0000-0000-C000-000000000046");
};

struct IEnumVARIANT : IUnknown {
    KV_INTERFACE_ID(IUnknown, "00020404-0000-0000-C000-000000000046");
    // Fewer than celt items gives S_FALSE, which SUCCEEDED accepts; the count in pCeltFetched
    // tells how many entries are filled.
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) noexcept = 0;
    virtual HRESULT Skip(ULONG celt) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) noexcept = 0;
};

struct IEnumUnknown : IUnknown {
    KV_INTERFACE_ID(IUnknown, "00000100-0000-0000-C000-000000000046");
    virtual HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) noexcept = 0;
    virtual HRESULT Skip(ULONG celt) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumUnknown** ppenum) noexcept = 0;
};

// Adds no methods to IUnknown; it gives VARIANT's pRecInfo a complete type with an IID.
struct IRecordInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0000002F-0000-0000-C000-000000000046");
};

// ---------------------------------------------------------------------------
// Error information, one current object per thread.
struct ISupportErrorInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "DF0B3D60-548F-101B-8E65-08002B2BD119");
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept = 0;
};

struct IErrorInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "1CF2B120-547D-101B-8E65-08002B2BD119");
    virtual HRESULT GetGUID(GUID* pGUID) noexcept = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) noexcept = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) noexcept = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) noexcept = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) noexcept = 0;
};

// The writing side of an error object, with IErrorInfo as the reading side: create it, set its
// fields, query it for IErrorInfo and hand that to SetErrorInfo.
struct ICreateErrorInfo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "22F03340-547D-101B-8E65-08002B2BD119");
    virtual HRESULT SetGUID(REFGUID rguid) noexcept = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) noexcept = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) noexcept = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) noexcept = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) noexcept = 0;
};

// Copies of the iid members under the customary names; being inline, each is one object across all
// source files that include this header.
inline constexpr IID IID_IUnknown = IUnknown::iid;
inline constexpr IID IID_IClassFactory = IClassFactory::iid;
inline constexpr IID IID_IDispatch = IDispatch::iid;
inline constexpr IID IID_IEnumVARIANT = IEnumVARIANT::iid;
inline constexpr IID IID_IEnumUnknown = IEnumUnknown::iid;
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::iid;
inline constexpr IID IID_IErrorInfo = IErrorInfo::iid;
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::iid;

extern "C" {
KV_EXPORT HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) noexcept;
// Hands the thread's current error object to the caller, who must release it, and clears it for
// the thread, so a second call finds none.
KV_EXPORT HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) noexcept;
KV_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) noexcept;
}
