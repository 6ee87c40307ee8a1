/*
 * Implements the value objects for whole numbers, real numbers, texts, flags, dates and GUIDs,
 * each offering its value as a variant, an int, a double and a text. A variant put hands text to
 * put_String and converts anything else to the class's own type first, so both ways end in the
 * same typed setter. SaveValue writes a fixed form, and LoadValue must read the same fields in the
 * same order; it stores them only after they have been read and checked. The functions at the end
 * create objects by class ID, list a direct save function for each class and turn an initial text
 * into saved bytes.
 */
#include "DataTypes.h"

#include "Stream.h"

#include "common/CivilDays.h"
#include "common/Guarded.h"
#include "common/Numeric.h"
#include "common/NumberText.h"

#include <kvcom/text.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kvhost {

// Saves into a temporary memory stream and copies out its bytes; `out` is left alone if the save
// fails.
HRESULT SaveToBytes(IData* d, std::vector<BYTE>& out) noexcept
{
    kv::ComPtr<IStream> s;
    HRESULT hr = NewMemoryStream({}, &s);
    if (FAILED(hr) || FAILED(hr = d->Save(s)))
        return hr;
    // The cast holds only while NewMemoryStream hands out a CMemoryStream.
    out = static_cast<CMemoryStream*>(s.Get())->Data();
    return S_OK;
}

HRESULT LoadFromBytes(IData* d, const std::vector<BYTE>& bytes) noexcept
{
    kv::ComPtr<IStream> s;
    HRESULT hr = NewMemoryStream(bytes, &s);
    return FAILED(hr) ? hr : d->Load(s);
}

