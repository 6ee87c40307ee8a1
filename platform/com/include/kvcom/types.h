// Basic platform types with the sizes and values the stored formats and the
// component contracts rely on. Every other platform and component header
// starts from here.
#pragma once

#include <cstddef>
#include <cstdint>

// Symbols of the platform libraries are exported explicitly; everything else
// is built with hidden visibility.
#define KV_EXPORT __attribute__((visibility("default")))
// Sets hidden visibility on one symbol explicitly, which also works for a member of a class that
// is itself marked KV_EXPORT.
#define KV_HIDDEN __attribute__((visibility("hidden")))

// ---------------------------------------------------------------------------
// Integer and character types (32-bit LONG/DWORD, UTF-16 wide characters).
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Built on fixed-width types because the language's long is 64 bits wide on 64-bit Linux. With a
// plain long here, RECT would grow from 16 to 32 bytes and stored or shared records would no
// longer match.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
typedef int8_t CHAR8;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef float FLOAT;
typedef double DOUBLE;
// The *_PTR integers are as wide as a pointer, and WPARAM, LPARAM and LRESULT are built on them so
// that a message can carry an address. Passing such a value through LONG or DWORD cuts off its
// upper half in a 64-bit process.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
// Has to stay signed: the top bit marks failure, and SUCCEEDED and FAILED test just the sign.
typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef uint32_t LCID;
typedef uint16_t LANGID;
typedef int32_t DISPID;
typedef int32_t MEMBERID;
typedef uint16_t VARTYPE;
// Two bytes wide, unlike the four-byte BOOL, so a pointer to one must not be passed as a pointer
// to the other.
typedef int16_t VARIANT_BOOL;
typedef double DATE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef void* HGLOBAL;
typedef void* HMODULE;
typedef void* HINSTANCE;

// char16_t rather than wchar_t, which is 32 bits wide on Linux; literals therefore need the u""
// prefix, not L"".
typedef char16_t OLECHAR;
typedef char16_t WCHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
// The same C++ type as LPOLESTR, so the compiler accepts a plain string where a BSTR is expected.
// A real BSTR has its length stored in front of the first character and must come from the
// SysAllocString family.
typedef OLECHAR* BSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// True is -1, all bits set, so comparing a VARIANT_BOOL with TRUE (1) fails even when it is true.
// Test against VARIANT_FALSE instead.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Window-system handles are opaque pointers owned by the window and drawing
// layers; they are declared here so that every layer agrees on them.
struct KvWindow;
struct KvGdiObject;
struct KvDeviceContext;
struct KvMenu;
struct KvHook;
struct KvAccel;
typedef KvWindow* HWND;
typedef KvDeviceContext* HDC;
// The drawing handles from here to HENHMETAFILE share one pointer type, so the compiler does not
// notice an HPEN passed as an HFONT. HWND, HDC and HMENU are distinct types and are checked.
typedef KvGdiObject* HGDIOBJ;
typedef KvGdiObject* HPEN;
typedef KvGdiObject* HBRUSH;
typedef KvGdiObject* HFONT;
typedef KvGdiObject* HBITMAP;
typedef KvGdiObject* HRGN;
typedef KvGdiObject* HPALETTE;
typedef KvGdiObject* HICON;
typedef KvGdiObject* HCURSOR;
typedef KvGdiObject* HENHMETAFILE;
typedef KvMenu* HMENU;
typedef KvHook* HHOOK;
typedef KvAccel* HACCEL;
typedef struct KvImageList* HIMAGELIST;
typedef struct KvRegKey* HKEY;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;

// ---------------------------------------------------------------------------
// Records with their Windows layouts.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
// Eight 16-bit fields without padding make 8 * 2 = 16 bytes; adding or widening a field stops the
// build here.
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME keeps its stored size");

// Two 32-bit halves need only 4-byte alignment, so join them by shifting, (high << 32) | low,
// rather than by casting the address to ULONGLONG*.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// LowPart stands first to overlay the low half of QuadPart on a little-endian machine: QuadPart
// 0x100000002 reads as LowPart 2 and HighPart 1. HighPart is signed and carries the sign of the
// whole number.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef POINT* LPPOINT;

