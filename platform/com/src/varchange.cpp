// VariantChangeType: conversion between the value types with the rules of
// Windows: reals round half to even into integers, values out of range fail
// with DISP_E_OVERFLOW, texts that are not values with DISP_E_TYPEMISMATCH,
// and numbers and dates are written and read in the locale given.
#include <kvcom/unknown.h>

#include "valuetypes.h"
#include "vartext.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace kv::detail {
// Declared by hand rather than through a header, so the namespace and signature must stay in step
// with the definition.
bool IsValidVariantType(VARTYPE vt) noexcept;
}

namespace {

using namespace kv::detail;

// Limits how often a value property may lead to another object. Depth starts at 0 and FromObject
// refuses at 4, so at most four properties are read in one chain, even when an object returns
// itself.
constexpr int kMaxValueDepth = 4;

// Settings of one conversion, passed down unchanged except for depth, which FromObject raises in
// its own copy.
struct Context {
    VarLocale locale;
    LCID lcid;
    USHORT flags;
    int depth;
};

// A numeric source value: exact integers stay exact.
struct Number {
    // `kind` tells which of i, u and d holds the value; the other two are to be ignored.
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
};

// VT_BOOL, VT_ERROR and VT_CY are left out although they are stored as integers, because each has
// conversion rules of its own.
bool IsIntegerType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool IsUnsignedType(VARTYPE vt) { return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UI8 || vt == VT_UINT; }

bool IsNumericTarget(VARTYPE vt)
{
    return IsIntegerType(vt) || vt == VT_R4 || vt == VT_R8 || vt == VT_DATE || vt == VT_CY || vt == VT_BOOL ||
           vt == VT_ERROR;
}

// Round half to even, independent of the floating-point rounding mode.
double RoundHalfEven(double d)
{
    // floor makes the fraction non-negative for negative numbers too: 2.5 gives 2, 3.5 gives 4,
    // and -2.5 has floor -3, which is odd, so it gives -2. A NaN fails every comparison and comes
    // out as NaN, so callers must test for it.
    const double fl = std::floor(d);
    const double diff = d - fl;
    if (diff > 0.5)
        return fl + 1;
    if (diff < 0.5)
        return fl;
    return std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
}

// The lower bound is signed and the upper unsigned, so that INT64_MIN and UINT64_MAX both fit.
// Call it with integer types only: anything unlisted gets the range of VT_UI8.
void IntegerRange(VARTYPE vt, int64_t& lo, uint64_t& hi)
{
    switch (vt) {
    case VT_I1:
        lo = INT8_MIN, hi = INT8_MAX;
        break;
    case VT_I2:
        lo = INT16_MIN, hi = INT16_MAX;
        break;
    case VT_I4:
    case VT_INT:
        lo = INT32_MIN, hi = INT32_MAX;
        break;
    case VT_I8:
        lo = INT64_MIN, hi = INT64_MAX;
        break;
    case VT_UI1:
        lo = 0, hi = UINT8_MAX;
        break;
    case VT_UI2:
        lo = 0, hi = UINT16_MAX;
        break;
    case VT_UI4:
    case VT_UINT:
        lo = 0, hi = UINT32_MAX;
        break;
    default:  // VT_UI8
        lo = 0, hi = UINT64_MAX;
        break;
    }
}

// Keeps the low bits that fit the type and checks nothing, so the range must be settled before.
// Negative values arrive in two's complement: -1 stored as VT_I2 becomes 0xFFFF.
void StoreInteger(VARIANT& v, VARTYPE vt, uint64_t bits)
{
    v.vt = vt;
    switch (ScalarSize(vt)) {
    case 1:
        v.bVal = BYTE(bits);
        break;
    case 2:
        v.uiVal = USHORT(bits);
        break;
    case 4:
        v.ulVal = ULONG(bits);
        break;
    default:
        v.ullVal = bits;
        break;
    }
}

HRESULT ToInteger(const Number& n, VARTYPE vt, VARIANT& out)
{
    int64_t lo;
    uint64_t hi;
    IntegerRange(vt, lo, hi);
    switch (n.kind) {
    case Number::Signed:
        // A negative value fails against lo, which is 0 for the unsigned types. The cast is made
        // for positive values alone, as a negative one would turn into a huge unsigned number.
        if (n.i < lo || (n.i > 0 && uint64_t(n.i) > hi))
            return DISP_E_OVERFLOW;
        StoreInteger(out, vt, uint64_t(n.i));
        return S_OK;
    case Number::Unsigned:
        if (n.u > hi)
            return DISP_E_OVERFLOW;
        StoreInteger(out, vt, n.u);
        return S_OK;
    case Number::Real: {
        // A NaN would slip through the range test below, since each of its comparisons is false.
        if (std::isnan(n.d))
            return DISP_E_OVERFLOW;
        // Rounding comes before the range test. For VT_UI1, 255.4 becomes 255 and fits, while
        // 255.5 becomes 256 and overflows.
        const double r = RoundHalfEven(n.d);
        // 2^63 and 2^64 are exact doubles; the bounds below them are compared exactly too.
        if (r < double(lo) || r >= (hi == UINT64_MAX ? 18446744073709551616.0
                                    : hi == INT64_MAX ? 9223372036854775808.0
                                                      : double(hi) + 1))
            return DISP_E_OVERFLOW;
        // A negative double cannot be converted directly to an unsigned type with a defined
        // result, so it goes through int64_t first.
        StoreInteger(out, vt, r < 0 ? uint64_t(int64_t(r)) : uint64_t(r));
        return S_OK;
    }
    }
    return E_UNEXPECTED;
}

// Integers beyond 2^53 may lose their last digits here, which is why integer targets use ToInteger
// instead.
double AsDouble(const Number& n)
{
    return n.kind == Number::Real ? n.d : n.kind == Number::Signed ? double(n.i) : double(n.u);
}

bool IsZero(const Number& n) { return n.kind == Number::Real ? n.d == 0 : n.kind == Number::Signed ? n.i == 0 : n.u == 0; }

HRESULT ToCurrency(const Number& n, VARIANT& out)
{
    // A currency value is a 64-bit integer counting ten-thousandths, so 2.5 is stored as 25000.
    constexpr int64_t kScale = 10000;
    if (n.kind == Number::Signed) {
        // The limits are divided instead of multiplying the value, because the product itself
        // could overflow.
        if (n.i > INT64_MAX / kScale || n.i < INT64_MIN / kScale)
            return DISP_E_OVERFLOW;
        out.cyVal.int64 = n.i * kScale;
    } else if (n.kind == Number::Unsigned) {
        if (n.u > uint64_t(INT64_MAX / kScale))
            return DISP_E_OVERFLOW;
        out.cyVal.int64 = int64_t(n.u) * kScale;
    } else {
        // Scaled first and rounded after, so four decimals are kept. The range test follows the
        // rounding, and NaN is named because comparisons would let it through.
        const double r = RoundHalfEven(n.d * kScale);
        if (std::isnan(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0)
            return DISP_E_OVERFLOW;
        out.cyVal.int64 = int64_t(r);
    }
    out.vt = VT_CY;
    return S_OK;
}

// Currency to a whole number, half to even, exactly.
int64_t RoundCurrency(int64_t cy)
{
    // Division truncates towards zero, so the remainder has the sign of the value. 25000 gives 2
    // with remainder 5000 and stays 2, 35000 gives 4, and -35000 goes from -3 to -4. Testing q % 2
    // against 0 rather than 1 covers negative odd quotients.
    int64_t q = cy / 10000;
    const int64_t r = cy % 10000;
    const int64_t a = r < 0 ? -r : r;
    if (a > 5000 || (a == 5000 && (q % 2 != 0)))
        q += r < 0 ? -1 : 1;
    return q;
}

// Numeric targets from a number (VT_BOOL and VT_ERROR sources are handled by the caller).
HRESULT NumberTo(const Number& n, VARTYPE vt, VARIANT& out)
{
    if (IsIntegerType(vt))
        return ToInteger(n, vt, out);
    switch (vt) {
    case VT_BOOL:
        out.vt = VT_BOOL;
        // Any number other than zero is true, a NaN included.
        out.boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    case VT_R4: {
        const double d = AsDouble(n);
        // Infinity and values beyond the float range overflow, while a NaN passes this test and is
        // stored as NaN.
        if (std::isinf(d) || (std::fabs(d) > FLT_MAX))
            return DISP_E_OVERFLOW;
        out.vt = VT_R4;
        out.fltVal = float(d);
        return S_OK;
    }
    case VT_R8:
        out.vt = VT_R8;
        out.dblVal = AsDouble(n);
        return S_OK;
    case VT_DATE: {
        // The range test below is written as a negation so that a NaN, which satisfies neither
        // comparison, is refused as well.
        const double d = AsDouble(n);
        // 1 January 100 .. 31 December 9999 23:59:59.
        if (!(d > -657435.0 && d < 2958466.0))
            return DISP_E_OVERFLOW;
        out.vt = VT_DATE;
        out.date = d;
        return S_OK;
    }
    case VT_CY:
        return ToCurrency(n, out);
    case VT_ERROR: {
        // A real number is never taken as a status code, even when it is whole.
        if (n.kind == Number::Real)
            return DISP_E_TYPEMISMATCH;
        // Non-negative signed values are moved to the unsigned kind, so one upper limit,
        // UINT32_MAX, serves both.
        Number bits = n;
        if (n.kind == Number::Signed && n.i >= 0)
            bits = Number{Number::Unsigned, 0, uint64_t(n.i), 0};
        // Any 32-bit pattern is a status code: 0x80020004 arrives as VT_UI4 or as a negative VT_I4.
        if ((bits.kind == Number::Signed && bits.i < INT32_MIN) || (bits.kind == Number::Unsigned && bits.u > UINT32_MAX))
            return DISP_E_OVERFLOW;
        out.vt = VT_ERROR;
        // The pattern is reinterpreted, not range-checked as signed: 0x80020004 is 2147614724
        // unsigned and becomes -2147352572.
        out.scode = bits.kind == Number::Signed ? SCODE(bits.i) : SCODE(uint32_t(bits.u));
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Reads a numeric value out of a VARIANT that is not a text; false for other types.
bool NumberOf(const VARIANT& v, Number& n)
{
    // Texts, status codes, null, objects and decimals answer false and leave n unchanged. Signed
    // and unsigned sources keep their kind, so 64-bit values do not pass through a double.
    switch (v.vt) {
    case VT_EMPTY:
        n = {Number::Signed, 0, 0, 0};
        return true;
    case VT_I1:
        n = {Number::Signed, v.cVal, 0, 0};
        return true;
    case VT_I2:
        n = {Number::Signed, v.iVal, 0, 0};
        return true;
    case VT_I4:
        n = {Number::Signed, v.lVal, 0, 0};
        return true;
    case VT_INT:
        n = {Number::Signed, v.intVal, 0, 0};
        return true;
    case VT_I8:
        n = {Number::Signed, v.llVal, 0, 0};
        return true;
    case VT_BOOL:
        // Any non-zero boolean counts as -1, the numeric value of VARIANT_TRUE.
        n = {Number::Signed, v.boolVal ? -1 : 0, 0, 0};
        return true;
    case VT_UI1:
        n = {Number::Unsigned, 0, v.bVal, 0};
        return true;
    case VT_UI2:
        n = {Number::Unsigned, 0, v.uiVal, 0};
        return true;
    case VT_UI4:
        n = {Number::Unsigned, 0, v.ulVal, 0};
        return true;
    case VT_UINT:
        n = {Number::Unsigned, 0, v.uintVal, 0};
        return true;
    case VT_UI8:
        n = {Number::Unsigned, 0, v.ullVal, 0};
        return true;
    case VT_R4:
        n = {Number::Real, 0, 0, v.fltVal};
        return true;
    case VT_R8:
        n = {Number::Real, 0, 0, v.dblVal};
        return true;
    case VT_DATE:
        n = {Number::Real, 0, 0, v.date};
        return true;
    case VT_CY:
        // The division may be inexact, so Convert handles currency to integers and to VT_BOOL
        // before it gets here.
        n = {Number::Real, 0, 0, double(v.cyVal.int64) / 10000.0};
        return true;
    default:
        return false;
    }
}

HRESULT MakeText(VARIANT& out, std::u16string_view text)
{
    // The type is set after the allocation has succeeded. On failure out keeps its earlier type,
    // and the caller can still clear it.
    out.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!out.bstrVal)
        return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
}

std::u16string_view BoolText(bool value, const Context& ctx)
{
    // The localised words need both the flag and a Russian locale; otherwise VARIANT_LOCALBOOL
    // gives the English ones, like VARIANT_ALPHABOOL.
    if ((ctx.flags & VARIANT_LOCALBOOL) && ctx.locale.russian)
        return value ? u"Истина" : u"Ложь";
    return value ? u"True" : u"False";
}

HRESULT ToText(const VARIANT& src, const Context& ctx, VARIANT& out)
{
    // Room for the 20 digits of the largest 64-bit value and a sign.
    char16_t buf[32];
    auto integer = [&](bool negative, uint64_t magnitude) {
        // Digits are produced last first, so the text grows backwards from the end of buf. The
        // do-while makes sure that 0 still gives one digit.
        char16_t* p = buf + 32;
        do {
            *--p = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (negative)
            *--p = u'-';
        return MakeText(out, std::u16string_view(p, size_t(buf + 32 - p)));
    };
    switch (src.vt) {
    case VT_EMPTY:
        return MakeText(out, u"");
    case VT_BOOL:
        // Without either flag a boolean is written as a number, "-1" or "0".
        if (ctx.flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            return MakeText(out, BoolText(src.boolVal != 0, ctx));
        return MakeText(out, src.boolVal ? u"-1" : u"0");
    case VT_R4:
        return MakeText(out, FormatReal(src.fltVal, 7, ctx.locale));
    case VT_R8:
        return MakeText(out, FormatReal(src.dblVal, 15, ctx.locale));
    case VT_CY:
        return MakeText(out, FormatCurrency(src.cyVal.int64, ctx.locale));
    case VT_DATE: {
        std::u16string text;
        if (!FormatDate(src.date, ctx.locale, text))
            return E_INVALIDARG;
        return MakeText(out, text);
    }
    default: {
        Number n;
        // Status codes and decimals have no text form here and are refused.
        if (!IsIntegerType(src.vt) || !NumberOf(src, n))
            return DISP_E_TYPEMISMATCH;
        if (n.kind == Number::Unsigned)
            return integer(false, n.u);
        // The magnitude is taken in unsigned arithmetic, because negating INT64_MIN as a signed
        // number would overflow.
        return integer(n.i < 0, n.i < 0 ? uint64_t(0) - uint64_t(n.i) : uint64_t(n.i));
    }
    }
}

HRESULT FromText(BSTR text, VARTYPE vt, const Context& ctx, VARIANT& out)
{
    // A null BSTR is treated as an empty text.
    const std::u16string_view s(text ? text : u"", SysStringLen(text));
    // A text refused by ParseDate is not tried as a number afterwards.
    if (vt == VT_DATE) {
        DATE d;
        if (!ParseDate(s, d))
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_DATE;
        out.date = d;
        return S_OK;
    }
    // Words are tried first, in any letter case and without outer blanks. The Russian words depend
    // on the locale alone, not on the flags. Other texts fall through to the number parser, so "5"
    // becomes true.
    if (vt == VT_BOOL) {
        const std::u16string_view word = TrimBlanks(s);
        for (bool value : {true, false}) {
            if (kv::EqualsNoCase(word, value ? u"True" : u"False") ||
                (ctx.locale.russian && kv::EqualsNoCase(word, value ? u"Истина" : u"Ложь"))) {
                out.vt = VT_BOOL;
                out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            }
        }
    }
    if (vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    ParsedNumber parsed;
    const HRESULT hr = ParseNumberText(s, ctx.locale, parsed);
    if (FAILED(hr))
        return hr;
    // Whole numbers stay exact where 64 bits allow: non-negative ones as unsigned, negative ones
    // down to -2^63 as signed. A more negative one falls back to the parsed real, which still
    // suits VT_R8 but overflows an integer target.
    Number n;
    if (!parsed.isInteger)
        n = {Number::Real, 0, 0, parsed.real};
    else if (!parsed.negative)
        n = {Number::Unsigned, 0, parsed.magnitude, 0};
    else if (parsed.magnitude <= uint64_t(INT64_MAX) + 1)
        n = {Number::Signed, int64_t(uint64_t(0) - parsed.magnitude), 0, 0};
    else
        n = {Number::Real, 0, 0, parsed.real};
    return NumberTo(n, vt, out);
}

HRESULT Convert(const VARIANT& src, VARTYPE vt, const Context& ctx, VARIANT& out);

// An object converts through its value property (DISPID_VALUE).
HRESULT FromObject(const VARIANT& src, VARTYPE vt, const Context& ctx, VARIANT& out)
{
    // Serves the change between the two interface types, as equal types were copied in Convert.
    // The pointer is nulled before QueryInterface, so a failure leaves a VARIANT that can be
    // cleared. On success out owns the new reference; a null object converts to a null object.
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        out.vt = vt;
        out.punkVal = nullptr;
        if (!src.punkVal)
            return S_OK;
        return vt == VT_UNKNOWN ? src.punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&out.punkVal))
                                : src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&out.pdispVal));
    }
    // The depth test stops objects whose value properties keep leading to further objects.
    if ((ctx.flags & VARIANT_NOVALUEPROP) || !src.punkVal || ctx.depth >= kMaxValueDepth)
        return DISP_E_TYPEMISMATCH;
    IDispatch* dispatch = nullptr;
    if (FAILED(src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    // Initialised so that it can be cleared below even when Invoke fails without writing to it.
    VariantInit(&value);
    HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, ctx.lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                                  nullptr);
    dispatch->Release();
    if (SUCCEEDED(hr)) {
        Context inner = ctx;
        ++inner.depth;
        VARIANT direct;
        VariantInit(&direct);
        // The property may come back as a reference, but Convert expects a plain value, so a
        // dereferenced copy is converted.
        hr = VariantCopyInd(&direct, &value);
        if (SUCCEEDED(hr))
            hr = Convert(direct, vt, inner, out);
        VariantClear(&direct);
    }
    // Cleared whether or not Invoke succeeded; by now out holds a value of its own.
    VariantClear(&value);
    return hr;
}

// src is not a reference; out is cleared and receives the value on success.
HRESULT Convert(const VARIANT& src, VARTYPE vt, const Context& ctx, VARIANT& out)
{
    // The order of the tests matters. Equal types are copied first, so later branches can assume
    // that they differ, and arrays and nulls pass only through here or the VT_EMPTY case below.
    if (src.vt == vt)
        return VariantCopy(&out, &src);
    // Every source converts to empty, arrays and objects included; out is already cleared and
    // needs no write.
    if (vt == VT_EMPTY)
        return S_OK;
    if ((src.vt & VT_ARRAY) || (vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    // Objects are handled before the tests for null, text and numbers, since the value property
    // may supply any of these targets.
    if (src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH)
        return FromObject(src, vt, ctx, out);
    if (vt == VT_NULL) {
        if (src.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    // Past this point the source is neither null nor an object, and the target is not an
    // interface.
    if (src.vt == VT_NULL || vt == VT_UNKNOWN || vt == VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR)
        return ToText(src, ctx, out);
    if (!IsNumericTarget(vt))
        return DISP_E_TYPEMISMATCH;
    if (src.vt == VT_BSTR)
        return FromText(src.bstrVal, vt, ctx, out);
    if (src.vt == VT_ERROR) {
        // A status code converts only to the integer types, as its bit pattern.
        if (!IsIntegerType(vt))
            return DISP_E_TYPEMISMATCH;
        const Number n{Number::Signed, src.scode, 0, 0};
        // For unsigned targets the code is widened without its sign: 0x80020004 gives 2147614724
        // as VT_UI4 but -2147352572 as VT_I4. Narrow types overflow through ToInteger.
        return IsUnsignedType(vt) ? ToInteger(Number{Number::Unsigned, 0, uint32_t(src.scode), 0}, vt, out)
                                  : ToInteger(n, vt, out);
    }
    // Written without a range check, because the usual -1 for true would overflow every unsigned
    // type. StoreInteger cuts the bits to size, so VT_UI4 gets 4294967295.
    if (src.vt == VT_BOOL && IsUnsignedType(vt)) {
        // True is all bits set, as Windows gives 255 for an unsigned byte.
        StoreInteger(out, vt, src.boolVal ? UINT64_MAX : 0);
        return S_OK;
    }
    // Rounded in integers, since the double from NumberOf can misplace large amounts or exact
    // halves.
    if (src.vt == VT_CY && IsIntegerType(vt))
        return ToInteger(Number{Number::Signed, RoundCurrency(src.cyVal.int64), 0, 0}, vt, out);
    // Tests the stored integer, so even 0.0001 is true and no rounding comes into it.
    if (src.vt == VT_CY && vt == VT_BOOL) {
        out.vt = VT_BOOL;
        out.boolVal = src.cyVal.int64 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    Number n;
    if (!NumberOf(src, n))
        return DISP_E_TYPEMISMATCH;
    // NumberOf would present a boolean as -1, which NumberTo accepts as a status code, so the pair
    // is refused here.
    if (vt == VT_ERROR && src.vt == VT_BOOL)
        return DISP_E_TYPEMISMATCH;
    return NumberTo(n, vt, out);
}

}  // namespace

extern "C" {

KV_EXPORT HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                      VARTYPE vt) noexcept
{
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    // The target must be a plain type or an array; references, vectors and records are refused
    // before the source is read.
    if ((vt & (VT_BYREF | VT_VECTOR | VT_RESERVED)) || !IsValidVariantType(vt) || (vt & VT_TYPEMASK) == VT_RECORD)
        return DISP_E_BADVARTYPE;
    try {
        // The source is read through a dereferenced copy, so the destination may be the source.
        VARIANT src;
        VariantInit(&src);
        HRESULT hr = VariantCopyInd(&src, pvarSrc);
        if (FAILED(hr))
            return hr;
        VARIANT result;
        VariantInit(&result);
        const Context ctx{VarLocaleFor(lcid), lcid, wFlags, 0};
        hr = Convert(src, vt, ctx, result);
        // Freed before the result is examined, so success and failure both release the copy. The
        // result shares nothing with it, as Convert copies what it keeps.
        VariantClear(&src);
        if (FAILED(hr)) {
            VariantClear(&result);
            return hr;
        }
        // The destination is cleared only after the conversion has succeeded, so a failed
        // conversion leaves its old value in place. If clearing itself fails, the result is
        // released and that error is returned.
        hr = VariantClear(pvargDest);
        if (FAILED(hr)) {
            VariantClear(&result);
            return hr;
        }
        // The bytes are moved, not copied with VariantCopy: ownership of any string or object
        // passes to the destination, so result must not be cleared afterwards.
        std::memcpy(pvargDest, &result, sizeof(VARIANT));
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Nothing may leave a noexcept function, so exceptions from building texts end here as
        // error codes.
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

KV_EXPORT HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                    VARTYPE vt) noexcept
{
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

}  // extern "C"