namespace {

// A null BSTR counts as an empty text, the usual COM convention. The text ends at its first null
// character, whatever length the BSTR carries.
std::u16string Text(BSTR b) { return b ? std::u16string(b, kv::StrLen(b)) : std::u16string(); }

HRESULT OutText(std::u16string_view t, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(t.data(), UINT(t.size()));
    // An empty text still gets an allocated BSTR of length zero, so null here can only mean that
    // memory ran out.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Accepts a decimal number with spaces after it and nothing else behind: "12 " gives 12, "12a"
// fails. v is written only on success.
bool ParseInt(std::u16string_view t, int& v)
{
    std::string a = kv::ToUtf8(t);
    char* end = nullptr;
    // strtoll reports overflow only through errno and never clears it, so an old error would make
    // a good number fail.
    errno = 0;
    long long x = std::strtoll(a.c_str(), &end, 10);
    while (end && *end == ' ')
        ++end;
    // The number is read in 64 bits and then held to the int range: "3000000000" parses but is
    // refused here.
    if (a.empty() || !end || *end || errno || x < INT32_MIN || x > INT32_MAX)
        return false;
    v = int(x);
    return true;
}

// Marks the result as known even when the text is no number, so a caller that keeps it need not
// parse the same text again. `ok` tells whether the text was a number, `written` whether there is
// a value to hand out.
CStringData::TextNumber ReadReal(std::u16string_view t)
{
    const common::STextNumber n = common::ReadTextNumber(t);
    CStringData::TextNumber r;
    r.known = true;
    r.ok = n.ok;
    r.written = n.written;
    r.value = n.value;
    return r;
}

// v is set as ParseDouble sets it, on failure too.
bool ParseReal(std::u16string_view t, double& v)
{
    const CStringData::TextNumber r = ReadReal(t);
    if (r.written)
        v = r.value;
    return r.ok;
}

// A variant converted to the wanted type; DISP_E_TYPEMISMATCH when it cannot be.
HRESULT Coerce(const VARIANT& in, VARTYPE vt, kv::Variant& out) noexcept
{
    return VariantChangeType(&out, &in, 0, vt);
}

// A put of Value: text goes through put_String, anything else is converted
// to `vt` (DISP_E_TYPEMISMATCH when it cannot be) and handed to `put`.
template <class Data, class Put>
HRESULT PutVariant(Data* d, const VARIANT& v, VARTYPE vt, Put&& put) noexcept
{
    // Text skips the variant conversion, so it follows the class's own parsing rules rather than
    // those of OLE automation.
    if (v.vt == VT_BSTR)
        return d->put_String(v.bstrVal);
    kv::Variant x;
    HRESULT hr = Coerce(v, vt, x);
    return FAILED(hr) ? hr : put(x);
}

// *out = a variant holding no resources (a number or a flag).
HRESULT OutVariant(VARIANT* out, kv::Variant v) noexcept { return common::Out(out, v.Detach()); }

// A value read whole into `field`, which keeps its value on failure.
template <class T>
HRESULT ReadInto(IStream* s, T& field) noexcept
{
    T v{};
    HRESULT hr = ReadValue(s, v);
    if (SUCCEEDED(hr))
        field = v;
    return hr;
}

}  // namespace

// ---- IntegerData ----------------------------------------------------------
HRESULT CIntegerData::get_Value(VARIANT* v) noexcept { return OutVariant(v, LONG(m_value)); }
HRESULT CIntegerData::put_Value(VARIANT v) noexcept
{
    return PutVariant(this, v, VT_I4, [this](const VARIANT& x) { return put_Int(x.lVal); });
}
HRESULT CIntegerData::get_Int(int* v) noexcept { return common::Out(v, m_value); }
HRESULT CIntegerData::put_Int(int v) noexcept { return Assign(m_value, v); }
HRESULT CIntegerData::get_Double(double* v) noexcept { return common::Out(v, m_value); }
HRESULT CIntegerData::put_Double(double v) noexcept
{
    // The range is tested before rounding, because lround gives no defined result for a value that
    // does not fit. Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    if (!std::isfinite(v) || v < INT32_MIN || v > INT32_MAX)
        return DISP_E_OVERFLOW;
    return put_Int(int(std::lround(v)));
}
HRESULT CIntegerData::get_String(BSTR* v) noexcept { return OutText(kv::FromUtf8(std::to_string(m_value)), v); }
HRESULT CIntegerData::put_String(BSTR v) noexcept
{
    int x = 0;
    if (!ParseInt(Text(v), x))
        return DISP_E_TYPEMISMATCH;
    return put_Int(x);
}
void CIntegerData::SaveValue(common::ByteWriter& w) const { w.I32(int32_t(m_value)); }
HRESULT CIntegerData::LoadValue(IStream* s) noexcept { return ReadInto(s, m_value); }

// ---- DoubleData -----------------------------------------------------------
double CDoubleData::Rounded(double v) const noexcept
{
    return common::KeptAtDecimals(v, m_decimals);
}
HRESULT CDoubleData::get_Value(VARIANT* v) noexcept { return OutVariant(v, m_value); }
HRESULT CDoubleData::put_Value(VARIANT v) noexcept
{
    return PutVariant(this, v, VT_R8, [this](const VARIANT& x) { return put_Double(x.dblVal); });
}
HRESULT CDoubleData::get_Int(int* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    // Two comparisons are enough here: put_Double and LoadValue let in finite numbers only, and a
    // NaN would pass both.
    if (m_value < INT32_MIN || m_value > INT32_MAX)
        return DISP_E_OVERFLOW;
    *v = int(std::lround(m_value));
    return S_OK;
}
HRESULT CDoubleData::put_Int(int v) noexcept { return put_Double(v); }
HRESULT CDoubleData::get_Double(double* v) noexcept { return common::Out(v, m_value); }
HRESULT CDoubleData::put_Double(double v) noexcept
{
    if (!std::isfinite(v))
        return DISP_E_OVERFLOW;
    // The value is rounded before it is compared and stored, so what the object holds, shows and
    // saves is already at its kept decimals.
    return Assign(m_value, Rounded(v));
}
// Picks one of three ways to write the number, then swaps the point for the user's decimal
// separator. With the value 1234.5 and a comma as separator, two display decimals give "1234,50"
// and a setting of -1 gives "1234,5".
HRESULT CDoubleData::get_String(BSTR* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    // Long enough for "%.15f" of the largest double.
    char buf[400];
    std::to_chars_result r{};
    // A negative setting means no fixed number of decimals. Minus zero is kept out of the
    // whole-number branch, where the integer conversion would lose its sign; the general form
    // writes it as "-0". From 10^15 on, 15 digits no longer suffice and the general form turns to
    // an exponent, so the integer shortcut stops there.
    if (m_display >= 0) {
        // What printf's "%.*f" writes.
        r = std::to_chars(buf, buf + sizeof buf, m_value, std::chars_format::fixed, m_display);
    } else if (m_value == std::trunc(m_value) && std::fabs(m_value) < 1e15 &&
               (m_value != 0 || !std::signbit(m_value))) {
        // A whole number below 10^15: "%.15g" writes its digits alone.
        r = std::to_chars(buf, buf + sizeof buf, int64_t(m_value));
    } else {
        // Every digit kept, without trailing zeros: what printf's "%.15g"
        // writes, without the C library's formatting machinery.
        r = std::to_chars(buf, buf + sizeof buf, m_value, std::chars_format::general, 15);
    }
    const size_t length = size_t(r.ptr - buf);
    // The user's separator is looked up only for a text that has a decimal point.
    const char* point = std::find(buf, r.ptr, '.');
    const char16_t sep = point != r.ptr ? kv::UserNumberLocale().decimalSeparator : u'.';
    *v = SysAllocStringLen(nullptr, UINT(length));
    if (!*v)
        return E_OUTOFMEMORY;
    // The BSTR was allocated without text, so each character has to be filled in. The buffer holds
    // plain ASCII, so widening a char gives the right UTF-16 unit.
    for (size_t i = 0; i < length; ++i)
        (*v)[i] = buf[i] == '.' ? sep : char16_t(buf[i]);
    return S_OK;
}
HRESULT CDoubleData::put_String(BSTR v) noexcept
{
    double x = 0;
    if (!ParseReal(Text(v), x))
        return DISP_E_TYPEMISMATCH;
    return put_Double(x);
}
HRESULT CDoubleData::GetFlags(int* f) noexcept { return common::Out(f, m_flags); }
HRESULT CDoubleData::SetFlags(int f) noexcept
{
    m_site.Count();
    m_flags = f;
    return S_OK;
}
HRESULT CDoubleData::GetDisplayDecimals(int* d) noexcept { return common::Out(d, m_display); }
// Changes only how get_String writes the number, never the number itself; SetDecimals is the one
// that changes the value.
HRESULT CDoubleData::SetDisplayDecimals(int d) noexcept
{
    if (d < -1 || d > 15)
        return E_INVALIDARG;
    // Told to no one: the text shows it, so it is counted.
    m_site.Count();
    m_display = d;
    return S_OK;
}
HRESULT CDoubleData::GetDecimals(int* d) noexcept { return common::Out(d, m_decimals); }
HRESULT CDoubleData::SetDecimals(int d) noexcept
{
    if (d < -1 || d > 15)
        return E_INVALIDARG;
    m_site.Count();
    m_decimals = d;
    // The value already held is rounded again at once. Digits dropped by a smaller setting are
    // gone from m_value, and a larger setting later does not bring them back.
    return Assign(m_value, Rounded(m_value));
}
void CDoubleData::SaveValue(common::ByteWriter& w) const
{
    // The four fields in one piece: a plan writes many of these.
    w.PutLaid<common::kNumberFormBytes>([&](uint8_t* out) {
        common::PutNumberForm(out, m_value, int32_t(m_display), int32_t(m_decimals), int32_t(m_flags));
    });
}
HRESULT CDoubleData::LoadValue(IStream* s) noexcept
{
    double v = 0;
    int32_t display = 0, decimals = 0, flags = 0;
    HRESULT hr;
    if (FAILED(hr = ReadValue(s, v)) || FAILED(hr = ReadValue(s, display)) || FAILED(hr = ReadValue(s, decimals)) ||
        FAILED(hr = ReadValue(s, flags)))
        return hr;
    // Holds the stream to the limits that put_Double, SetDisplayDecimals and SetDecimals enforce.
    // The display setting must be at most 15 for get_String's buffer to be long enough.
    if (!std::isfinite(v) || display < -1 || display > 15 || decimals < -1 || decimals > 15)
        return STG_E_DOCFILECORRUPT;
    m_value = v;
    m_display = display;
    m_decimals = decimals;
    m_flags = flags;
    return S_OK;
}

// ---- StringData -----------------------------------------------------------
HRESULT CStringData::get_Value(VARIANT* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    VariantInit(v);
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocStringLen(m_value.data(), UINT(m_value.size()));
    return v->bstrVal ? S_OK : E_OUTOFMEMORY;
}
HRESULT CStringData::put_Value(VARIANT v) noexcept
{
    return PutVariant(this, v, VT_BSTR, [this](const VARIANT& x) { return put_String(x.bstrVal); });
}
HRESULT CStringData::get_Int(int* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    return ParseInt(m_value, *v) ? S_OK : DISP_E_TYPEMISMATCH;
}
HRESULT CStringData::put_Int(int v) noexcept { return SetText(kv::FromUtf8(std::to_string(v))); }
HRESULT CStringData::get_Double(double* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    // The text is parsed at the first request and the outcome kept, failure included, so repeated
    // reads of an unchanged text cost no parsing.
    if (!m_number.known)
        m_number = ReadReal(m_value);
    // The value is handed out before the verdict, so *v may be set even when the call returns
    // DISP_E_TYPEMISMATCH.
    if (m_number.written)
        *v = m_number.value;
    return m_number.ok ? S_OK : DISP_E_TYPEMISMATCH;
}
HRESULT CStringData::put_Double(double v) noexcept
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::u16string t = kv::FromUtf8(buf);
    char16_t sep = kv::UserNumberLocale().decimalSeparator;
    // snprintf's point becomes the user's separator, so a number put here reads as the user would
    // type it: 0.5 is stored as "0,5" where the separator is a comma.
    for (auto& c : t)
        if (c == u'.')
            c = sep;
    return SetText(std::move(t));
}
HRESULT CStringData::get_String(BSTR* v) noexcept { return OutText(m_value, v); }
// Lends a pointer into the object's own text without copying. The caller must not free it or use
// it after the text changes, and must go by the length, as an empty text gives a null pointer and
// 0.
HRESULT CStringData::ViewText(LPCOLESTR* ppszText, UINT* pcchText) noexcept
{
    if (!ppszText || !pcchText)
        return E_INVALIDARG;
    *ppszText = m_value.empty() ? nullptr : m_value.data();
    *pcchText = UINT(m_value.size());
    return S_OK;
}
HRESULT CStringData::put_String(BSTR v) noexcept
{
    // Copying the text may throw, and an exception leaving a noexcept method would end the
    // process.
    return common::Guarded([&] {
        return SetText(Text(v));
    }, E_OUTOFMEMORY);
}
void CStringData::SaveValue(common::ByteWriter& w) const { w.Text(m_value); }
HRESULT CStringData::LoadValue(IStream* s) noexcept
{
    std::u16string t;
    HRESULT hr = ReadText(s, t);
    if (SUCCEEDED(hr)) {
        m_value = std::move(t);
        // This path stores the text without SetText, so the number parsed from the former text has
        // to be dropped here; otherwise get_Double would go on returning it.
        m_number.known = false;
    }
    return hr;
}