// An amount in ten-thousandths, so 1.25 is held as 12500. The struct keeps it a separate type from
// a plain LONGLONG.
struct CY {
    LONGLONG int64;
};
// The value is the 96-bit integer Hi32:Lo64 divided by 10 to the power of scale, with the sign
// kept apart: 12.5 is Lo64 = 125 with scale = 1.
struct DECIMAL {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
};

// ---------------------------------------------------------------------------
// HRESULT codes (Windows values).
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
// S_FALSE (1) is not negative and so counts as success; code that must tell it from S_OK has to
// compare the value itself.
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
// Shifting a negative HRESULT copies the sign bit downwards, and the mask removes those copies:
// 0x80070057 shifts to 0xFFFF8007, which masks to 7, FACILITY_WIN32.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
// The parts are combined without masking, so a code above 0xFFFF would spill into the facility.
// MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200) gives 0x80040200.
#define MAKE_HRESULT(sev, fac, code) \
    ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define FACILITY_DISPATCH 2
#define FACILITY_STORAGE 3
#define SEVERITY_ERROR 1
// Zero stays S_OK, and a value with the top bit set is taken as an HRESULT already and returned
// unchanged, so converting twice does no harm. Other values keep their low 16 bits: 2 becomes
// 0x80070002.
inline constexpr HRESULT HRESULT_FROM_WIN32(uint32_t x)
{
    return (HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}
#define HR(x) ((HRESULT)(uint32_t)(x))

#define S_OK HR(0x00000000)
#define S_FALSE HR(0x00000001)
#define E_UNEXPECTED HR(0x8000FFFF)
#define E_NOTIMPL HR(0x80004001)
// Carries Win32 code 14, so it differs from HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), which is
// 0x80070008. E_INVALIDARG, E_HANDLE and E_ACCESSDENIED do equal their converted Win32
// counterparts (87, 6 and 5).
#define E_OUTOFMEMORY HR(0x8007000E)
#define E_INVALIDARG HR(0x80070057)
#define E_NOINTERFACE HR(0x80004002)
#define E_POINTER HR(0x80004003)
#define E_HANDLE HR(0x80070006)
#define E_ABORT HR(0x80004004)
#define E_FAIL HR(0x80004005)
#define E_ACCESSDENIED HR(0x80070005)
#define E_PENDING HR(0x8000000A)
#define E_BOUNDS HR(0x8000000B)
#define CLASS_E_NOAGGREGATION HR(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE HR(0x80040111)
#define REGDB_E_CLASSNOTREG HR(0x80040154)
#define REGDB_E_READREGDB HR(0x80040150)
#define REGDB_E_WRITEREGDB HR(0x80040151)
#define REGDB_E_KEYMISSING HR(0x80040152)
#define REGDB_E_INVALIDVALUE HR(0x80040153)
#define REGDB_E_IIDNOTREG HR(0x80040155)
#define CO_E_CLASSSTRING HR(0x800401F3)
#define CO_E_NOTINITIALIZED HR(0x800401F0)
#define CO_E_DLLNOTFOUND HR(0x800401F8)
#define CO_E_ERRORINDLL HR(0x800401F9)
#define CO_E_APPNOTFOUND HR(0x800401F5)
#define CO_E_OBJNOTREG HR(0x800401FB)
#define SELFREG_E_TYPELIB HR(0x80040200)
#define SELFREG_E_CLASS HR(0x80040201)
#define TYPE_E_LIBNOTREGISTERED HR(0x8002801D)
#define TYPE_E_ELEMENTNOTFOUND HR(0x8002802B)
#define OLE_E_BLANK HR(0x80040007)
// Easily misread as E_FAIL, which is 0x80004005. CoRevokeClassObject answers this one for a cookie
// it does not hold.
#define OLE_E_NOTRUNNING HR(0x80040005)
#define RPC_E_CHANGED_MODE HR(0x80010106)
#define OLE_S_USEREG HR(0x00040000)
// A success code: SUCCEEDED holds for a cancelled drag, so callers have to compare with this
// value.
#define DRAGDROP_S_CANCEL HR(0x00040101)

#define DISP_E_UNKNOWNINTERFACE HR(0x80020001)
#define DISP_E_MEMBERNOTFOUND HR(0x80020003)
#define DISP_E_PARAMNOTFOUND HR(0x80020004)
#define DISP_E_TYPEMISMATCH HR(0x80020005)
#define DISP_E_UNKNOWNNAME HR(0x80020006)
#define DISP_E_NONAMEDARGS HR(0x80020007)
#define DISP_E_BADVARTYPE HR(0x80020008)
#define DISP_E_EXCEPTION HR(0x80020009)
#define DISP_E_OVERFLOW HR(0x8002000A)
#define DISP_E_BADINDEX HR(0x8002000B)
#define DISP_E_UNKNOWNLCID HR(0x8002000C)
#define DISP_E_ARRAYISLOCKED HR(0x8002000D)
#define DISP_E_BADPARAMCOUNT HR(0x8002000E)
#define DISP_E_PARAMNOTOPTIONAL HR(0x8002000F)
#define DISP_E_BADCALLEE HR(0x80020010)
#define DISP_E_NOTACOLLECTION HR(0x80020011)
#define DISP_E_DIVBYZERO HR(0x80020012)

#define STG_E_INVALIDFUNCTION HR(0x80030001)
// The low half is the Win32 number 2, but the facility is storage: this is not equal to
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x80070002.
#define STG_E_FILENOTFOUND HR(0x80030002)
#define STG_E_PATHNOTFOUND HR(0x80030003)
#define STG_E_TOOMANYOPENFILES HR(0x80030004)
#define STG_E_ACCESSDENIED HR(0x80030005)
#define STG_E_INVALIDHANDLE HR(0x80030006)
#define STG_E_INSUFFICIENTMEMORY HR(0x80030008)
#define STG_E_INVALIDPOINTER HR(0x80030009)
#define STG_E_NOMOREFILES HR(0x80030012)
#define STG_E_DISKISWRITEPROTECTED HR(0x80030013)
#define STG_E_SEEKERROR HR(0x80030019)
#define STG_E_WRITEFAULT HR(0x8003001D)
#define STG_E_READFAULT HR(0x8003001E)
#define STG_E_SHAREVIOLATION HR(0x80030020)
#define STG_E_LOCKVIOLATION HR(0x80030021)
#define STG_E_FILEALREADYEXISTS HR(0x80030050)
#define STG_E_INVALIDPARAMETER HR(0x80030057)
#define STG_E_MEDIUMFULL HR(0x80030070)
#define STG_E_PROPSETMISMATCHED HR(0x800300F0)
#define STG_E_ABNORMALAPIEXIT HR(0x800300FA)
#define STG_E_INVALIDHEADER HR(0x800300FB)
#define STG_E_INVALIDNAME HR(0x800300FC)
#define STG_E_UNKNOWN HR(0x800300FD)
#define STG_E_UNIMPLEMENTEDFUNCTION HR(0x800300FE)
#define STG_E_INVALIDFLAG HR(0x800300FF)
#define STG_E_INUSE HR(0x80030100)
#define STG_E_NOTCURRENT HR(0x80030101)
#define STG_E_REVERTED HR(0x80030102)
#define STG_E_CANTSAVE HR(0x80030103)
#define STG_E_OLDFORMAT HR(0x80030104)
#define STG_E_OLDDLL HR(0x80030105)
#define STG_E_SHAREREQUIRED HR(0x80030106)
#define STG_E_NOTFILEBASEDSTORAGE HR(0x80030107)
#define STG_E_EXTANTMARSHALLINGS HR(0x80030108)
#define STG_E_DOCFILECORRUPT HR(0x80030109)
#define STG_E_BADBASEADDRESS HR(0x80030110)
#define STG_E_INCOMPLETE HR(0x80030201)
#define STG_E_TERMINATED HR(0x80030202)
#define STG_S_CONVERTED HR(0x00030200)

// Raw Win32 codes are positive, so FAILED(ERROR_ACCESS_DENIED) is false. Pass them through
// HRESULT_FROM_WIN32 before returning them as an HRESULT.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_KEY_DELETED 1018L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CANCELLED 1223L
