// BSTR, VARIANT, SAFEARRAY, counted arrays, the task allocator and the OLE
// date functions.
#pragma once

#include <kvcom/guid.h>

struct IUnknown;
struct IDispatch;
struct IRecordInfo;

// ---------------------------------------------------------------------------
// Variant types.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_TYPEMASK = 0xFFF,
};

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;

struct VARIANT;
typedef VARIANT VARIANTARG;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        struct {
            void* pvRecord;
            IRecordInfo* pRecInfo;
        } brecVal;
    };
};
static_assert(sizeof(VARIANT) == 24, "VARIANT keeps the 64-bit Windows size");

#define V_VT(v) ((v)->vt)
#define V_I4(v) ((v)->lVal)
#define V_I2(v) ((v)->iVal)
#define V_R8(v) ((v)->dblVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_DATE(v) ((v)->date)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_ERROR(v) ((v)->scode)
#define V_ARRAY(v) ((v)->parray)

// Counted arrays: the callee allocates pElems with CoTaskMemAlloc, the caller frees it.
struct tagCAL {
    ULONG cElems;
    LONG* pElems;
};
struct tagCAUUID {
    ULONG cElems;
    GUID* pElems;
};
struct tagCAUNK {
    ULONG cElems;
    IUnknown** pElems;
};
struct tagCALPOLESTR {
    ULONG cElems;
    LPOLESTR* pElems;
};
struct tagCADWORD {
    ULONG cElems;
    DWORD* pElems;
};
typedef tagCAL CAL;
typedef tagCAUUID CAUUID;
typedef tagCAUNK CAUNK;
typedef tagCALPOLESTR CALPOLESTR;
typedef tagCADWORD CADWORD;

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

// VarBstrCmp / VarCmp results.
#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3

#define NORM_IGNORECASE 0x00000001
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_INVARIANT 0x007F

extern "C" {
// Task allocator.
KV_EXPORT void* CoTaskMemAlloc(SIZE_T cb) noexcept;
KV_EXPORT void* CoTaskMemRealloc(void* pv, SIZE_T cb) noexcept;
KV_EXPORT void CoTaskMemFree(void* pv) noexcept;

// BSTR: a length-prefixed, null-terminated UTF-16 string.
KV_EXPORT BSTR SysAllocString(const OLECHAR* psz) noexcept;
KV_EXPORT BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) noexcept;
KV_EXPORT BSTR SysAllocStringByteLen(const char* psz, UINT len) noexcept;
KV_EXPORT int SysReAllocString(BSTR* pbstr, const OLECHAR* psz) noexcept;
KV_EXPORT int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) noexcept;
KV_EXPORT void SysFreeString(BSTR bstrString) noexcept;
KV_EXPORT UINT SysStringLen(BSTR pbstr) noexcept;
KV_EXPORT UINT SysStringByteLen(BSTR bstr) noexcept;

// VARIANT.
KV_EXPORT void VariantInit(VARIANTARG* pvarg) noexcept;
KV_EXPORT HRESULT VariantClear(VARIANTARG* pvarg) noexcept;
KV_EXPORT HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) noexcept;
KV_EXPORT HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) noexcept;
// Conversion as on Windows: reals round half to even into integers; values
// out of the target's range fail with DISP_E_OVERFLOW, texts that are no value
// with DISP_E_TYPEMISMATCH; numbers are written with 15 significant digits
// (7 for VT_R4) and read with the locale's decimal and group separators;
// VT_BOOL is -1/0, as text "-1"/"0" or with VARIANT_ALPHABOOL "True"/"False";
// dates as text are "dd.mm.yyyy hh:mm:ss" (Russian) or "yyyy-mm-dd hh:mm:ss",
// the time left out at midnight and the day on day 0. An object converts
// through its DISPID_VALUE property unless VARIANT_NOVALUEPROP is given. The
// destination may be the source; on failure it is left as it was.
// VariantChangeType uses the user's locale (LOCALE_USER_DEFAULT).
KV_EXPORT HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                    VARTYPE vt) noexcept;
KV_EXPORT HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                      VARTYPE vt) noexcept;
// Ordinal comparison by UTF-16 units (NORM_IGNORECASE: after Cyrillic-aware
// upper-casing); a null BSTR equals the empty text. Answers VARCMP_LT/EQ/GT.
KV_EXPORT HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) noexcept;

// SAFEARRAY of one or more dimensions. rgIndices[i] indexes dimension i + 1
// (the order of SafeArrayCreate's bounds); the first dimension varies fastest
// in the data block. Arrays of BSTR, interfaces and VARIANT own their elements.
// PutElement takes the BSTR or interface pointer itself for those arrays and a
// pointer to the value otherwise, and stores a copy; GetElement hands out a
// copy the caller owns (a VARIANT out-parameter is cleared first, as by
// VariantCopy). Destroy and Redim of a locked array answer DISP_E_ARRAYISLOCKED;
// Redim changes the last dimension.
KV_EXPORT SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) noexcept;
KV_EXPORT SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) noexcept;
KV_EXPORT HRESULT SafeArrayDestroy(SAFEARRAY* psa) noexcept;
KV_EXPORT HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) noexcept;
KV_EXPORT UINT SafeArrayGetDim(SAFEARRAY* psa) noexcept;
KV_EXPORT UINT SafeArrayGetElemsize(SAFEARRAY* psa) noexcept;
KV_EXPORT HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) noexcept;
KV_EXPORT HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) noexcept;
KV_EXPORT HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) noexcept;
KV_EXPORT HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) noexcept;
KV_EXPORT HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) noexcept;
KV_EXPORT HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) noexcept;
KV_EXPORT HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) noexcept;
KV_EXPORT HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) noexcept;
KV_EXPORT HRESULT SafeArrayLock(SAFEARRAY* psa) noexcept;
KV_EXPORT HRESULT SafeArrayUnlock(SAFEARRAY* psa) noexcept;
KV_EXPORT HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) noexcept;

// OLE dates: days since 30 December 1899, the fraction is the time of day
// (before that day the fraction still counts forward: -1.25 is 29 December
// 1899 06:00). Valid from 1 January 100 to 31 December 9999; milliseconds are
// ignored going in, the time is rounded to the nearest second coming out.
KV_EXPORT int SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DATE* pvtime) noexcept;
KV_EXPORT int VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime) noexcept;
KV_EXPORT void GetLocalTime(SYSTEMTIME* lpSystemTime) noexcept;
KV_EXPORT void GetSystemTime(SYSTEMTIME* lpSystemTime) noexcept;
}