// ---- BooleanData ----------------------------------------------------------
HRESULT CBooleanData::get_Value(VARIANT* v) noexcept { return OutVariant(v, m_value); }
HRESULT CBooleanData::put_Value(VARIANT v) noexcept
{
    return PutVariant(this, v, VT_BOOL,
                      [this](const VARIANT& x) { return Assign(m_value, x.boolVal != VARIANT_FALSE); });
}
HRESULT CBooleanData::get_Int(int* v) noexcept { return common::Out(v, m_value ? 1 : 0); }
HRESULT CBooleanData::put_Int(int v) noexcept { return Assign(m_value, v != 0); }
HRESULT CBooleanData::get_Double(double* v) noexcept { return common::Out(v, m_value ? 1 : 0); }
HRESULT CBooleanData::put_Double(double v) noexcept { return Assign(m_value, v != 0); }
// These words are fixed and do not follow the user's language. put_String reads them back, along
// with 1, 0, true and false.
HRESULT CBooleanData::get_String(BSTR* v) noexcept { return OutText(m_value ? u"Да" : u"Нет", v); }
HRESULT CBooleanData::put_String(BSTR v) noexcept
{
    std::u16string t = Text(v);
    if (kv::EqualsNoCase(t, u"Да") || t == u"1" || kv::EqualsNoCase(t, u"true"))
        return Assign(m_value, true);
    // An empty text, and so a null BSTR, means false rather than an error.
    if (kv::EqualsNoCase(t, u"Нет") || t == u"0" || kv::EqualsNoCase(t, u"false") || t.empty())
        return Assign(m_value, false);
    return DISP_E_TYPEMISMATCH;
}
void CBooleanData::SaveValue(common::ByteWriter& w) const { w.U8(m_value ? 1 : 0); }
HRESULT CBooleanData::LoadValue(IStream* s) noexcept
{
    BYTE b = 0;
    HRESULT hr = ReadValue(s, b);
    if (FAILED(hr))
        return hr;
    // SaveValue writes only 0 or 1, so any other byte means a damaged stream.
    if (b > 1)
        return STG_E_DOCFILECORRUPT;
    m_value = b == 1;
    return S_OK;
}

