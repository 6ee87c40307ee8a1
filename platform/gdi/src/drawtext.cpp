// DrawText: lines, word breaks, prefixes, ellipses and alignment inside a
// rectangle, laid out in device units so that it works in every mapping mode.
#include "gdi_impl.h"
#include "text_impl.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cmath>

using namespace kvg;

namespace {

// One line of output. The underline index counts in text after the "&" prefixes are gone, so code
// that cuts or splits text has to rebase it or set it back to -1.
struct Line {
    std::u16string text;
    int underline = -1;  // index of the mnemonic character in text
};

// Binds a DC and font so the helpers can measure in device units. Each Width call lays out the
// whole string again, which is why its cost grows with the length of the text.
struct Measurer {
    HDC dc;
    Font* font;
    double Width(std::u16string_view s) const { return Layout(dc, font, s).width; }
};

// Removes the "&" prefixes; the character after a single "&" is the mnemonic.
Line StripPrefix(std::u16string_view s, UINT format)
{
    // "&Save && E&xit" becomes "Save & Exit" with underline 8: a doubled "&" yields a literal one,
    // and the last single prefix replaces an earlier one.
    Line l;
    if (format & DT_NOPREFIX) {
        l.text = std::u16string(s);
        return l;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != u'&')
                l.underline = (int)l.text.size();
        } else if (s[i] == u'&') {
            // A lone "&" at the very end has no character to mark and is dropped.
            continue;
        }
        l.text += s[i];
    }
    return l;
}

std::u16string ExpandTabs(std::u16string_view s, const Measurer& m, double tab)
{
    std::u16string out;
    for (char16_t c : s) {
        if (c != u'\t') {
            out += c;
            continue;
        }
        // The next stop lies strictly beyond the current width: with stops 48 apart, a width of 50
        // goes to 96, and so does a width of exactly 48.
        double w = m.Width(out), next = (std::floor(w / tab) + 1) * tab, space = std::max(1.0, m.Width(u" "));
        // Tabs become whole spaces, so the text ends at the stop or less than one space before it.
        // The 0.01 absorbs rounding in the summed advances.
        while (m.Width(out) + space <= next + 0.01)
            out += u' ';
    }
    return out;
}

// Greedy word wrapping; a word wider than the line stays whole unless the
// text is an edit control's, which breaks it.
std::vector<Line> Wrap(const Line& para, double width, const Measurer& m, bool breakWords)
{
    std::vector<Line> out;
    const std::u16string& s = para.text;
    size_t start = 0;
    // The "<=" lets an empty paragraph through once, so a blank line still yields one Line and
    // keeps its height.
    while (start <= s.size()) {
        size_t lastBreak = std::u16string::npos, end = start;
        size_t i = start;
        for (; i < s.size(); ++i) {
            if (s[i] == u' ')
                lastBreak = i;
            // A space never causes the overflow. Spaces may hang past the edge, because they are
            // trimmed from the finished line below.
            if (m.Width(std::u16string_view(s).substr(start, i + 1 - start)) > width && s[i] != u' ')
                break;
        }
        if (i >= s.size()) {
            end = s.size();
        } else if (lastBreak != std::u16string::npos && lastBreak >= start) {
            // With room for five equal characters, "aaa bbb" overflows at index 5 and goes back to
            // the space at 3, giving "aaa" and then "bbb".
            end = lastBreak;
        } else if (breakWords) {
            // At least one character is taken even if none fits, otherwise start would not advance
            // and the loop would not end.
            end = std::max(i, start + 1);
        } else {
            // The overlong word runs on to the next space or the end of the text, so this line may
            // be wider than width.
            end = s.find(u' ', i);
            if (end == std::u16string::npos)
                end = s.size();
        }
        Line l;
        l.text = s.substr(start, end - start);
        while (!l.text.empty() && l.text.back() == u' ')
            l.text.pop_back();
        // The mnemonic belongs to the line that contains it, and its index is made relative to
        // that line's start.
        if (para.underline >= (int)start && para.underline < (int)end)
            l.underline = para.underline - (int)start;
        out.push_back(l);
        // The spaces at a break are swallowed, so the next line starts with a word, and trailing
        // spaces add no empty line.
        size_t next = end;
        while (next < s.size() && s[next] == u' ')
            ++next;
        if (next >= s.size())
            break;
        start = next;
    }
    if (out.empty())
        out.push_back(Line{});
    return out;
}

