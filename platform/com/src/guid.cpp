/*
 * Converts GUIDs to and from their braced 38-character text and makes random ones. Two templates
 * do the text work for UTF-16 and byte strings alike: Format writes into a buffer and Parse reads
 * a view. The exported COM calls and the kv helpers wrap these two with argument checks,
 * allocation and error codes. Format does not check for room, so its callers supply 39 characters,
 * which counts the terminator. The one lasting state is a random generator kept per thread.
 */
#include <kvcom/guid.h>
#include <kvcom/variant.h>

#include <cstdio>
#include <random>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

template <class Char>
void Format(const GUID& g, Char* out)
{
    Char* p = out;
    // Emits the highest nibble first and keeps leading zeros, so put(0x1F, 4) writes 001F.
    auto put = [&](uint32_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            *p++ = Char(kHex[(v >> (4 * i)) & 0xF]);
    };
    *p++ = Char('{');
    put(g.Data1, 8);
    *p++ = Char('-');
    put(g.Data2, 4);
    *p++ = Char('-');
    put(g.Data3, 4);
    *p++ = Char('-');
    // The first two bytes of Data4 form the fourth group and the other six the last one, in memory
    // order.
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    *p++ = Char('-');
    for (int i = 2; i < 8; ++i)
        put(g.Data4[i], 2);
    *p++ = Char('}');
    *p = Char(0);
}

// Takes the character as char32_t so that a UTF-16 unit beyond ASCII is compared whole and not cut
// down to something that looks like a digit.
int HexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

template <class View>
bool Parse(View s, GUID& out)
{
    // The length test comes first: it keeps the fixed positions read below inside the view.
    if (s.size() != 38 || s[0] != '{' || s[37] != '}')
        return false;
    static const int kDash[] = {9, 14, 19, 24};
    for (int d : kDash)
        if (s[d] != '-')
            return false;
    auto run = [&](size_t from, int digits, uint32_t& v) {
        v = 0;
        for (int i = 0; i < digits; ++i) {
            int h = HexValue(char32_t(s[from + i]));
            if (h < 0)
                return false;
            v = (v << 4) | uint32_t(h);
        }
        return true;
    };
    // Digits are gathered in a local GUID, so out keeps its old value when a later group turns out
    // to be bad.
    GUID g{};
    uint32_t v = 0;
    if (!run(1, 8, v))
        return false;
    g.Data1 = v;
    if (!run(10, 4, v))
        return false;
    g.Data2 = uint16_t(v);
    if (!run(15, 4, v))
        return false;
    g.Data3 = uint16_t(v);
    for (int i = 0; i < 2; ++i) {
        if (!run(20 + 2 * i, 2, v))
            return false;
        g.Data4[i] = uint8_t(v);
    }
    for (int i = 0; i < 6; ++i) {
        if (!run(25 + 2 * i, 2, v))
            return false;
        g.Data4[2 + i] = uint8_t(v);
    }
    out = g;
    return true;
}

}  // namespace

extern "C" {

HRESULT CoCreateGuid(GUID* pguid) noexcept
{
    if (!pguid)
        return E_INVALIDARG;
    // One generator per thread needs no lock; it is seeded on the thread's first call.
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    uint64_t a = gen(), b = gen();
    std::memcpy(pguid, &a, 8);
    std::memcpy(reinterpret_cast<char*>(pguid) + 8, &b, 8);
    // Version 4, variant 1, as random GUIDs are.
    pguid->Data3 = uint16_t((pguid->Data3 & 0x0FFF) | 0x4000);
    // Keeps the low six bits and sets the top two to 10, so the fourth group starts with 8, 9, A
    // or B.
    pguid->Data4[0] = uint8_t((pguid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) noexcept
{
    if (!lpsz || cchMax < 39)
        return 0;
    Format(rguid, lpsz);
    return 39;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) noexcept
{
    if (!lplpsz)
        return E_INVALIDARG;
    // The caller owns the text and frees it with CoTaskMemFree.
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!p)
        return E_OUTOFMEMORY;
    Format(rclsid, p);
    *lplpsz = p;
    return S_OK;
}

HRESULT StringFromIID(REFIID riid, LPOLESTR* lplpsz) noexcept { return StringFromCLSID(riid, lplpsz); }

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) noexcept
{
    if (!pclsid)
        return E_INVALIDARG;
    // A null text is not an error here: it yields GUID_NULL.
    if (!lpsz) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    // Counting may stop at 64, because Parse refuses a length other than 38 anyway.
    size_t n = 0;
    while (lpsz[n] && n < 64)
        ++n;
    if (!Parse(std::u16string_view(lpsz, n), *pclsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) noexcept
{
    // Same parsing, but a malformed text is reported as E_INVALIDARG instead of CO_E_CLASSSTRING.
    HRESULT hr = CLSIDFromString(lpsz, lpiid);
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

}  // extern "C"

namespace kv {

std::u16string GuidToString(REFGUID g)
{
    char16_t buf[39];
    Format(g, buf);
    // 38 leaves out the terminator that Format wrote.
    return std::u16string(buf, 38);
}

std::string GuidToUtf8(REFGUID g)
{
    char buf[39];
    Format(g, buf);
    return std::string(buf, 38);
}

bool GuidFromString(std::u16string_view text, GUID& out) noexcept { return Parse(text, out); }
bool GuidFromUtf8(std::string_view text, GUID& out) noexcept { return Parse(text, out); }

}  // namespace kv