// ---- DateTimeData ---------------------------------------------------------
bool CDateTimeData::Valid(const SYSTEMTIME& t) noexcept
{
    return common::IsValidCivilDate(t.wYear, t.wMonth, t.wDay) && t.wHour <= 23 && t.wMinute <= 59 &&
           t.wSecond <= 59 && t.wMilliseconds <= 999;
}
WORD CDateTimeData::KeptDayOfWeek(const SYSTEMTIME& t) noexcept
{
    // The weekday of the date's OLE date (0 Sunday .. 6 Saturday). A year
    // before 100 has none, and keeps the weekday of OLE day 0, 30 December
    // 1899, a Saturday.
    if (t.wYear < 100)
        return 6;
    return WORD(common::WeekdaySundayFirst(common::DaysFromCivil(t.wYear, t.wMonth, t.wDay)));
}
HRESULT CDateTimeData::GetValue(SYSTEMTIME* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    if (!m_set) {
        *v = SYSTEMTIME{};
        return S_FALSE;
    }
    *v = m_value;
    return S_OK;
}
HRESULT CDateTimeData::SetValue(SYSTEMTIME v) noexcept
{
    if (v.wYear == 0)  // the all-zero record means "not set", as the job line keeps it
        return Reset();
    if (!Valid(v))
        return E_INVALIDARG;
    // The caller's weekday is replaced before the comparison below, so the same date passed with a
    // wrong weekday does not count as a change.
    v.wDayOfWeek = KeptDayOfWeek(v);
    // SYSTEMTIME is eight 16-bit fields with no gaps, so comparing its bytes compares the fields.
    // Changed is called only when the stored state really differs.
    if (!m_set || std::memcmp(&v, &m_value, sizeof v) != 0) {
        m_value = v;
        m_set = true;
        Changed();
    }
    return S_OK;
}
// The answer is the number in the HRESULT: 1 when a date is set, 0 when not. SUCCEEDED holds for
// both, so a caller has to look at the number itself.
HRESULT CDateTimeData::IsSet() noexcept { return m_set ? 1 : 0; }
HRESULT CDateTimeData::Reset() noexcept
{
    if (m_set) {
        // The record is zeroed along with the mark, so an unset date never carries leftovers of
        // the old one into its saved form.
        m_set = false;
        m_value = SYSTEMTIME{};
        Changed();
    }
    return S_OK;
}
HRESULT CDateTimeData::GetStyle(int* s) noexcept { return common::Out(s, m_style); }
HRESULT CDateTimeData::SetStyle(int s) noexcept
{
    if (s < DTF_DATE || s > DTF_TIME)
        return E_INVALIDARG;
    m_style = s;
    return S_OK;
}
HRESULT CDateTimeData::Part(int* out, WORD v) noexcept { return common::Out(out, m_set ? v : 0); }
HRESULT CDateTimeData::SetPart(WORD SYSTEMTIME::*field, int v) noexcept
{
    // Checked before the cast, which keeps only 16 bits: 65537 would otherwise arrive as 1. The
    // limits of the field itself are left to SetValue.
    if (v < 0 || v > 9999)
        return E_INVALIDARG;
    // An unset date starts from 1 January 2000, 00:00, so setting one part gives a whole date.
    // Each step must be valid by itself: with 31 January held, setting the month to 2 is refused,
    // so the day has to be lowered first.
    SYSTEMTIME t = m_set ? m_value : SYSTEMTIME{2000, 1, 0, 1, 0, 0, 0, 0};
    t.*field = WORD(v);
    return SetValue(t);
}
HRESULT CDateTimeData::get_IsSet(VARIANT_BOOL* v) noexcept
{
    return common::Out(v, m_set ? VARIANT_TRUE : VARIANT_FALSE);
}
HRESULT CDateTimeData::get_Date(DATE* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    *v = 0;
    // Zero is also the number of a real day, 30 December 1899, so only S_FALSE tells that no date
    // is set.
    if (!m_set)
        return S_FALSE;
    return SystemTimeToVariantTime(&m_value, v) ? S_OK : E_FAIL;
}
HRESULT CDateTimeData::put_Date(DATE v) noexcept
{
    SYSTEMTIME t{};
    // VariantTimeToSystemTime takes a day number with the time as its fraction: 36526.75 is 1
    // January 2000, 18:00.
    if (!std::isfinite(v) || !VariantTimeToSystemTime(v, &t))
        return E_INVALIDARG;
    return SetValue(t);
}
HRESULT CDateTimeData::get_Value(VARIANT* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    VariantInit(v);
    if (!m_set)
        return S_OK;  // VT_EMPTY: no date
    v->vt = VT_DATE;
    return get_Date(&v->date);
}
HRESULT CDateTimeData::put_Value(VARIANT v) noexcept
{
    // Handled before PutVariant, which would try to convert an empty variant into a date; here it
    // clears the date, matching what get_Value returns for an unset one.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return Reset();
    return PutVariant(this, v, VT_DATE, [this](const VARIANT& x) { return put_Date(x.date); });
}
HRESULT CDateTimeData::get_Int(int* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    DATE d = 0;
    // The result code is not needed: get_Date stores 0 first, so an unset date reads as 0. The
    // floor then drops the time of day, so 36526.75 gives 36526.
    get_Date(&d);
    *v = int(std::floor(d));
    return S_OK;
}
HRESULT CDateTimeData::put_Int(int v) noexcept { return put_Date(v); }
HRESULT CDateTimeData::get_Double(double* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    get_Date(v);
    return S_OK;
}
HRESULT CDateTimeData::put_Double(double v) noexcept { return put_Date(v); }
HRESULT CDateTimeData::get_String(BSTR* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    // An unset date is an empty text, which put_String takes back as a reset.
    if (!m_set)
        return OutText(u"", v);
    char buf[40];
    const SYSTEMTIME& t = m_value;
    if (m_style == DTF_TIME)
        std::snprintf(buf, sizeof buf, "%02u:%02u", t.wHour, t.wMinute);
    else if (m_style == DTF_DATE_TIME)
        std::snprintf(buf, sizeof buf, "%02u.%02u.%04u %02u:%02u", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute);
    else
        std::snprintf(buf, sizeof buf, "%02u.%02u.%04u", t.wDay, t.wMonth, t.wYear);
    return OutText(kv::FromUtf8(buf), v);
}
// Takes day, month and year, with or without hours and minutes, whatever the style is. An empty
// text clears the date, and seconds are always stored as zero.
HRESULT CDateTimeData::put_String(BSTR v) noexcept
{
    std::string a = kv::ToUtf8(Text(v));
    if (a.empty())
        return Reset();
    unsigned d = 0, m = 0, y = 0, h = 0, mi = 0;
    int n = 0;
    SYSTEMTIME t{};
    // %n stores how many characters were used and is not counted in sscanf's result. Comparing it
    // with the length refuses trailing text: "05.03.2024 14:30" uses all 16 characters, while one
    // more letter fails both patterns.
    if (std::sscanf(a.c_str(), "%2u.%2u.%4u %2u:%2u%n", &d, &m, &y, &h, &mi, &n) == 5 && size_t(n) == a.size()) {
    } else if (std::sscanf(a.c_str(), "%2u.%2u.%4u%n", &d, &m, &y, &n) == 3 && size_t(n) == a.size()) {
        h = mi = 0;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    t.wDay = WORD(d);
    t.wMonth = WORD(m);
    t.wYear = WORD(y);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    // SetValue would refuse a bad date too, but with E_INVALIDARG. Checking here lets a text such
    // as "31.02.2024" fail with the same code as one that is no date at all.
    if (!Valid(t))
        return DISP_E_TYPEMISMATCH;
    return SetValue(t);
}
HRESULT CDateTimeData::GetFormat(BSTR* f) noexcept
{
    return OutText(m_style == DTF_TIME        ? u"HH:mm"
                   : m_style == DTF_DATE_TIME ? u"dd.MM.yyyy HH:mm"
                                              : u"dd.MM.yyyy",
                   f);
}
void CDateTimeData::SaveValue(common::ByteWriter& w) const
{
    // The mark, the date's eight fields in order and the style in one piece.
    w.PutLaid<common::kDateFormBytes>(
        [&](uint8_t* out) { common::PutDateForm(out, m_set, m_value, int32_t(m_style)); });
}
HRESULT CDateTimeData::LoadValue(IStream* s) noexcept
{
    BYTE set = 0;
    WORD f[8] = {};
    int32_t style = 0;
    HRESULT hr = ReadValue(s, set);
    // After a failed read the loop runs on without reading, so hr keeps the first error.
    for (WORD& w : f)
        if (SUCCEEDED(hr))
            hr = ReadValue(s, w);
    if (SUCCEEDED(hr))
        hr = ReadValue(s, style);
    if (FAILED(hr))
        return hr;
    SYSTEMTIME t{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    // The date fields are checked only when the mark says a date is set. Without the mark they are
    // read to reach the style and then dropped, so an unset date always holds a zero record.
    if (set > 1 || (set && !Valid(t)) || style < DTF_DATE || style > DTF_TIME)
        return STG_E_DOCFILECORRUPT;
    m_set = set == 1;
    m_value = m_set ? t : SYSTEMTIME{};
    m_style = style;
    return S_OK;
}

// ---- GuidData -------------------------------------------------------------
HRESULT CGuidData::GetGUID(GUID* v) noexcept { return common::Out(v, m_value); }
HRESULT CGuidData::SetGUID(GUID v) noexcept { return Assign(m_value, v); }
HRESULT CGuidData::get_Value(VARIANT* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    VariantInit(v);
    v->vt = VT_BSTR;
    return get_String(&v->bstrVal);
}
HRESULT CGuidData::put_Value(VARIANT v) noexcept
{
    return PutVariant(this, v, VT_BSTR, [this](const VARIANT& x) { return put_String(x.bstrVal); });
}
// A GUID has no numeric value, so the number only tells whether one is present: 0 for GUID_NULL, 1
// for any other. Putting a number is refused, since it could not name a GUID.
HRESULT CGuidData::get_Int(int* v) noexcept { return common::Out(v, m_value == GUID_NULL ? 0 : 1); }
HRESULT CGuidData::put_Int(int) noexcept { return DISP_E_TYPEMISMATCH; }
HRESULT CGuidData::get_Double(double* v) noexcept { return common::Out(v, m_value == GUID_NULL ? 0 : 1); }
HRESULT CGuidData::put_Double(double) noexcept { return DISP_E_TYPEMISMATCH; }
HRESULT CGuidData::get_String(BSTR* v) noexcept { return OutText(kv::GuidToString(m_value), v); }
HRESULT CGuidData::put_String(BSTR v) noexcept
{
    std::u16string t = Text(v);
    // An empty text clears the value instead of failing as a malformed GUID.
    if (t.empty())
        return SetGUID(GUID_NULL);
    GUID g{};
    if (!kv::GuidFromString(t, g))
        return DISP_E_TYPEMISMATCH;
    return SetGUID(g);
}
void CGuidData::SaveValue(common::ByteWriter& w) const { w.Guid(m_value); }
HRESULT CGuidData::LoadValue(IStream* s) noexcept { return ReadInto(s, m_value); }

// ---------------------------------------------------------------------------
namespace {
// The new object's one reference passes to the caller through `out`, which is left untouched on
// failure.
template <class T>
HRESULT Make(_IData** out) noexcept
{
    T* p = nullptr;
    HRESULT hr = kv::CreateObject(&p);
    if (SUCCEEDED(hr))
        *out = static_cast<_IData*>(p);
    return hr;
}
}  // namespace

// Maps a class ID to a new object holding its default value. `out` is nulled first, so a caller
// sees no stale pointer when the class ID is not one of these six.
HRESULT CreateBasicData(REFCLSID clsid, _IData** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid == CLSID_IntegerData)
        return Make<CIntegerData>(out);
    if (clsid == CLSID_DoubleData)
        return Make<CDoubleData>(out);
    if (clsid == CLSID_StringData)
        return Make<CStringData>(out);
    if (clsid == CLSID_BooleanData)
        return Make<CBooleanData>(out);
    if (clsid == CLSID_DateTimeData)
        return Make<CDateTimeData>(out);
    if (clsid == CLSID_GuidData)
        return Make<CGuidData>(out);
    return REGDB_E_CLASSNOTREG;
}

namespace {
// The untyped pointer must be the _IData face of an object whose class is exactly T. The cast goes
// through _IData first because T may hold that base at an offset, and going straight to T would
// miss it.
template <class T>
void SaveDirect(const void* data, common::ByteWriter& w)
{
    static_cast<const T*>(static_cast<const _IData*>(data))->SaveForm(w);
}

// The table an object of T shows first in its _IData face (null without memory).
template <class T>
const void* DataTableOf() noexcept
{
    T* p = nullptr;
    if (FAILED(kv::CreateObject(&p)))
        return nullptr;
    const void* table = nullptr;
    // Copies the pointer at the start of the _IData face, which with the usual C++ object layout
    // is the class's virtual table. All objects of T share that table and it outlives this one, so
    // the pointer stays good after the Release below.
    std::memcpy(&table, static_cast<const _IData*>(p), sizeof table);
    static_cast<_IData*>(p)->Release();
    return table;
}

// Ties together a class's table, its class ID and the save function for exactly that class;
// pairing them from one T keeps them from being mixed up.
template <class T>
common::DirectDataSave DirectSaveOf() noexcept
{
    return {DataTableOf<T>(), T::kClsid, &SaveDirect<T>};
}
}  // namespace

std::span<const common::DirectDataSave> BasicDataDirectSaves() noexcept
{
    // Numbers and texts first: a plan's cells hold them most.
    static const common::DirectDataSave saves[] = {
        DirectSaveOf<CDoubleData>(),  DirectSaveOf<CStringData>(),   DirectSaveOf<CDateTimeData>(),
        DirectSaveOf<CIntegerData>(), DirectSaveOf<CBooleanData>(), DirectSaveOf<CGuidData>(),
    };
    // The array is static, built at the first call and kept for the life of the process, so the
    // returned span stays valid and needs no freeing.
    return saves;
}

// Gives the bytes that a new object of the class would save after being given `text`, so a
// starting value goes through the same parsing and format as any other. A text the class cannot
// read fails with put_String's code and leaves `out` unchanged.
HRESULT InitialValueBytes(REFCLSID clsid, std::u16string_view text, std::vector<BYTE>& out) noexcept
{
    kv::ComPtr<_IData> d;
    HRESULT hr = CreateBasicData(clsid, &d);
    if (FAILED(hr))
        return hr;
    // An empty text keeps the class's default. Passing it on would fail for numbers, as ParseInt
    // refuses an empty text.
    if (!text.empty()) {
        kv::Bstr b(text);
        if (FAILED(hr = d->put_String(b.Get())))
            return hr;
    }
    kv::ComPtr<IData> data;
    if (FAILED(hr = d->QueryInterface(IID_IData, data.PutVoid())))
        return hr;
    return SaveToBytes(data, out);
}

}  // namespace kvhost
