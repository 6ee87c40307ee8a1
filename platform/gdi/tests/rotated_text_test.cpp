// Text turned by an escapement leaves no trace on later text: the widths of
// characters first met after a turned label are those of upright text.
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kvgdi_test;

namespace {

HFONT MonoFont(int escapement)
{
    LOGFONTW lf{};
    lf.lfHeight = -20;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    const std::u16string face = u"Courier New";
    face.copy(lf.lfFaceName, face.size());
    return CreateFontIndirectW(&lf);
}

TEST(TurnedText, CharactersMetAfterATurnedLabelKeepTheirWidth)
{
    // Every character of the monospaced face is 1233 of 2048 units wide; each
    // case measures characters that no text of this program measured before,
    // right after a turned label was drawn.
    const LONG one = std::lround(1233.0 * 20 / 2048);
    struct Case {
        int escapement;
        const char16_t* fresh;
    } cases[] = {
        {900, u"\u0462\u0463"},
        {-900, u"\u0472\u0473"},
        {450, u"\u0474\u0475"},
        {1800, u"\u0490\u0491"},
        {2700, u"\u0492\u0493"},
    };
    Canvas canvas(200, 200);
    SetBkMode(canvas.dc, TRANSPARENT);
    HFONT upright = MonoFont(0);
    for (const Case& c : cases) {
        HFONT turned = MonoFont(c.escapement);
        HGDIOBJ old = SelectObject(canvas.dc, turned);
        ASSERT_TRUE(TextOutW(canvas.dc, 100, 100, u"Квартал", 7));
        SelectObject(canvas.dc, upright);
        SIZE s{};
        ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, c.fresh, 2, &s));
        EXPECT_EQ(s.cx, 2 * one) << c.escapement;
        SelectObject(canvas.dc, old);
        DeleteObject(turned);
    }
    DeleteObject(upright);
}

}  // namespace
