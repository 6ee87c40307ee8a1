// The IDs of a few named cells, found once for a line type.
#pragma once

#include "idl/CellValues.h"

#include <kvcom/guid.h>

#include <cstddef>
#include <span>

namespace common {

// Lines of one type share their cells' IDs: a reader that goes over many
// lines looks the names up through the first line's ICellValues (FindCellID)
// and again only when a line of another type comes. A name the type lacks
// (or one beyond `names`) keeps -1.
template <size_t N>
struct SCellIDsOfType {
    static constexpr size_t kMax = N;
    GUID type{};
    bool known = false;
    int id[N];

    // The IDs for a line of `lineType` whose cell values are `values`.
    const int* For(ICellValues* values, const GUID& lineType, std::span<const char16_t* const> names) noexcept
    {
        if (!known || type != lineType) {
            for (size_t i = 0; i < N; ++i)
                if (i >= names.size() || values->FindCellID(names[i], &id[i]) != S_OK)
                    id[i] = -1;
            type = lineType;
            known = true;
        }
        return id;
    }
};

}  // namespace common