// Changes only a line that is too wide. The path form is tried first; if even the dots and the
// last part do not fit, the cut at the end below takes over.
void Ellipsize(Line& l, double width, const Measurer& m, UINT format)
{
    if (m.Width(l.text) <= width)
        return;
    const std::u16string dots = u"...";
    if (format & DT_PATH_ELLIPSIS) {
        // Keep the last part of a path and shorten its beginning.
        size_t slash = l.text.find_last_of(u"\\/");
        std::u16string tail = slash == std::u16string::npos ? u"" : l.text.substr(slash);
        std::u16string head = l.text.substr(0, l.text.size() - tail.size());
        while (!head.empty() && m.Width(head + dots + tail) > width)
            head.pop_back();
        // Without a separator the tail is empty and the result is accepted as it is, down to bare
        // dots.
        if (m.Width(head + dots + tail) <= width || tail.empty()) {
            l.text = head + dots + tail;
            l.underline = -1;
            return;
        }
    }
    std::u16string t = l.text;
    while (!t.empty() && m.Width(t + dots) > width) {
        t.pop_back();
        // With room for 11 equal characters, "Hello big world" is cut to "Hello bi", then back to
        // the space, giving "Hello...". A single word has no such space and is cut by characters.
        if (format & DT_WORD_ELLIPSIS) {
            size_t sp = t.find_last_of(u' ');
            if (sp != std::u16string::npos && m.Width(t.substr(0, sp) + dots) <= width) {
                t = t.substr(0, sp);
                break;
            }
        }
    }
    while (!t.empty() && t.back() == u' ')
        t.pop_back();
    // The mnemonic's character was cut away, so its index would point into the dots.
    if (l.underline >= (int)t.size())
        l.underline = -1;
    l.text = t + dots;
}

