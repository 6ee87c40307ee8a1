// What the model's stream records share: the checks that a stored count fits
// what the stream still holds before anything is sized from it, and lists read
// in pieces as their bytes arrive.
#pragma once

#include "common/ByteIO.h"
#include "common/StreamLength.h"

#include <kvstorage/storage.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavrin::model {

// E_FAIL when the stream tells that it holds fewer than `bytes` bytes after
// its position (a hostile or damaged count); S_OK otherwise.
inline HRESULT CheckRoom(IStream* stream, uint64_t bytes) noexcept
{
    const auto left = common::BytesLeft(stream);
    return left && *left < bytes ? E_FAIL : S_OK;
}

// `count` values of type Stored, each converted to T, into `out` (replaced
// only when every value arrived). The list grows in pieces as the bytes come,
// so a stream that cannot tell its length still allocates no more than it
// holds.
template <class Stored, class T>
HRESULT ReadList(IStream* stream, uint32_t count, std::vector<T>& out) noexcept
{
    if (HRESULT hr = CheckRoom(stream, uint64_t(count) * sizeof(Stored)); FAILED(hr))
        return hr;
    return common::Guarded([&]() -> HRESULT {
        constexpr uint32_t kPiece = 4096;
        std::vector<T> list;
        Stored piece[kPiece];
        for (uint32_t left = count; left;) {
            const uint32_t k = std::min(left, kPiece);
            if (HRESULT hr = common::ReadExact(stream, piece, ULONG(k * sizeof(Stored))); FAILED(hr))
                return hr;
            list.insert(list.end(), piece, piece + k);
            left -= k;
        }
        out = std::move(list);
        return S_OK;
    });
}

// One value of type T; `set` receives it only when all its bytes came.
template <class T, class Set>
HRESULT ReadField(IStream* stream, Set set) noexcept
{
    T value{};
    HRESULT hr = common::ReadValue(stream, value);
    if (SUCCEEDED(hr))
        set(value);
    return hr;
}

// A list stored narrow or wide as a one-byte flag says (1: Wide): the flag,
// then `count` values; nothing at all when count is 0.
template <class Narrow, class Wide, class T>
HRESULT ReadPackedList(IStream* stream, uint32_t count, std::vector<T>& out) noexcept
{
    out.clear();
    if (count == 0)
        return S_OK;
    uint8_t wide = 0;
    HRESULT hr = common::ReadValue(stream, wide);
    if (FAILED(hr))
        return hr;
    return wide ? ReadList<Wide>(stream, count, out) : ReadList<Narrow>(stream, count, out);
}

// Every value of `list` as Stored.
template <class Stored, class T>
HRESULT WriteList(IStream* stream, const std::vector<T>& list) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        std::vector<Stored> stored(list.begin(), list.end());
        return stored.empty() ? S_OK : common::WriteExact(stream, stored.data(), ULONG(stored.size() * sizeof(Stored)));
    });
}

// The flag and the values of ReadPackedList; wide when any value lies
// outside low..high.
template <class Narrow, class Wide, class T>
HRESULT WritePackedList(IStream* stream, const std::vector<T>& list, T low, T high) noexcept
{
    if (list.empty())
        return S_OK;
    const bool wide = std::any_of(list.begin(), list.end(), [&](T v) { return v < low || v > high; });
    HRESULT hr = common::WriteValue(stream, uint8_t(wide ? 1 : 0));
    if (SUCCEEDED(hr))
        hr = wide ? WriteList<Wide>(stream, list) : WriteList<Narrow>(stream, list);
    return hr;
}

}  // namespace tavrin::model
