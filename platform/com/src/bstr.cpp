// BSTR: a 4-byte byte count stands before the characters, and two zero bytes
// follow them. The pointer handed out points at the first character.
#include <kvcom/variant.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
// Keeps prefix + text + terminator within what a 32-bit count can describe.
constexpr size_t kMaxBytes = 0x7FFFFFF0u;

uint32_t& ByteCount(BSTR s) noexcept
{
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - kPrefix);
}

// Allocates room for `bytes` bytes of text; copies `src` when given, zeroes otherwise.
BSTR AllocBytes(const void* src, size_t bytes) noexcept
{
    if (bytes > kMaxBytes)
        return nullptr;
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t count = uint32_t(bytes);
    std::memcpy(block, &count, kPrefix);
    char* text = block + kPrefix;
    if (src)
        std::memcpy(text, src, bytes);
    else
        std::memset(text, 0, bytes);
    text[bytes] = 0;
    text[bytes + 1] = 0;
    return reinterpret_cast<BSTR>(text);
}

size_t Length(const OLECHAR* s) noexcept
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

}  // namespace

extern "C" {

KV_EXPORT BSTR SysAllocString(const OLECHAR* psz) noexcept
{
    if (!psz)
        return nullptr;
    return AllocBytes(psz, Length(psz) * sizeof(OLECHAR));
}

KV_EXPORT BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) noexcept
{
    return AllocBytes(strIn, size_t(ui) * sizeof(OLECHAR));
}

KV_EXPORT BSTR SysAllocStringByteLen(const char* psz, UINT len) noexcept { return AllocBytes(psz, len); }

KV_EXPORT int SysReAllocString(BSTR* pbstr, const OLECHAR* psz) noexcept
{
    if (!pbstr)
        return FALSE;
    // The new text may be part of the old string: copy before freeing.
    BSTR fresh = psz ? AllocBytes(psz, Length(psz) * sizeof(OLECHAR)) : nullptr;
    if (psz && !fresh)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

KV_EXPORT int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) noexcept
{
    if (!pbstr)
        return FALSE;
    BSTR fresh = AllocBytes(psz, size_t(len) * sizeof(OLECHAR));
    if (!fresh)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

KV_EXPORT void SysFreeString(BSTR bstrString) noexcept
{
    if (bstrString)
        std::free(reinterpret_cast<char*>(bstrString) - kPrefix);
}

KV_EXPORT UINT SysStringLen(BSTR pbstr) noexcept { return pbstr ? ByteCount(pbstr) / sizeof(OLECHAR) : 0; }

KV_EXPORT UINT SysStringByteLen(BSTR bstr) noexcept { return bstr ? ByteCount(bstr) : 0; }

}  // extern "C"