// Returns the text height in logical units, or 0 for a dead DC or a null rectangle. A non-null
// modify must have room for modifyRoom characters, terminator included.
int DrawTextImpl(HDC hdc, std::u16string text, LPRECT rc, UINT format, DRAWTEXTPARAMS* params, LPWSTR modify,
                 int modifyRoom)
{
    if (!IsLiveDc(hdc) || !rc)
        return 0;
    Font* f = CurrentFont(hdc);
    Measurer m{hdc, f};
    DevMetrics mt = Metrics(hdc, f);
    double lineH = mt.height + ((format & DT_EXTERNALLEADING) ? mt.externalLeading : 0);
    double sy = std::fabs(ScaleY(hdc));
    RECT d = DevRect(hdc, *rc);
    double margin = 0, rightMargin = 0;
    if (params) {
        margin = params->iLeftMargin * std::fabs(ScaleX(hdc));
        rightMargin = params->iRightMargin * std::fabs(ScaleX(hdc));
    }
    double left = d.left + margin, right = d.right - rightMargin, width = right - left;

    int tabChars = (format & DT_TABSTOP) ? (int)((format >> 8) & 0xFF) : 8;
    if (params && params->iTabLength > 0)
        tabChars = params->iTabLength;
    // The tab length shares its bits with format flags: a length of 4 is 0x0400, which is also
    // DT_CALCRECT. Clearing them keeps the tests below from misreading it.
    if (format & DT_TABSTOP)
        format &= ~0xFF00u;

    // Paragraphs, then lines.
    std::vector<Line> lines;
    std::vector<std::u16string_view> paras;
    // The paragraphs are views into text, so text must not change while they are in use.
    std::u16string_view all(text);
    if (format & DT_SINGLELINE) {
        paras.push_back(all);
    } else {
        size_t s = 0;
        // Running to i == size closes the last paragraph; "a\n" therefore gives "a" and an empty
        // one.
        for (size_t i = 0; i <= all.size(); ++i) {
            if (i == all.size() || all[i] == u'\n' || all[i] == u'\r') {
                paras.push_back(all.substr(s, i - s));
                if (i + 1 < all.size() && all[i] == u'\r' && all[i + 1] == u'\n')
                    ++i;
                s = i + 1;
            }
        }
    }
    for (auto p : paras) {
        std::u16string para(p);
        // Line breaks vanish without a space in their place: "a\r\nb" is drawn as "ab".
        if (format & DT_SINGLELINE)
            para.erase(std::remove_if(para.begin(), para.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }),
                        para.end());
        // Prefixes go first, so that tab stops and wrapping are measured on the characters that
        // will be shown.
        Line l = StripPrefix(para, format);
        if (format & DT_EXPANDTABS)
            l.text = ExpandTabs(l.text, m, std::max(1.0, mt.aveWidth) * tabChars);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            for (Line& w : Wrap(l, width, m, (format & DT_EDITCONTROL) != 0))
                lines.push_back(w);
        } else {
            lines.push_back(l);
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        for (Line& l : lines)
            Ellipsize(l, width, m, format);
        if ((format & DT_MODIFYSTRING) && modify && lines.size() == 1) {
            // One place is kept for the terminator, and a longer result is truncated to fit.
            int n = std::min<int>((int)lines[0].text.size(), modifyRoom - 1);
            if (n >= 0) {
                std::copy_n(lines[0].text.begin(), n, modify);
                modify[n] = 0;
            }
        }
    }

    double maxW = 0;
    for (const Line& l : lines)
        maxW = std::max(maxW, m.Width(l.text));
    double totalH = lineH * (double)lines.size();
    double top = d.top;
    bool single = format & DT_SINGLELINE;
    // Vertical alignment applies to single-line text only. A 15 unit line in a 20 unit rectangle
    // starts floor(2.5) = 2 below the top.
    if (single && (format & DT_VCENTER))
        top = d.top + std::floor((d.bottom - d.top - lineH) / 2);
    else if (single && (format & DT_BOTTOM))
        top = d.bottom - lineH;

    if (format & DT_CALCRECT) {
        // Top and left stay; the size goes back to logical units in the
        // direction of the axes (y up: the bottom is below the top).
        double sx = ScaleX(hdc);
        LONG w = std::lround((margin + maxW + rightMargin) / std::fabs(sx));
        LONG h = std::lround(totalH / sy);
        rc->right = rc->left + (sx < 0 ? -w : w);
        rc->bottom = rc->top + (ScaleY(hdc) < 0 ? -h : h);
        return (int)h;
    }

    if (!(format & DT_NOCLIP)) {
        if (!Ready(hdc))
            return (int)std::lround(totalH / sy);
        cairo_save(hdc->cr);
        // The clip is undone by the cairo_restore after the loop. Both hang on the same DT_NOCLIP
        // test, so format must not change in between.
        cairo_rectangle(hdc->cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
        cairo_clip(hdc->cr);
    }
    double y = top;
    for (const Line& l : lines) {
        double w = m.Width(l.text);
        double x = (format & DT_CENTER) ? left + std::floor((width - w) / 2) : (format & DT_RIGHT) ? right - w : left;
        if (!(format & DT_PREFIXONLY))
            PaintText(hdc, x, y, TA_LEFT | TA_TOP, 0, nullptr, l.text, nullptr, nullptr);
        if (l.underline >= 0 && !(format & DT_HIDEPREFIX) && Ready(hdc)) {
            double ux = x + m.Width(std::u16string_view(l.text).substr(0, (size_t)l.underline));
            double uw = m.Width(std::u16string_view(l.text).substr((size_t)l.underline, 1));
            // The bar is one device unit high and starts one unit below the baseline, which is at
            // y plus the ascent.
            FillDevRectColor(hdc, ux, y + mt.ascent + 1, ux + uw, y + mt.ascent + 2, hdc->s.text);
        }
        y += lineH;
    }
    if (!(format & DT_NOCLIP) && hdc->cr)
        cairo_restore(hdc->cr);
    if (params)
        params->uiLengthDrawn = (UINT)text.size();
    // For these alignments the result runs from the rectangle's top to the bottom of the text:
    // offset 2 and line height 15 give 17 at scale 1.
    if (single && (format & (DT_VCENTER | DT_BOTTOM)))
        return (int)std::lround((top - d.top + lineH) / sy);
    return (int)std::lround(totalH / sy);
}

}  // namespace

extern "C" {

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) noexcept
{
    if (!text)
        return 0;
    try {
        // A negative count means that the text ends at its terminator.
        size_t n = count < 0 ? kv::StrLen(text) : (size_t)count;
        return DrawTextImpl(hdc, std::u16string(text, n), rc, format, nullptr, nullptr, 0);
    } catch (...) {
        return 0;
    }
}

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format) noexcept
{
    if (!text)
        return 0;
    try {
        // DT_MODIFYSTRING is masked out because the caller's narrow text is const and only a wide
        // copy is laid out.
        return DrawTextImpl(hdc, Wide(text, count), rc, format & ~(UINT)DT_MODIFYSTRING, nullptr, nullptr, 0);
    } catch (...) {
        return 0;
    }
}

int DrawTextExW(HDC hdc, LPWSTR text, int count, LPRECT rc, UINT format, DRAWTEXTPARAMS* params) noexcept
{
    if (!text)
        return 0;
    try {
        size_t n = count < 0 ? kv::StrLen(text) : (size_t)count;
        // DT_MODIFYSTRING writes back into a buffer of the text and four more characters.
        return DrawTextImpl(hdc, std::u16string(text, n), rc, format, params, text, (int)n + 4);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
