/*
 * Each conversion puts its text into a new heap array that the converter keeps in one of two
 * lists, narrow or wide, and hands out a bare pointer. A pointer stays good while the lists grow,
 * since only the owning pointers move, and ends with FreeBuffers or the destructor.
 */
#include "common/StringConverter.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <cstring>

namespace common {

CStringConverter::~CStringConverter() { FreeBuffers(); }

// The size counts the terminator and must be at least 1, because the first element is written
// here.
char* CStringConverter::NewNarrow(size_t size)
{
    m_narrow.push_back(std::make_unique<char[]>(size));
    char* p = m_narrow.back().get();
    p[0] = 0;
    return p;
}

char16_t* CStringConverter::NewWide(size_t size)
{
    m_wide.push_back(std::make_unique<char16_t[]>(size));
    char16_t* p = m_wide.back().get();
    p[0] = 0;
    return p;
}

char* CStringConverter::NarrowOf(const char16_t* text, size_t length)
{
    // One byte is reserved per UTF-16 unit; a text that needs more makes the conversion fail and
    // comes out empty.
    char* out = NewNarrow(length + 1);
    if (WideCharToMultiByte(CP_ACP, 0, text, int(length) + 1, out, int(length) + 1, nullptr, nullptr) == 0)
        out[0] = 0;
    out[length] = 0;
    return out;
}

char* CStringConverter::BstrToNarrow(BSTR text)
{
    if (!text)
        return nullptr;
    // The units are converted together with the BSTR's terminator.
    return NarrowOf(text, SysStringLen(text));
}

char* CStringConverter::ToNarrow(const char16_t* text)
{
    if (!text)
        return nullptr;
    return NarrowOf(text, kv::StrLen(text));
}

char* CStringConverter::CopyNarrow(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* out = NewNarrow(length + 1);
    std::memcpy(out, text, length + 1);
    return out;
}

char16_t* CStringConverter::ToWide(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char16_t* out = NewWide(length + 1);
    if (MultiByteToWideChar(CP_ACP, 0, text, int(length) + 1, out, int(length) + 1) == 0)
        out[0] = 0;
    // When several bytes form one character, the converted terminator already ends the text
    // earlier.
    out[length] = 0;
    return out;
}

void CStringConverter::FreeBuffers() noexcept
{
    m_narrow.clear();
    m_wide.clear();
}

}  // namespace common
