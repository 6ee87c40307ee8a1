#include "model/TextConversion.h"

#include <kvcom/text.h>

#include <new>
#include <string>

namespace tavrin::model {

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

const char* WideToAnsi(const char16_t* text, CConversionBuffers& buffers) noexcept
{
    if (!text)
        return nullptr;
    const size_t count = std::char_traits<char16_t>::length(text);
    if (count >= size_t(INT32_MAX))
        return nullptr;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[count + 1]);
    if (!buffer)
        return nullptr;
    const int written = count ? WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text), int(count),
                                                    buffer.get(), int(count), nullptr, nullptr)
                              : 0;
    buffer[size_t(written > 0 ? written : 0)] = 0;
    try {
        return buffers.Keep(std::move(buffer));
    } catch (...) {
        return nullptr;
    }
}

const char16_t* AnsiToWide(const char* text, CConversionBuffers& buffers) noexcept
{
    if (!text)
        return nullptr;
    const size_t count = std::char_traits<char>::length(text);
    if (count >= size_t(INT32_MAX))
        return nullptr;
    std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[count + 1]);
    if (!buffer)
        return nullptr;
    const int written =
        count ? MultiByteToWideChar(CP_ACP, 0, text, int(count), reinterpret_cast<LPWSTR>(buffer.get()), int(count))
              : 0;
    buffer[size_t(written > 0 ? written : 0)] = 0;
    try {
        return buffers.Keep(std::move(buffer));
    } catch (...) {
        return nullptr;
    }
}

int AnsiLength(std::u16string_view text) noexcept
{
    if (text.empty() || text.size() >= size_t(INT32_MAX))
        return 0;
    const int needed =
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.data()), int(text.size()), nullptr, 0, nullptr, nullptr);
    return needed > 0 ? needed : 0;
}

}  // namespace tavrin::model
