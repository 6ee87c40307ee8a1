// Converts between UTF-16 and the ANSI code page and owns every buffer it
// hands out, so that one operation can use many converted texts and free
// them all at once.
#pragma once

#include <kvcom/types.h>

#include <memory>
#include <vector>

namespace common {

class CStringConverter {
public:
    CStringConverter() = default;
    ~CStringConverter();
    CStringConverter(const CStringConverter&) = delete;
    CStringConverter& operator=(const CStringConverter&) = delete;

    // Each answers null for a null input (and keeps nothing); a failed
    // conversion still answers a buffer, holding the empty text.
    char* BstrToNarrow(BSTR text);
    char* ToNarrow(const char16_t* text);
    char* CopyNarrow(const char* text);
    char16_t* ToWide(const char* text);

    void FreeBuffers() noexcept;

    size_t NarrowCount() const noexcept { return m_narrow.size(); }
    size_t WideCount() const noexcept { return m_wide.size(); }

private:
    char* NewNarrow(size_t size);
    char16_t* NewWide(size_t size);
    // The `length` units of text and the terminator after them, converted together.
    char* NarrowOf(const char16_t* text, size_t length);

    std::vector<std::unique_ptr<char[]>> m_narrow;
    std::vector<std::unique_ptr<char16_t[]>> m_wide;
};

}  // namespace common
