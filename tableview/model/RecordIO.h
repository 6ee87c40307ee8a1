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

// Every value of `list` as Stored.
template <class Stored, class T>
HRESULT WriteList(IStream* stream, const std::vector<T>& list) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        std::vector<Stored> stored(list.begin(), list.end());
        return stored.empty() ? S_OK : common::WriteExact(stream, stored.data(), ULONG(stored.size() * sizeof(Stored)));
    });
}

}  // namespace tavrin::model
