/*
 * Converts texts between UTF-16 and the ANSI code page. Both directions share one template, which
 * allocates the target, runs the system conversion and moves the buffer into the caller's
 * CConversionBuffers, so a returned pointer is good only while that list lives. Failures come back
 * as null, an empty text or 0, not as exceptions.
 */
#include "model/TextConversion.h"

#include <kvcom/text.h>

#include <new>
#include <string>

namespace tavrin::model {

// Growing the vector moves the owning pointers, not the arrays, so addresses given out earlier
// stay valid.
char* CConversionBuffers::Keep(std::unique_ptr<char[]> buffer)
{
    narrow_.push_back(std::move(buffer));
    return narrow_.back().get();
}

char16_t* CConversionBuffers::Keep(std::unique_ptr<char16_t[]> buffer)
{
    wide_.push_back(std::move(buffer));
    return wide_.back().get();
}

namespace {

// The zero-terminated text converted by `convert` (source, count, target,
// room) into a new buffer of count + 1 units recorded in `buffers`.
template <class To, class From, class Convert>
const To* ConvertInto(const From* text, CConversionBuffers& buffers, Convert convert) noexcept
{
    if (!text)
        return nullptr;
    const size_t count = std::char_traits<From>::length(text);
    if (count >= size_t(INT32_MAX))
        return nullptr;
    std::unique_ptr<To[]> buffer(new (std::nothrow) To[count + 1]);
    if (!buffer)
        return nullptr;
    // The room passed on leaves out the extra unit, so the terminator fits even after a full
    // conversion; one that fails yields an empty text, not null.
    const int written = count ? convert(text, int(count), buffer.get(), int(count)) : 0;
    buffer[size_t(written > 0 ? written : 0)] = 0;
    try {
        return buffers.Keep(std::move(buffer));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

const char* WideToAnsi(const char16_t* text, CConversionBuffers& buffers) noexcept
{
    return ConvertInto<char>(text, buffers, [](const char16_t* from, int count, char* to, int room) {
        return WideCharToMultiByte(CP_ACP, 0, from, count, to, room, nullptr, nullptr);
    });
}

const char16_t* AnsiToWide(const char* text, CConversionBuffers& buffers) noexcept
{
    return ConvertInto<char16_t>(text, buffers, [](const char* from, int count, char16_t* to, int room) {
        return MultiByteToWideChar(CP_ACP, 0, from, count, to, room);
    });
}

int AnsiLength(std::u16string_view text) noexcept
{
    if (text.empty() || text.size() >= size_t(INT32_MAX))
        return 0;
    // With no target and zero room the call only reports the bytes needed.
    const int needed =
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.data()), int(text.size()), nullptr, 0, nullptr, nullptr);
    return needed > 0 ? needed : 0;
}

}  // namespace tavrin::model
