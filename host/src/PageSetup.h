// The page set-up of a print engine: paper, user margins and print scale,
// and its one field list, written to a view's state stream and to the
// engine's undo record alike (FORMATS.md, "Page set-up").
#pragma once

#include "common/ByteIO.h"

#include <kvcom/types.h>

namespace kvhost {

// The largest paper side in 0.01 mm: 200 inches, the largest page a PDF
// file holds.
inline constexpr int kMaxPaperSide = 508000;

struct PageSetup {
    int width = 21000;  // 0.01 mm, as the paper lies (landscape: wider than high)
    int height = 29700;
    RECT margins{2000, 2000, 2000, 2000};  // left, top, right, bottom, 0.01 mm
    double scaleX = 1.0;
    double scaleY = 1.0;

    bool operator==(const PageSetup& o) const noexcept;

    // Paper sides within 1..kMaxPaperSide.
    static bool ValidPaper(int width, int height) noexcept;
    // Margins of at least 0 that leave room to print on the paper.
    static bool ValidMargins(const RECT& margins, int width, int height) noexcept;
    // A positive finite scale.
    static bool ValidScale(double scale) noexcept;
    bool Valid() const noexcept;

    // The version byte, then the fields.
    void Write(common::ByteWriter& out) const;
    // Reads the fields into *this only when they are all there and valid:
    // STG_E_DOCFILECORRUPT for another version or a value out of range,
    // the source's failure for one cut short.
    HRESULT Read(common::ByteReader& in) noexcept;
};

}  // namespace kvhost
