// Text out, extents, metrics and character placement in the selected font.
#include "gdi_impl.h"
#include "text_impl.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cmath>

namespace kvg {

// Draws and measures text in a device context's selected font, working in device units inside and
// logical units at the API surface. The wide and ANSI output calls meet in TextOutImpl, which
// converts position, rectangle and spacing to device units, has PaintText draw, and may then move
// the current position. The measuring calls take a layout or the font metrics and divide by the
// absolute axis scale before rounding. The entry points with a try block turn exceptions into a
// failure result, since they are noexcept.
void PaintText(HDC dc, double x, double y, UINT align, UINT options, const RECT* devRc, std::u16string_view text,
               const std::vector<double>* advances, double* widthOut)
{
    Font* f = CurrentFont(dc);
    DevMetrics m = Metrics(dc, f);
    TextLayout layout = Layout(dc, f, text);
    double width = layout.width;
    if (advances) {
        width = 0;
        for (double a : *advances)
            width += a;
    }
    // The width is reported before the Ready test, so a caller can still advance the current
    // position when nothing can be drawn.
    if (widthOut)
        *widthOut = width;
    if (!Ready(dc))
        return;
    cairo_t* cr = dc->cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // The rectangle is in device units, so it is filled and clipped to before the translation and
    // rotation below, which would otherwise move it with the text.
    if ((options & ETO_OPAQUE) && devRc)
        FillDevRectColor(dc, devRc->left, devRc->top, devRc->right, devRc->bottom, dc->s.bk);
    cairo_save(cr);
    if ((options & ETO_CLIPPED) && devRc) {
        cairo_rectangle(cr, devRc->left, devRc->top, devRc->right - devRc->left, devRc->bottom - devRc->top);
        cairo_clip(cr);
    }
    // lfEscapement counts tenths of a degree counterclockwise, so 900 gives pi/2. Cairo's positive
    // angles turn clockwise with y pointing down, hence the negated angle.
    double angle = f->lf.lfEscapement / 10.0 * M_PI / 180.0;
    cairo_translate(cr, x, y);
    if (angle != 0)
        cairo_rotate(cr, -angle);
    double dx = 0;
    // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE the TA_BOTTOM bit, so the wider value
    // must be compared in full first. Tested the other way round, centred text would come out
    // right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        dx = -width / 2;
    else if (align & TA_RIGHT)
        dx = -width;
    // Offset of the baseline from the reference point. With ascent 12 and descent 4 the text box
    // runs from 0 to 16 for top, -12 to 4 for baseline and -16 to 0 for bottom alignment.
    double base = m.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        base = 0;
    else if (align & TA_BOTTOM)
        base = -m.descent;
    if (dc->s.bkMode == OPAQUE && !(options & ETO_OPAQUE))
        FillDevRectColor(dc, dx, base - m.ascent, dx + width, base + m.descent, dc->s.bk);
    SetColor(dc, cr, dc->s.text);
    DrawGlyphs(dc, f, layout, dx, base, 0, advances);
    cairo_restore(cr);
}

SIZE MeasureLogical(HDC dc, Font* f, std::u16string_view text)
{
    // A font can come straight from a handle, as in TextExtent of window.cpp, so its face is
    // resolved here on first use and kept in the font.
    if (!f->face)
        f->face = ResolveFace(f->lf);
    DevMetrics m = Metrics(dc, f);
    TextLayout l = Layout(dc, f, text);
    // A mirrored axis has a negative scale, but an extent must stay positive. A device width of
    // 150 at scale -1.5 measures 100.
    double sx = dc ? std::fabs(ScaleX(dc)) : 1, sy = dc ? std::fabs(ScaleY(dc)) : 1;
    return SIZE{(LONG)std::lround(l.width / sx), (LONG)std::lround(m.height / sy)};
}

// Turns the caller's logical spacing into device advances. With `pdy` the array holds x, y pairs
// and needs 2 * count entries; the x values are read from indices 0, 2, 4 and so on.
std::vector<double> DevAdvances(HDC dc, const INT* dx, size_t count, bool pdy)
{
    std::vector<double> out(count);
    double sx = ScaleX(dc);
    for (size_t i = 0; i < count; ++i)
        out[i] = dx[pdy ? 2 * i : i] * std::fabs(sx);
    return out;
}

}  // namespace kvg

using namespace kvg;

