// GUIDs: the record, compile-time construction from the registry text form,
// comparison and the text conversions.
#pragma once

#include <kvcom/types.h>

#include <cstring>
#include <functional>

// The fields take 4 + 2 + 2 + 8 bytes with no padding, which lets the comparisons and the hash
// below work on the raw 16 bytes.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID keeps its stored size");

// These are aliases of one type, so overloads cannot tell them apart, and the std::hash
// specialization serves them all.
typedef GUID IID;
typedef GUID CLSID;
typedef GUID CATID;
typedef GUID FMTID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const CATID& REFCATID;
typedef GUID* LPGUID;
typedef CLSID* LPCLSID;

inline bool operator==(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) noexcept { return !(a == b); }
// Orders by bytes in memory, not by text: on a little-endian machine a Data1 of 0x100 (bytes 00 01
// 00 00) sorts before 0x1 (01 00 00 00). Use it for keyed containers, not for display order.
inline bool operator<(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) noexcept { return a == b; }
inline BOOL IsEqualIID(REFIID a, REFIID b) noexcept { return a == b; }
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) noexcept { return a == b; }

namespace kv {

namespace detail {
// Reaching the throw during constant evaluation makes the expression ill-formed, so a bad digit
// stops the build.
constexpr uint32_t HexDigit(char c)
{
    return (c >= '0' && c <= '9')   ? uint32_t(c - '0')
           : (c >= 'a' && c <= 'f') ? uint32_t(c - 'a' + 10)
           : (c >= 'A' && c <= 'F') ? uint32_t(c - 'A' + 10)
                                    : throw "bad hex digit in GUID";
}
// Reads n digits, highest first: "1A" gives 1, then 1 * 16 + 10 = 26. The result holds at most 8
// digits.
constexpr uint32_t HexRun(const char* s, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 4) | HexDigit(s[i]);
    return v;
}
}  // namespace detail

// Builds a GUID from "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without
// braces, at compile time.
template <size_t N>
constexpr GUID MakeGuid(const char (&text)[N])
{
    // N includes the terminating null, hence 37 and 39.
    static_assert(N == 37 || N == 39, "GUID text has 36 characters, 38 with braces");
    const char* s = N == 39 ? text + 1 : text;
    GUID g{};
    // The fixed offsets step over the hyphens at 8, 13, 18 and 23.
    g.Data1 = detail::HexRun(s, 8);
    g.Data2 = uint16_t(detail::HexRun(s + 9, 4));
    g.Data3 = uint16_t(detail::HexRun(s + 14, 4));
    g.Data4[0] = uint8_t(detail::HexRun(s + 19, 2));
    g.Data4[1] = uint8_t(detail::HexRun(s + 21, 2));
    // The last 12 digits fill Data4[2] to Data4[7], from offsets 24, 26 and so on up to 34.
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = uint8_t(detail::HexRun(s + 24 + 2 * i, 2));
    return g;
}

}  // namespace kv

template <>
struct std::hash<GUID> {
    size_t operator()(const GUID& g) const noexcept
    {
        uint64_t a, b;
        // Copying avoids reading the struct through a uint64_t pointer, which alignment and
        // aliasing rules forbid.
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        // Multiplication binds tighter than XOR, so only the first half is scaled before b is
        // mixed in. Equal GUIDs have equal bytes and so equal hashes.
        return size_t(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};

inline constexpr GUID GUID_NULL{};
inline constexpr GUID CLSID_NULL{};
inline constexpr GUID IID_NULL{};

// Text forms: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
extern "C" {
KV_EXPORT HRESULT CoCreateGuid(GUID* pguid) noexcept;
// cchMax counts the terminating null, so the 38-character form needs 39.
KV_EXPORT int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) noexcept;
KV_EXPORT HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) noexcept;
KV_EXPORT HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) noexcept;
KV_EXPORT HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) noexcept;
KV_EXPORT HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) noexcept;
}

#include <string>

namespace kv {
// The 38-character text form as UTF-16 and as UTF-8.
KV_EXPORT std::u16string GuidToString(REFGUID g);
KV_EXPORT std::string GuidToUtf8(REFGUID g);
// Parses the text form (braces required, letter case ignored); false when malformed.
KV_EXPORT bool GuidFromString(std::u16string_view text, GUID& out) noexcept;
KV_EXPORT bool GuidFromUtf8(std::string_view text, GUID& out) noexcept;
}  // namespace kv
