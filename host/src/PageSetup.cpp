/*
 * Compares, checks and serialises a page set-up. Write and Read share one field order, and Read
 * accepts only what Valid accepts.
 */
#include "PageSetup.h"

#include <cmath>

namespace kvhost {

namespace {
constexpr uint8_t kPageSetupVersion = 1;
}

bool PageSetup::operator==(const PageSetup& o) const noexcept
{
    return width == o.width && height == o.height && margins.left == o.margins.left &&
           margins.top == o.margins.top && margins.right == o.margins.right && margins.bottom == o.margins.bottom &&
           scaleX == o.scaleX && scaleY == o.scaleY;
}

bool PageSetup::ValidPaper(int w, int h) noexcept
{
    return w > 0 && h > 0 && w <= kMaxPaperSide && h <= kMaxPaperSide;
}

// The sums are taken in 64 bits so that two huge margins cannot overflow. The comparison is
// strict: on paper 21000 wide, 10500 left and 10500 right are refused because nothing is left to
// print on.
bool PageSetup::ValidMargins(const RECT& m, int w, int h) noexcept
{
    return m.left >= 0 && m.top >= 0 && m.right >= 0 && m.bottom >= 0 && int64_t(m.left) + m.right < w &&
           int64_t(m.top) + m.bottom < h;
}

bool PageSetup::ValidScale(double s) noexcept { return std::isfinite(s) && s > 0; }

bool PageSetup::Valid() const noexcept
{
    return ValidPaper(width, height) && ValidMargins(margins, width, height) && ValidScale(scaleX) &&
           ValidScale(scaleY);
}

void PageSetup::Write(common::ByteWriter& out) const
{
    // A change to the fields or their order must be made in Read as well, with a new version
    // number.
    out.U8(kPageSetupVersion);
    out.I32(width);
    out.I32(height);
    out.I32(margins.left);
    out.I32(margins.top);
    out.I32(margins.right);
    out.I32(margins.bottom);
    out.F64(scaleX);
    out.F64(scaleY);
}

HRESULT PageSetup::Read(common::ByteReader& in) noexcept
{
    uint8_t version = 0;
    PageSetup read;
    int32_t m[4] = {};
    // An unknown version puts the reader into its failed state, which the single check after the
    // last field picks up.
    if (in.U8(version) && version != kPageSetupVersion)
        in.Fail();
    in.I32(read.width);
    in.I32(read.height);
    for (int32_t& v : m)
        in.I32(v);
    in.F64(read.scaleX);
    in.F64(read.scaleY);
    if (!in.Ok())
        return in.Status();
    read.margins = RECT{m[0], m[1], m[2], m[3]};
    if (!read.Valid())
        return STG_E_DOCFILECORRUPT;
    *this = read;
    return S_OK;
}

}  // namespace kvhost