namespace {

// A negative count means null-terminated text, so `text` must not be null in that case.
size_t Length(LPCWSTR text, int count) { return count < 0 ? kv::StrLen(text) : (size_t)count; }

BOOL TextOutImpl(HDC hdc, int x, int y, UINT options, const RECT* rc, std::u16string_view text, const INT* dx)
{
    if (!IsLiveDc(hdc))
        return FALSE;
    try {
        // With TA_UPDATECP the x and y arguments are ignored and the current position is the
        // reference point.
        bool cp = hdc->s.align & TA_UPDATECP;
        POINT ref = cp ? hdc->s.cur : POINT{x, y};
        RECT devRc{};
        if (rc)
            devRc = DevRect(hdc, *rc);
        std::vector<double> adv;
        if (dx)
            adv = DevAdvances(hdc, dx, text.size(), options & ETO_PDY);
        double width = 0;
        PaintText(hdc, DevX(hdc, ref.x), DevY(hdc, ref.y), hdc->s.align, options, rc ? &devRc : nullptr, text,
                  dx ? &adv : nullptr, &width);
        // The width comes back in device units and without a sign, so the sign of the x scale is
        // put back: 100 device units at scale -2 move the position by -50.
        if (cp) {
            double w = width / std::fabs(ScaleX(hdc)) * (ScaleX(hdc) < 0 ? -1 : 1);
            hdc->s.cur.x = (LONG)std::lround(ref.x + w);
        }
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

}  // namespace

extern "C" {

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) noexcept
{
    // Null text is refused only with a positive count; otherwise it is drawn as an empty string,
    // and Length is not called on it.
    if (!text && count > 0)
        return FALSE;
    return TextOutImpl(hdc, x, y, 0, nullptr, std::u16string_view(text ? text : u"", text ? Length(text, count) : 0),
                       nullptr);
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) noexcept
{
    // The conversion builds a string and can throw, so it has to happen inside the try block of
    // this noexcept function.
    try {
        std::u16string w = Wide(text, count);
        return TextOutImpl(hdc, x, y, 0, nullptr, w, nullptr);
    } catch (...) {
        return FALSE;
    }
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT* dx) noexcept
{
    if (!text && count > 0)
        return FALSE;
    // The count is unsigned and taken literally, so -1 does not stand for null-terminated text
    // here as it does in TextOutW. Empty text still reaches PaintText, which lets a call with
    // ETO_OPAQUE just fill the rectangle.
    return TextOutImpl(hdc, x, y, options, rc, std::u16string_view(text ? text : u"", text ? count : 0), dx);
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count, const INT* dx) noexcept
{
    try {
        std::u16string w = Wide(text, (int)count);
        return TextOutImpl(hdc, x, y, options, rc, w, dx);
    } catch (...) {
        return FALSE;
    }
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) noexcept
{
    // Unlike in TextOutW, a negative count is an error. The height comes from the font metrics,
    // not from the characters.
    if (!IsLiveDc(hdc) || !size || count < 0 || (!text && count > 0))
        return FALSE;
    try {
        *size = MeasureLogical(hdc, CurrentFont(hdc), std::u16string_view(text ? text : u"", (size_t)count));
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) noexcept
{
    if (!IsLiveDc(hdc) || !size || count < 0 || (!text && count > 0))
        return FALSE;
    try {
        std::u16string w = Wide(text, count);
        *size = MeasureLogical(hdc, CurrentFont(hdc), w);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) noexcept
{
    if (!IsLiveDc(hdc) || count < 0 || (!text && count > 0))
        return FALSE;
    try {
        Font* f = CurrentFont(hdc);
        TextLayout l = Layout(hdc, f, std::u16string_view(text ? text : u"", (size_t)count));
        double sx = std::fabs(ScaleX(hdc));
        double sum = 0;
        int fits = 0;
        for (int i = 0; i < count; ++i) {
            sum += l.advances[(size_t)i];
            // The running sum is rounded, not each advance, so errors don't build up: advances of
            // 7.4 at scale 1 give 7, 15, 22.
            LONG ext = std::lround(sum / sx);
            if (dx)
                dx[i] = ext;
            // `fits == i` ends the count at the first character that overruns, even if a later
            // extent were smaller again. Extents 8, 15, 22 with a limit of 20 give 2, while `dx`
            // is still filled for all characters.
            if (ext <= maxExtent && fits == i)
                ++fits;
        }
        if (fit)
            *fit = fits;
        // The size covers the whole text, not just the part that fits.
        if (size)
            *size = MeasureLogical(hdc, f, std::u16string_view(text ? text : u"", (size_t)count));
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) noexcept
{
    if (!IsLiveDc(hdc) || !tm)
        return FALSE;
    try {
        Font* f = CurrentFont(hdc);
        DevMetrics m = Metrics(hdc, f);
        double sx = std::fabs(ScaleX(hdc)), sy = std::fabs(ScaleY(hdc));
        auto ly = [&](double v) { return (LONG)std::lround(v / sy); };
        auto lx = [&](double v) { return (LONG)std::lround(v / sx); };
        *tm = TEXTMETRICW{};
        tm->tmAscent = ly(m.ascent);
        tm->tmDescent = ly(m.descent);
        // Summed from the rounded parts so that the three fields agree: 10.4 and 3.4 give 10 + 3 =
        // 13, where rounding 13.8 would give 14.
        tm->tmHeight = tm->tmAscent + tm->tmDescent;
        tm->tmInternalLeading = ly(m.internalLeading);
        tm->tmExternalLeading = ly(m.externalLeading);
        tm->tmAveCharWidth = lx(m.aveWidth);
        tm->tmMaxCharWidth = lx(m.maxWidth);
        // A weight of 0 in the LOGFONT means "don't care", so normal weight is reported.
        tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
        tm->tmDigitizedAspectX = hdc->dpiX;
        tm->tmDigitizedAspectY = hdc->dpiY;
        tm->tmFirstChar = 0x20;
        tm->tmLastChar = 0xFFFC;
        tm->tmDefaultChar = 0x1F;
        tm->tmBreakChar = 0x20;
        tm->tmItalic = f->lf.lfItalic;
        tm->tmUnderlined = f->lf.lfUnderline;
        tm->tmStruckOut = f->lf.lfStrikeOut;
        // TMPF_FIXED_PITCH set means a variable-pitch font, as on Windows.
        bool fixed = f->face && FaceFile(*f->face).find("Mono") != std::string::npos;
        // A face counts as fixed when its file name contains "Mono". Other faces report the family
        // bits requested in the LOGFONT, with its pitch bits masked off.
        tm->tmPitchAndFamily = (BYTE)(TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH) |
                                      (fixed ? FF_MODERN : (f->lf.lfPitchAndFamily & 0xF0)));
        tm->tmCharSet = f->lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : f->lf.lfCharSet;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) noexcept
{
    if (!IsLiveDc(hdc))
        return 0;
    Font* f = CurrentFont(hdc);
    int n = (int)kv::StrLen(f->lf.lfFaceName);
    // Without a buffer the result includes the terminator; with one it does not. "Arial" gives 6
    // for a null buffer, and with a count of 4 stores "Ari" and returns 3.
    if (!face)
        return n + 1;
    if (count <= 0)
        return 0;
    n = std::min(n, count - 1);
    std::copy_n(f->lf.lfFaceName, n, face);
    face[n] = 0;
    return n;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) noexcept
{
    // The range includes both ends, so `widths` needs last - first + 1 entries.
    if (!IsLiveDc(hdc) || !widths || last < first || last - first > 0xFFFF)
        return FALSE;
    try {
        Font* f = CurrentFont(hdc);
        double sx = std::fabs(ScaleX(hdc));
        for (UINT c = first; c <= last; ++c) {
            char16_t ch = (char16_t)c;
            // Each character is laid out alone, so kerning with a neighbour never enters its
            // width.
            widths[c - first] = (int)std::lround(Layout(hdc, f, std::u16string_view(&ch, 1)).width / sx);
        }
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

DWORD GetCharacterPlacementW(HDC hdc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results,
                             DWORD flags) noexcept
{
    if (!IsLiveDc(hdc) || count < 0 || (!text && count > 0))
        return 0;
    try {
        Font* f = CurrentFont(hdc);
        std::u16string_view s(text ? text : u"", (size_t)count);
        TextLayout l = Layout(hdc, f, s, (flags & GCP_USEKERNING) != 0);
        double sx = std::fabs(ScaleX(hdc));
        // Advances in whole logical units, each rounded against the running sum
        // so that they add up to the extent of the whole text.
        std::vector<int> dx((size_t)count);
        double sum = 0;
        long placed = 0;
        for (int i = 0; i < count; ++i) {
            sum += l.advances[(size_t)i];
            // Advances of 10.5 at scale 1 end at 11, 21 and 32, giving 11, 10, 11.
            long end = std::lround(sum / sx);
            dx[(size_t)i] = (int)(end - placed);
            placed = end;
        }
        int n = count;
        // Only the leading characters that fit are kept; without this flag `n` stays at the full
        // count.
        if (flags & GCP_MAXEXTENT) {
            long total = 0;
            n = 0;
            while (n < count && total + dx[(size_t)n] <= maxExtent)
                total += dx[(size_t)n++];
        }
        long width = 0;
        for (int i = 0; i < n; ++i)
            width += dx[(size_t)i];
        if ((flags & GCP_JUSTIFY) && (flags & GCP_MAXEXTENT) && n > 0 && width < maxExtent) {
            // The spare room goes to the blanks; text without blanks is spread
            // between its characters.
            std::vector<int> slots;
            for (int i = 0; i < n; ++i)
                if (s[(size_t)i] == u' ')
                    slots.push_back(i);
            if (slots.empty())
                for (int i = 0; i + 1 < n; ++i)
                    slots.push_back(i);
            // No slots remain when a single non-blank character fits; it then keeps its own width.
            if (!slots.empty()) {
                long spare = maxExtent - width;
                // The remainder goes out one unit at a time from the left: 7 spare units over 3
                // slots add 3, 2, 2, so the line ends exactly at maxExtent.
                long each = spare / (long)slots.size(), rest = spare % (long)slots.size();
                for (size_t k = 0; k < slots.size(); ++k)
                    dx[(size_t)slots[k]] += (int)(each + ((long)k < rest ? 1 : 0));
                width = maxExtent;
            }
        }
        if (results) {
            // On entry nGlyphs is the capacity of the caller's arrays, on return the number of
            // entries written. nMaxFit reports the fitting count even when the arrays are shorter.
            UINT room = results->nGlyphs;
            UINT m = std::min<UINT>((UINT)n, room);
            if (results->lpDx)
                std::copy_n(dx.begin(), m, results->lpDx);
            if (results->lpCaretPos) {
                int pos = 0;
                for (UINT i = 0; i < m; ++i) {
                    // The caret stands before its character, so advances 11, 10, 11 give 0, 11,
                    // 21.
                    results->lpCaretPos[i] = pos;
                    pos += dx[i];
                }
            }
            if (results->lpOutString) {
                std::copy_n(s.begin(), m, results->lpOutString);
                if (m < room)
                    results->lpOutString[m] = 0;
            }
            if (results->lpOrder)
                for (UINT i = 0; i < m; ++i)
                    results->lpOrder[i] = i;
            if (results->lpGlyphs)
                for (UINT i = 0; i < m; ++i)
                    results->lpGlyphs[i] = (WCHAR)l.glyphs[i];
            results->nGlyphs = m;
            results->nMaxFit = n;
        }
        DevMetrics mt = Metrics(hdc, f);
        LONG h = std::lround(mt.height / std::fabs(ScaleY(hdc)));
        // Each half holds 16 bits; without the cap a width of 70000 would wrap to 4464.
        return (DWORD)MAKELONG(std::min<long>(width, 0xFFFF), std::min<LONG>(h, 0xFFFF));
    } catch (...) {
        return 0;
    }
}

DWORD GetCharacterPlacementA(HDC hdc, LPCSTR text, int count, int maxExtent, GCP_RESULTSA* results,
                             DWORD flags) noexcept
{
    if (count < 0 || (!text && count > 0))
        return 0;
    try {
        std::u16string w = Wide(text, count);
        // Single-byte code page: one wide character per byte.
        if ((int)w.size() != count)
            return 0;
        GCP_RESULTSW r{};
        std::u16string out;
        if (results) {
            // The numeric arrays are passed through and filled in place; only the string needs a
            // wide buffer and a conversion afterwards.
            r = GCP_RESULTSW{sizeof r, nullptr, results->lpOrder, results->lpDx, results->lpCaretPos, results->lpClass,
                             results->lpGlyphs, results->nGlyphs, 0};
            if (results->lpOutString) {
                out.resize(results->nGlyphs + 1);
                r.lpOutString = out.data();
            }
        }
        DWORD v = GetCharacterPlacementW(hdc, w.data(), count, maxExtent, results ? &r : nullptr, flags);
        if (v && results) {
            if (results->lpOutString) {
                std::string a = kv::ToAnsi(std::u16string_view(out.data(), r.nGlyphs));
                std::copy(a.begin(), a.end(), results->lpOutString);
                if (a.size() < results->nGlyphs)
                    results->lpOutString[a.size()] = 0;
            }
            // Overwritten only now, because the terminator test above still needs nGlyphs as the
            // caller's capacity.
            results->nGlyphs = r.nGlyphs;
            results->nMaxFit = r.nMaxFit;
        }
        return v;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
